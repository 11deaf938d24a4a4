// The Modbus request-list editor with the help viewer the program installs at start-up: its ten toolbar hints
// follow the language (the form's own texts with any other), its help opens the editor's own help file, and its
// flow-control choice says what Linux offers.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/folders.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "net/modbus/modbus_lists.h"
#include "platform/paths.h"
#include "shell/modbus_list_dlg.h"
#include "shell/startup.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

// Builds the dialog anew for language numbers 0, 1 and 2 and compares its hints each time; the
// help button and the flow-control hint are tried only in pass 1.
TEST(ModbusEditorAtStartUp, HintsFollowTheLanguageAndHelpOpensTheEditorsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetProgramFolder(dir.path() + "/");
    SetRuntimeMode(false);
    std::vector<QUrl> opened;
    // The opener only notes the address and reports success, so no real viewer starts. It holds a
    // reference to the local list, which therefore has to outlive its use.
    InstallHelpViewer([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    MessageCapture messages;
    QFile help(dir.filePath("Vexaro.CHM"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly) && help.write("help") == 4);
    // Closing flushes the four bytes, so the file is complete on disk before the help button is
    // clicked.
    help.close();

    struct Hint {
        const char* button;
        const char* german;
        const char* english;
        const char* form;
    };
    // Five rows differ between the last two columns, such as "NEW List Entry" and "New List
    // Entry", so a language 2 that fell back to the English texts would fail there.
    const Hint hints[] = {
        {"btnNew", "Neuer Listeneintrag", "NEW List Entry", "New List Entry"},
        {"btnCopy", "Duplizieren", "Dublicate", "Dublicate"},
        {"btnDelete", "L\u00f6schen", "Delete", "Delete"},
        {"btnUp", "Aufw\u00e4rts", "Up", "Up"},
        {"btnDown", "Abw\u00e4rts", "Down", "Down"},
        {"btnExport", "Speichern in Datei", "Save to File", "Save to file"},
        {"btnOpen", "Aus Datei laden", "Load from File", "Load from file"},
        {"btnImport", "Datei importieren", "Import File", "Import from file"},
        {"btnTest", "Ablaufsequenz testen", "Test Sequence", "Test Request Sequence"},
        {"btnHelp", "Hilfe", "Help", "Help"},
    };
    for (const int language : {0, 1, 2}) {
        // Set before the dialog is built, and destroyed after it, as locals go in reverse order.
        ScopedLanguage scoped(language);
        ModbusLists lists;
        TModbusRequestListDlg dlg(lists);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        for (const Hint& h : hints) {
            auto* b = dlg.findChild<QToolButton*>(QString::fromLatin1(h.button));
            ASSERT_NE(b, nullptr) << h.button;
            const char* expected = language == 0 ? h.german : language == 1 ? h.english : h.form;
            // The escaped umlauts need the UTF-8 conversion; the button names above are plain
            // ASCII.
            EXPECT_EQ(b->toolTip(), QString::fromUtf8(expected)) << h.button << " language " << language;
        }
        if (language == 1) {
            ASSERT_NE(dlg.cbFlow, nullptr);
            EXPECT_TRUE(dlg.cbFlow->itemData(2, Qt::ToolTipRole).toString().contains(QStringLiteral("Linux")));
            // click() runs its slots before it returns, so the address can be checked at once. One
            // click in the whole test makes the expected count exactly 1.
            dlg.findChild<QToolButton*>(QStringLiteral("btnHelp"))->click();
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.filePath("Vexaro.CHM")));
        }
        dlg.close();
    }
    EXPECT_TRUE(messages.empty());
    // Viewer and program folder outlast the test, while the list and the temporary folder they
    // refer to end with it.
    SetHelpViewer(nullptr);
    SetProgramFolder(QString());
}
