/*
 * Checks the dialog that assigns device files to the numbers COM1 to COM100, by setter, button,
 * mouse and keyboard. Two states are compared throughout: Mapping() is what the open dialog holds,
 * ComPortPath() what is stored, and an edit may reach the second only through OK. COM n sits in
 * grid row n - 1, and a number without an entry of its own falls back to /dev/ttyS(n - 1), so COM5
 * reads /dev/ttyS4. The fixture sets temporary folders before it stores its one entry, and the
 * tests hand the dialog a fixed list of devices where they need one.
 */
#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "core/translation.h"
#include "platform/paths.h"
#include "platform/serial_port.h"
#include "shell/com_ports_dlg.h"
#include "support/message_capture.h"

namespace mx {
namespace {

// Gives each test its own folders and a stored entry for COM3, so that entries saved by one test
// don't reach the next. googletest builds a new object per test, and the two directories are
// deleted with it, after TearDown() has reset the folders that point to them.
class ComPortsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(m_program.path());
        SetUserDataFolder(m_user.path());
        // Comes after the folders are set, so that the entry goes with them. A fatal failure here
        // keeps the test body from running.
        ASSERT_TRUE(WriteComPortPath(3, QStringLiteral("/dev/pts/77")));
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }
    QTemporaryDir m_program;
    QTemporaryDir m_user;
};

TEST_F(ComPortsDialog, ShowsTheMapAndThePortsPresent)
{
    ScopedLanguage english(kEnglish);
    TComPorts_Dlg dlg(nullptr, {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyACM0")});
    ASSERT_EQ(dlg.Grid->topLevelItemCount(), 100);
    EXPECT_EQ(dlg.Grid->topLevelItem(2)->text(0), "COM3");
    EXPECT_EQ(dlg.Grid->topLevelItem(2)->text(1), "/dev/pts/77");
    EXPECT_EQ(dlg.Grid->topLevelItem(0)->text(1), "/dev/ttyS0"); // the default, shown in italics
    EXPECT_TRUE(dlg.Grid->topLevelItem(0)->font(1).italic());
    EXPECT_EQ(dlg.Mapping(3), "/dev/pts/77");
    // Empty means no entry of its own, although the grid shows the default file in that row.
    EXPECT_EQ(dlg.Mapping(1), "");
    EXPECT_EQ(dlg.DeviceList->count(), 2);
    EXPECT_EQ(dlg.windowTitle(), "Serial ports");
}

TEST_F(ComPortsDialog, EditsAreSavedOnOkOnly)
{
    test::MessageCapture messages;
    {
        TComPorts_Dlg dlg(nullptr, {QStringLiteral("/dev/ttyUSB0")});
        dlg.SelectCom(5);
        dlg.DeviceList->setCurrentRow(0); // puts the file into the edit
        EXPECT_EQ(dlg.PathEdit->text(), "/dev/ttyUSB0");
        QTest::mouseClick(dlg.AssignBtn, Qt::LeftButton);
        EXPECT_EQ(dlg.Mapping(5), "/dev/ttyUSB0");
        dlg.SelectCom(3);
        // Drops the stored /dev/pts/77, so COM3 reads /dev/ttyS2 once OK has saved.
        QTest::mouseClick(dlg.DefaultBtn, Qt::LeftButton);
        EXPECT_EQ(dlg.Mapping(3), "");
        // Relative paths are refused with a message.
        dlg.SelectCom(6);
        dlg.PathEdit->setText(QStringLiteral("ttyUSB1"));
        QTest::mouseClick(dlg.AssignBtn, Qt::LeftButton);
        EXPECT_EQ(dlg.Mapping(6), "");
        EXPECT_EQ(messages.messages().size(), 1u);
        // Nothing is written before OK.
        EXPECT_EQ(ComPortPath(5), "/dev/ttyS4");
        // Needed for the isVisible() check below: a dialog never shown is invisible whether or not
        // OK closed it.
        dlg.show();
        // OK with the refused file still in the edit refuses it again and stays open.
        QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(messages.messages().size(), 2u);
        // With the edit empty nothing is left to refuse, so the same OK now closes the dialog and
        // COM6 stays without an entry.
        dlg.PathEdit->clear();
        QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), 1);
    }
    EXPECT_EQ(ComPortPath(5), "/dev/ttyUSB0");
    EXPECT_EQ(ComPortPath(3), "/dev/ttyS2");

    TComPorts_Dlg dlg(nullptr, {}, false);
    // Changes only the dialog's own map; Cancel must drop it, and COM7 still reads its default.
    dlg.SetMapping(7, QStringLiteral("/dev/ttyUSB7"));
    dlg.show();
    QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(ComPortPath(7), "/dev/ttyS6");
}

// A file typed (or picked from the ports present) and not assigned goes to its number however the dialog is
// left with OK, and to the number left when another one is clicked; Cancel and Escape write nothing.
TEST_F(ComPortsDialog, ATypedFileIsTakenWithoutAssign)
{
    enum class Leave { Enter, AltO, ClickOk, TabThenOk, OtherRowThenOk, PickedThenOk, Cancel, Escape };
    const struct {
        const char* name;
        Leave leave;
        int result; // OK 1, Abbrechen 2, Escape 0
    } ways[] = {
        {"Enter", Leave::Enter, 1},
        {"Alt+O", Leave::AltO, 1},
        {"click on OK", Leave::ClickOk, 1},
        {"Tab, then OK", Leave::TabThenOk, 1},
        {"another number clicked, then OK", Leave::OtherRowThenOk, 1},
        {"picked from the list, then OK", Leave::PickedThenOk, 1},
        {"Abbrechen", Leave::Cancel, 2},
        {"Escape", Leave::Escape, 0},
    };
    ScopedLanguage german(kGerman);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The way before may have stored a file for COM5. The empty path takes the entry away, so
        // Cancel and Escape can be checked against the default /dev/ttyS4.
        ASSERT_TRUE(WriteComPortPath(5, QString()));
        TComPorts_Dlg dlg(nullptr, {QStringLiteral("/dev/ttyUSB0")});
        dlg.show();
        // The clicks below aim at item rectangles, which need the window laid out and on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // Item views take mouse events on their viewport, and visualItemRect() is in its
        // coordinates. Row 4 is COM5.
        QTest::mouseClick(dlg.Grid->viewport(), Qt::LeftButton, {},
                          dlg.Grid->visualItemRect(dlg.Grid->topLevelItem(4)).center());
        ASSERT_EQ(dlg.SelectedCom(), 5);
        // The typed file is not among the devices offered, so it can come only from the edit.
        const QString file = way.leave == Leave::PickedThenOk ? QStringLiteral("/dev/ttyUSB0")
                                                               : QStringLiteral("/dev/ttyUSB9");
        if (way.leave == Leave::PickedThenOk) {
            QTest::mouseClick(dlg.DeviceList->viewport(), Qt::LeftButton, {},
                              dlg.DeviceList->visualItemRect(dlg.DeviceList->item(0)).center());
        } else {
            QTest::mouseClick(dlg.PathEdit, Qt::LeftButton);
            QTest::keyClicks(dlg.PathEdit, file);
        }
        switch (way.leave) {
        case Leave::Enter: QTest::keyClick(dlg.PathEdit, Qt::Key_Return); break;
        case Leave::AltO: QTest::keyClick(dlg.PathEdit, Qt::Key_O, Qt::AltModifier); break;
        // Tab takes the focus off the edit first; the file must survive that until OK is clicked.
        case Leave::TabThenOk: QTest::keyClick(dlg.PathEdit, Qt::Key_Tab); [[fallthrough]];
        case Leave::ClickOk:
        case Leave::PickedThenOk: QTest::mouseClick(dlg.OKBtn, Qt::LeftButton); break;
        case Leave::OtherRowThenOk:
            // Row 1 is COM2. Leaving COM5 must move the file into its mapping at once, before OK,
            // and must not carry it over to COM2.
            QTest::mouseClick(dlg.Grid->viewport(), Qt::LeftButton, {},
                              dlg.Grid->visualItemRect(dlg.Grid->topLevelItem(1)).center());
            EXPECT_EQ(dlg.SelectedCom(), 2);
            EXPECT_EQ(dlg.Mapping(5), file);
            EXPECT_EQ(dlg.Mapping(2), "");
            QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
            break;
        case Leave::Cancel: QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton); break;
        case Leave::Escape: QTest::keyClick(dlg.PathEdit, Qt::Key_Escape); break;
        }
        // A button's Alt key clicks it a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, 10000));
        EXPECT_EQ(dlg.result(), way.result);
        EXPECT_EQ(ComPortPath(5), way.result == 1 ? file : QStringLiteral("/dev/ttyS4"));
        // In no way of leaving may the file end up at COM2, the number clicked in one of them.
        EXPECT_EQ(ComPortPath(2), "/dev/ttyS1");
    }
}

// A device of the ports present chosen with the keys is the one a click chooses: it goes into the edit and,
// with OK, to the selected number. Tab into the list and Shift+Tab back chooses none: COM5 left for COM6 and
// OK then write nothing.
TEST_F(ComPortsDialog, ADeviceChosenWithTheKeysIsTakenAndFocusChoosesNone)
{
    ScopedLanguage german(kGerman);
    const QStringList present = {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0"),
                                 QStringLiteral("/dev/ttyUSB1")};
    const auto clickRow = [](QTreeWidget* grid, int n) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(grid->topLevelItem(n - 1)).center());
    };
    // The click sets the starting row and already fills the edit; the key must then replace that
    // file. Down from row 0 and Up from row 2 both end at row 1, /dev/ttyUSB0, and PgDn in a list
    // of three ends at the last row.
    const struct {
        const char* name;
        int clicked; // a device clicked first
        Qt::Key key; // Qt::Key_unknown: the click chose
        const char* file;
    } cases[] = {
        {"Down", 0, Qt::Key_Down, "/dev/ttyUSB0"},     {"Up", 2, Qt::Key_Up, "/dev/ttyUSB0"},
        {"Home", 2, Qt::Key_Home, "/dev/ttyS0"},       {"End", 0, Qt::Key_End, "/dev/ttyUSB1"},
        {"PgDn", 0, Qt::Key_PageDown, "/dev/ttyUSB1"}, {"a click", 1, Qt::Key_unknown, "/dev/ttyUSB0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteComPortPath(5, QString()));
        TComPorts_Dlg dlg(nullptr, present);
        dlg.show();
        // Active and not merely exposed, since keyboard focus and Alt keys depend on the active
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        clickRow(dlg.Grid, 5);
        QTest::mouseClick(dlg.DeviceList->viewport(), Qt::LeftButton, {},
                          dlg.DeviceList->visualItemRect(dlg.DeviceList->item(c.clicked)).center());
        if (c.key != Qt::Key_unknown)
            QTest::keyClick(dlg.DeviceList, c.key);
        EXPECT_EQ(dlg.PathEdit->text(), QString::fromLatin1(c.file));
        QTest::keyClick(dlg.DeviceList, Qt::Key_O, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, 10000));
        EXPECT_EQ(ComPortPath(5), QString::fromLatin1(c.file));
    }

    // Removes what the last case of the loop stored for COM5.
    ASSERT_TRUE(WriteComPortPath(5, QString()));
    TComPorts_Dlg dlg(nullptr, present);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    clickRow(dlg.Grid, 5);
    ASSERT_EQ(dlg.PathEdit->text(), QString());
    QTest::keyClick(dlg.Grid, Qt::Key_Tab);
    // The two focus checks prove that the keys really went into the list and back; with another
    // tab order the rest would pass without testing anything.
    ASSERT_EQ(QApplication::focusWidget(), dlg.DeviceList);
    QTest::keyClick(dlg.DeviceList, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), dlg.Grid);
    EXPECT_EQ(dlg.PathEdit->text(), QString());
    // Moves from COM5 to COM6. Had the focus alone put a device into the edit, leaving COM5 would
    // now assign it.
    QTest::keyClick(dlg.Grid, Qt::Key_Down);
    EXPECT_EQ(dlg.SelectedCom(), 6);
    QTest::keyClick(dlg.Grid, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, 10000));
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(ComPortPath(5), "/dev/ttyS4");
    EXPECT_EQ(ComPortPath(6), "/dev/ttyS5");
}

// A relative file typed for one number and another number clicked: the message, and the number stays
// selected with what was typed.
TEST_F(ComPortsDialog, ARefusedTypedFileKeepsItsNumberSelected)
{
    test::MessageCapture messages;
    TComPorts_Dlg dlg(nullptr, {}, false);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.SelectCom(5);
    QTest::mouseClick(dlg.PathEdit, Qt::LeftButton);
    QTest::keyClicks(dlg.PathEdit, "ttyUSB1");
    // Tries to leave COM5 for COM2 while the edit holds a path without a leading slash.
    QTest::mouseClick(dlg.Grid->viewport(), Qt::LeftButton, {},
                      dlg.Grid->visualItemRect(dlg.Grid->topLevelItem(1)).center());
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(dlg.SelectedCom(), 5);
    EXPECT_EQ(dlg.PathEdit->text(), "ttyUSB1");
    // The refused text goes neither to the number it was typed for nor to the one clicked.
    EXPECT_EQ(dlg.Mapping(5), "");
    EXPECT_EQ(dlg.Mapping(2), "");
}

// Each button's Alt key reaches that button alone, in every language.
TEST_F(ComPortsDialog, EveryButtonHasAnAltKeyOfItsOwn)
{
    for (const int language : {kGerman, kEnglish, kFrench}) {
        ScopedLanguage scoped(language);
        TComPorts_Dlg dlg(nullptr, {}, false);
        std::map<QChar, QString> keys;
        for (const QPushButton* button : dlg.findChildren<QPushButton*>()) {
            const QString text = button->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            // No ampersand, or nothing behind it, means no Alt key. Such a button is passed over
            // here and shows up in the count below.
            if (amp < 0 || amp + 1 >= text.size())
                continue;
            // Alt keys ignore case, so &S and &s would collide.
            const QChar key = text.at(amp + 1).toLower();
            // emplace() leaves an existing entry alone and returns false, so keys[key] still names
            // the first button with that key in the message.
            EXPECT_TRUE(keys.emplace(key, text).second)
                << "language " << language << ": " << text.toStdString() << " and "
                << keys[key].toStdString() << " share Alt+" << QString(key).toStdString();
        }
        EXPECT_EQ(keys.size(), 5u) << "language " << language; // OK, Abbrechen, Zuordnen, Standard, Suchen
    }
}

} // namespace
} // namespace mx
