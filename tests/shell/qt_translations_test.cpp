// Qt's own texts (standard buttons of the message boxes, file and print dialogs) follow the language index.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/translation.h"
#include "shell/startup.h"

using namespace mx;

TEST(QtTranslations, StandardButtonsSpeakTheLanguageOfTheIndex)
{
    struct Case {
        int language;
        bool installed;
        const char* yes;
        const char* cancel;
    };
    const Case cases[] = {
        {kGerman, true, "&Ja", "Abbrechen"},
        {kFrench, true, "&Oui", "Annuler"},
        {kEnglish, false, "&Yes", "Cancel"}, // Qt's own language; the German catalogue goes again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(InstallQtTranslations(c.language), c.installed);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString::fromUtf8(c.yes));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel));
    }
}
