#pragma once
// A program folder and a project folder of their own for each test, so data files land in temporary folders.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/folders.h"
#include "platform/paths.h"

namespace mx::test {

class FilesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.isValid() && m_project.isValid());
        SetProgramFolder(m_program.path());
        SetUserDataFolder(m_program.filePath(QStringLiteral("user")));
        SetProjectFolder(m_project.path());
        QDir(m_program.path()).mkpath(QStringLiteral("Data"));
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetProjectFolder(QString());
    }
    QString DataPath(const QString& name) const { return m_program.filePath(QStringLiteral("Data/") + name); }
    QString ProjectPath(const QString& name) const { return m_project.filePath(name); }
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_program;
    QTemporaryDir m_project;
};

} // namespace mx::test
