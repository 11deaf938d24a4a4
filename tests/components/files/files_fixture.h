#pragma once
// A program folder and a project folder of their own for each test, so data files land in temporary folders.
// The program folder starts as a fresh install has it: without a "Data" folder.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include "core/folders.h"
#include "platform/paths.h"
#include "support/warning_capture.h"

namespace mx::test {

class FilesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.isValid() && m_project.isValid());
        SetProgramFolder(m_program.path());
        SetUserDataFolder(m_program.filePath(QStringLiteral("user")));
        SetProjectFolder(m_project.path());
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetProjectFolder(QString());
    }
    QString DataPath(const QString& name) const { return m_program.filePath(QStringLiteral("Data/") + name); }
    QString ProjectPath(const QString& name) const { return m_project.filePath(name); }
    // Writes a file, making its folder first (as the user does who puts a file into "Data").
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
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
