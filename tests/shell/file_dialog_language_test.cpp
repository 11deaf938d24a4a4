// Qt's file dialog names folders and file types in the UI language, whatever locale the session runs in: the
// folder type comes from Qt's catalogue (the French one knows it only under its older key), a file's type
// from the system's type database by the default locale.

#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include "core/translation.h"
#include "shell/startup.h"

using namespace mx;

TEST(FileDialogLanguage, FolderAndUnknownFileTypesSpeakTheUiLanguage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A project file: binary, of no type the system knows.
    const QString project = dir.filePath("Anlage.prj");
    {
        QFile f(project);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x02\x00\x00\x2e\x00\x03\x00\x00\xff\x01", 10));
    }
    struct Case {
        int language;
        const char* folder;
        const char* unknown;
    };
    const Case cases[] = {
        {kGerman, "Verzeichnis", "unbekannt"},
        {kFrench, "Dossier", "inconnu"},
        {kEnglish, "Folder", "unknown"},
    };
    const QLocale before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        InstallQtTranslations(c.language);
        QAbstractFileIconProvider types;
        EXPECT_EQ(types.type(QFileInfo(dir.path())), QString::fromUtf8(c.folder));
        EXPECT_EQ(types.type(QFileInfo(project)), QString::fromUtf8(c.unknown));
    }
    QLocale::setDefault(before);
}
