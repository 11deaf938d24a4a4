// What the user only looks at, or fails to read, leaves the open project as it was. A project with a "COM
// Byte senden" and a Modbus/RTU "Read Coils" on COM 5 at 2400 7O1 meets a macro and a user library whose
// "COM Byte senden" is on COM 5 at 19200 8E2 beside a user-DLL component and a hot-key receiver: the macro
// list of the library menu, the category showing the user library (good and damaged), the parts list, a
// damaged macro imported with Strg+J and a damaged project opened. After each the devices' pages show the
// project's line, Speichern unter writes the project's bytes, F9 opens COM 5 at 2400 baud and 1 stop bit, no
// user library was asked for or confirmed and no hot key reaches a library's receiver.

#include <functional>
#include <vector>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QWidget>

#include "app/serial_lines.h"
#include "components/comm/user_dll.h"
#include "core/library_file.h"
#include "panel/bt_hotkey_receiver.h"
#include "platform/serial_port.h"
#include "shell/library_browser.h"
#include "shell/parts_list_window.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

const LineTexts kProjectLine{"2400", "7", "Odd", "1"};
const LineTexts kForeignLine{"19200", "8", "Even", "2"};

class ForeignReads : public SerialLines {
protected:
    void SetUp() override
    {
        SerialLines::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(WriteComPortPath(5, pty.path()));
        entries = serialEntries();
    }

    // The device placed from the library on COM 5 with the line chosen on its page.
    TBauteil* placeOnCom5(const char* className, const LineTexts& line)
    {
        return place(
            entryOf(entries, className),
            [&](TDefault_Dlg& page) {
                choose(list(page, "COM"), QStringLiteral("COM 5"));
                chooseLine(page, line);
            },
            true);
    }

    // A copy of `path` without its last `cut` bytes.
    static void writeDamaged(const QString& path, const QString& damaged, int cut)
    {
        const QByteArray bytes = FileBytes(path);
        ASSERT_GT(bytes.size(), cut + 100) << path.toStdString();
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() - cut));
    }

    Pty pty;
    std::vector<SerialEntry> entries;
};

TEST_F(ForeignReads, LeaveTheProjectsLinesPagesBytesAndLibrariesAlone)
{
    // The foreign circuit: a macro pin, the device on COM 5 at 19200 8E2, a hot-key receiver and a user-DLL
    // component naming an existing library; saved as a macro and as the user's library of the device's
    // category, and damaged copies of both.
    const QString userLibrary = program.dir.filePath(QStringLiteral("Fremd.so"));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_userlib")), userLibrary));
    ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTPin", QPoint(600, 2000)), nullptr);
    ASSERT_NE(placeOnCom5("TComByteSenden", kForeignLine), nullptr);
    ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTHotkey_Empfangen", QPoint(1800, 2000)), nullptr);
    {
        auto dll = NewObject<TBTDLL>();
        dll->DllFileName = QToAnsi(userLibrary);
        form->MainSheet()->Add(std::move(dll));
    }
    ASSERT_TRUE(QDir(program.dir.path()).mkpath(QStringLiteral("Makros")));
    const QString macro = program.dir.filePath(QStringLiteral("Makros/Fremd.mak"));
    chosenFile = macro;
    form->Action(QStringLiteral("MakroSpeichern1"))->trigger();
    ASSERT_TRUE(QFileInfo::exists(macro));
    const QString foreignLibrary = program.dir.filePath(QStringLiteral("Fremd.bib"));
    chosenFile = foreignLibrary;
    form->Action(QStringLiteral("SaveBibo"))->trigger();
    ASSERT_TRUE(QFileInfo::exists(foreignLibrary));
    // Cut in the user-DLL component's values, after the device was read.
    const QString damagedMacro = program.dir.filePath(QStringLiteral("Kaputt.mak"));
    const QString damagedProject = program.dir.filePath(QStringLiteral("Kaputt.prj"));
    const QString damagedLibrary = program.dir.filePath(QStringLiteral("Kaputt.bib"));
    ASSERT_NO_FATAL_FAILURE(writeDamaged(macro, damagedMacro, 400));
    ASSERT_NO_FATAL_FAILURE(writeDamaged(macro, damagedProject, 400));
    ASSERT_NO_FATAL_FAILURE(writeDamaged(foreignLibrary, damagedLibrary, 400));
    ASSERT_TRUE(messages.empty()) << messages.lastText().toStdString();
    ASSERT_NO_FATAL_FAILURE(newProject(true));

    // The project: both devices share COM 5 at 2400 7O1.
    ASSERT_NE(placeOnCom5("TComByteSenden", kProjectLine), nullptr);
    ASSERT_NE(placeOnCom5("TModbusRTU_ReadCoils", kProjectLine), nullptr);
    ASSERT_EQ(SerialDevices().size(), 2U);
    serial_sys::LineConfig run = lineOfARun(pty, "the project");
    ASSERT_EQ(run.baud, 2400U);
    ASSERT_EQ(run.stopBits, 1);
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Projekt.prj")));
    const QByteArray projectBytes = FileBytes(chosenFile);
    ASSERT_FALSE(form->ProjectModified());
    ASSERT_FALSE(UserLibraryConfirmed(userLibrary));

    // The user's library takes the place of the device's category.
    const SerialEntry& category = entryOf(entries, "TComByteSenden");
    category.category->trigger();
    const QString categoryFile = form->LibraryPanel()->Library().FileName;
    ASSERT_TRUE(QFileInfo::exists(categoryFile));
    const auto useLibrary = [&](const QString& library) {
        ASSERT_TRUE(QFile::remove(categoryFile));
        ASSERT_TRUE(QFile::copy(library, categoryFile));
    };
    TLibraryBrowser* browser = form->LibraryBrowser();
    const int objects = form->MainSheet()->ObjectCount();
    struct Path {
        const char* what;
        std::function<void()> go;
        bool tells; // an error message is shown
    };
    const Path paths[] = {
        {"Makros im Bibliotheksmenü",
         [&] {
             browser->MacroBrowserAction()->trigger();
             browser->MacroPathEdit()->setText(QDir::toNativeSeparators(program.dir.filePath("Makros")));
             ASSERT_EQ(QDir(browser->MacroFolder()), QDir(program.dir.filePath("Makros")));
             EXPECT_EQ(form->LibraryPanel()->Library().Count(), 1);
         },
         false},
        {"die Kategorie mit der Benutzerbibliothek",
         [&] {
             useLibrary(foreignLibrary);
             category.category->trigger();
             EXPECT_GE(form->LibraryPanel()->Library().Count(), 3);
         },
         false},
        {"die Kategorie mit der beschädigten Benutzerbibliothek",
         [&] {
             useLibrary(damagedLibrary);
             category.category->trigger();
         },
         true},
        {"Optionen → Stückliste erstellen…",
         [&] {
             form->Action(QStringLiteral("Stueckliste"))->trigger();
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (auto* partsList = dynamic_cast<TSList*>(w); partsList && partsList->isVisible())
                     partsList->close();
         },
         false},
        {"Datei → Makro importieren (Strg+J) eines beschädigten Makros",
         [&] {
             chosenFile = damagedMacro;
             key(Qt::Key_J, Qt::ControlModifier);
             EXPECT_EQ(form->MainSheet()->ObjectCount(), objects) << "something was added";
         },
         true},
        {"Datei → Öffnen eines beschädigten Projekts",
         [&] {
             chosenFile = damagedProject;
             key(Qt::Key_L, Qt::ControlModifier);
         },
         true},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.what);
        messages.clear();
        // A question about the user library would be answered "Ja".
        for (int i = 0; i < 4; ++i)
            messages.answer(IDYES);
        ASSERT_NO_FATAL_FAILURE(path.go());
        for (const MessageRequest& m : messages.messages())
            EXPECT_NE(m.caption, QStringLiteral("DLL-Import")) << m.text.toStdString();
        EXPECT_EQ(!messages.empty(), path.tells) << messages.lastText().toStdString();
        EXPECT_FALSE(UserLibraryConfirmed(userLibrary));
        EXPECT_TRUE(HotkeyReceivers().empty()) << "a library's hot-key receiver takes keys";
        messages.clear();

        EXPECT_FALSE(form->ProjectModified());
        const std::vector<TBauteil*> devices = SerialDevices();
        ASSERT_EQ(devices.size(), 2U);
        for (TBauteil* device : devices)
            openPage(
                device, [&](TDefault_Dlg& page) { EXPECT_EQ(shownLine(page), std::optional(kProjectLine)); },
                false);
        run = lineOfARun(pty, path.what);
        EXPECT_EQ(run.baud, 2400U);
        EXPECT_EQ(run.stopBits, 1);
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Nachher.prj")));
        EXPECT_EQ(FileBytes(chosenFile), projectBytes);
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Projekt.prj")));
    }
}

} // namespace
