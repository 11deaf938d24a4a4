/*
 * Drives the Modbus request list dialog and the Modbus test window through their widgets, as a
 * user would, and checks what happens in the lists behind them. Each dialog test owns a
 * ModbusLists that it hands to the dialog, which edits that same object, so a key typed in a panel
 * can be checked in the list, and a command in the tree. The selection in the tree decides which
 * panel is shown and which entries an edit reaches, so each edit follows a selection. The language
 * is set before a window is built, because the expected captions depend on it.
 */
#include "shell/modbus_list_dlg.h"

#include <functional>

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/translation.h"
#include "platform/message.h"
#include "platform/text.h"
#include "support/message_capture.h"
#include "support/modal_dialog.h"

namespace mx {
namespace {

// One device preset and three requests "a", "b", "c" in the sequence. The request presets stay
// empty, so a node count that is off points to the dialog and not to the data.
ModbusLists threeRequests()
{
    ModbusLists l;
    l.Devices.push_back(std::make_unique<TModbusConnectData>());
    l.Devices.back()->DeviceName = "Meter 1";
    for (const char* n : {"a", "b", "c"}) {
        l.Sequence.push_back(std::make_unique<TModbusRequest>());
        l.Sequence.back()->RequestName = n;
    }
    return l;
}

// Top-level nodes have a fixed order: 0 holds the device presets, 1 the request presets, 2 the
// sequence. Any other r gives a null pointer, which the callers do not check.
QTreeWidgetItem* root(TModbusRequestListDlg& dlg, int r)
{
    return dlg.Tree->topLevelItem(r);
}

TEST(ModbusListDialog, TreeSelectionAndPanelEdits)
{
    ScopedLanguage english(1);
    ModbusLists lists = threeRequests();
    TModbusRequestListDlg dlg(lists);
    dlg.show();
    // isVisible() is true only when the window itself is shown, so the panel checks below need the
    // dialog on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_EQ(dlg.Tree->topLevelItemCount(), 3);
    EXPECT_EQ(root(dlg, 0)->text(0), "DEVICE PRESETS");
    EXPECT_EQ(root(dlg, 1)->text(0), "REQUEST PRESETS");
    EXPECT_EQ(root(dlg, 2)->text(0), "REQUEST SEQUENCE");
    EXPECT_EQ(root(dlg, 0)->child(0)->text(0), "Meter 1");
    ASSERT_EQ(root(dlg, 2)->childCount(), 3);

    // Three requests selected: typing a unit id sets it in all three.
    dlg.Tree->clearSelection();
    for (int i = 0; i < 3; ++i)
        root(dlg, 2)->child(i)->setSelected(true);
    EXPECT_TRUE(dlg.MultiLabel->isVisible());
    EXPECT_TRUE(dlg.RequestPanel->isVisible());
    // Selecting the old text makes the first key replace it; otherwise "42" would be added to what
    // the field already shows.
    dlg.edUnitId->selectAll();
    QTest::keyClicks(dlg.edUnitId, "42");
    for (auto& r : lists.Sequence)
        EXPECT_EQ(r->UnitId, 42);
    EXPECT_EQ(lists.Sequence[0]->RequestName, "a");

    // A request and a device preset together: neither panel edits.
    dlg.Tree->clearSelection();
    root(dlg, 2)->child(0)->setSelected(true);
    root(dlg, 0)->child(0)->setSelected(true);
    EXPECT_FALSE(dlg.RequestPanel->isVisible());
    EXPECT_FALSE(dlg.DevicePanel->isVisible());
    EXPECT_FALSE(dlg.MultiLabel->isVisible());

    // One request: READ COILS forces $HEX, one value and WORD.
    dlg.Tree->clearSelection();
    root(dlg, 2)->child(1)->setSelected(true);
    // Values that READ COILS does not allow are put straight into the list, so that the reset to
    // one value and WORD can be seen.
    lists.Sequence[1]->ValueCount = 4;
    lists.Sequence[1]->VarType = MbInt32;
    // Qt emits activated only when the user picks an entry, not when code changes the index, so
    // the test emits it itself.
    emit dlg.cbFunction->activated(0);
    EXPECT_EQ(lists.Sequence[1]->OutFormat, MbHex);
    EXPECT_EQ(lists.Sequence[1]->ValueCount, 1);
    EXPECT_EQ(lists.Sequence[1]->VarType, MbUInt16);
    EXPECT_EQ(dlg.cbFormat->currentText(), "$HEX");
    // Entry 1 of 0..2 has a neighbour on both sides, so it can move either way.
    EXPECT_TRUE(dlg.btnDown->isEnabled());
    EXPECT_TRUE(dlg.btnUp->isEnabled());

    // Renaming renames the node; Copy names the copy.
    dlg.edRequestName->selectAll();
    QTest::keyClicks(dlg.edRequestName, "Meter 1");
    EXPECT_EQ(root(dlg, 2)->child(1)->text(0), "Meter 1");
    dlg.Command(MbCommand::Copy);
    ASSERT_EQ(root(dlg, 2)->childCount(), 4);
    // The source is child 1, but the copy goes to the end of the sequence, index 3.
    EXPECT_EQ(root(dlg, 2)->child(3)->text(0), "Meter 1 (Copy)");
    EXPECT_TRUE(root(dlg, 2)->child(3)->isSelected());

    // A text that is no number counts as 0.
    QTest::keyClicks(dlg.edPause, "x");
    // The copy is the selected entry now, so the key typed into the pause field goes to
    // Sequence[3] and not to the renamed original.
    EXPECT_EQ(lists.Sequence[3]->PauseAfter, 0);
}

// Keys typed inside a field land where the cursor is, in every text field of both panels, and a 1-based
// address cleared and typed anew is the number typed.
TEST(ModbusListDialog, TypingInsideAFieldKeepsTheCursor)
{
    ScopedLanguage english(1);
    ModbusLists lists = threeRequests();
    lists.Devices[0]->ConnType = ModbusConnTcp;
    // The readers in the table below keep using these two references. They stay valid because this
    // test only edits the entries and never deletes or reloads them.
    TModbusConnectData& device = *lists.Devices[0];
    TModbusRequest& request = *lists.Sequence[0];
    TModbusRequestListDlg dlg(lists);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    struct Field {
        const char* name;
        QLineEdit* edit;
        bool onDevice;
        QString before, after; // the text, then with "59" typed after its second character
        // Reads the value from the list as text, so that numbers and names compare with the same
        // strings.
        std::function<QString()> stored;
    };
    // The inner lambda refers to the list's own variable and reads it at each call. One reader for
    // UnitId therefore gives "12" after the first typing and "1259" after the second.
    auto number = [](auto& value) { return [&value] { return QString::number(value); }; };
    const Field fields[] = {
        {"request name", dlg.edRequestName, false, "ReadTemp", "Re59adTemp", [&] { return AnsiToQ(request.RequestName); }},
        {"address", dlg.edAddress, false, "1000", "105900", number(request.StartAddress)},
        {"response timeout", dlg.edResponseTimeout, false, "300", "30590", number(request.ResponseTimeout)},
        {"unit id", dlg.edUnitId, false, "12", "1259", number(request.UnitId)},
        {"pause", dlg.edPause, false, "100", "10590", number(request.PauseAfter)},
        {"default write value", dlg.edDefaultWrite, false, "ON", "ON59", [&] { return AnsiToQ(request.DefaultWrite); }},
        {"device name", dlg.edDeviceName, true, "Meter 1", "Me59ter 1", [&] { return AnsiToQ(device.DeviceName); }},
        {"host", dlg.edHost, true, "10.0.0.1", "1059.0.0.1", [&] { return AnsiToQ(device.Host); }},
        {"port", dlg.edPort, true, "502", "50592", number(device.TcpPort)},
        {"connect timeout", dlg.edConnectTimeout, true, "1000", "105900", number(device.ConnectTimeout)},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        // Selecting the entry anew brings up the panel that holds the field, as the rows switch
        // from request to device.
        dlg.Tree->clearSelection();
        (f.onDevice ? root(dlg, 0) : root(dlg, 2))->child(0)->setSelected(true);
        f.edit->setFocus();
        f.edit->selectAll();
        QTest::keyClicks(f.edit, f.before);
        ASSERT_EQ(f.stored(), f.before);
        // Two keys are needed to notice a moved cursor. If the dialog rewrote the text after the
        // "5", the cursor would jump to the end and "1000" would become "105009" instead of
        // "105900". In "12" and "ON" position 2 is already the end, so those rows only check
        // appending.
        f.edit->setCursorPosition(2);
        QTest::keyClicks(f.edit, "59");
        EXPECT_EQ(f.edit->text(), f.after);
        EXPECT_EQ(f.stored(), f.after);
    }

    // 1-based: the emptied address holds 1 meanwhile; the "2" typed next is 2.
    dlg.Tree->clearSelection();
    root(dlg, 2)->child(0)->setSelected(true);
    dlg.chkOneBased->setChecked(true);
    ASSERT_TRUE(request.OneBased);
    dlg.edAddress->setFocus();
    dlg.edAddress->selectAll();
    QTest::keyClick(dlg.edAddress, Qt::Key_Backspace);
    // The list holds 1, but the field must stay empty: with a "1" written into it, the next key
    // would make "12".
    EXPECT_EQ(request.StartAddress, 1);
    QTest::keyClicks(dlg.edAddress, "2");
    EXPECT_EQ(request.StartAddress, 2);
    EXPECT_EQ(dlg.edAddress->text(), "2");
    // Left, a field shows what the list holds: a text that is no number shows 0.
    dlg.edPause->setFocus();
    dlg.edPause->selectAll();
    QTest::keyClicks(dlg.edPause, "x");
    EXPECT_EQ(request.PauseAfter, 0);
    // Moving the focus away ends the edit of the pause field; only then is its text replaced by
    // the stored value.
    dlg.edRequestName->setFocus();
    EXPECT_EQ(dlg.edPause->text(), "0");
}

TEST(ModbusListDialog, CaptionsFollowTheLanguage)
{
    ScopedLanguage german(0);
    ModbusLists lists = threeRequests();
    TModbusRequestListDlg dlg(lists);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(root(dlg, 0)->text(0), QString::fromUtf8("Vordefinierte GER\u00c4TE"));
    EXPECT_EQ(root(dlg, 2)->text(0), "ABLAUFSEQUENZ");
    EXPECT_EQ(dlg.CancelButton->text(), "&Abbrechen");
    EXPECT_EQ(dlg.btnNew->toolTip(), "Neuer Listeneintrag");
    // The caption labels are reached through the form layout, which knows the label of the row an
    // edit sits in.
    auto* form = qobject_cast<QFormLayout*>(dlg.RequestPanel->layout());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(form->labelForField(dlg.edAddress))->text(), "Registeradresse:");
}

TEST(ModbusListDialog, SaveOpenImportAndDelete)
{
    ScopedLanguage english(1);
    QTemporaryDir dir;
    ModbusLists lists = threeRequests();
    TModbusRequestListDlg dlg(lists);
    const QString path = dir.filePath("a.mbdef");
    // SaveTo and OpenFrom return the error text; an empty string means success.
    ASSERT_EQ(dlg.SaveTo(path), "");
    // With true the file's entries are added to the lists: 3 + 3 requests and 1 + 1 devices.
    EXPECT_EQ(dlg.OpenFrom(path, true), "");
    EXPECT_EQ(root(dlg, 2)->childCount(), 6);
    EXPECT_EQ(root(dlg, 0)->childCount(), 2);
    // With false they replace the lists, so the six requests become the three in the file.
    EXPECT_EQ(dlg.OpenFrom(path, false), "");
    EXPECT_EQ(root(dlg, 2)->childCount(), 3);
    // A file that cannot be read gives a reason and leaves the three requests in place.
    EXPECT_NE(dlg.OpenFrom(dir.filePath("none.mbdef"), false), "");
    EXPECT_EQ(root(dlg, 2)->childCount(), 3);

    std::vector<QString> asked;
    // The handler answers Yes and notes each question. It refers to the local vector, so the old
    // handler is put back before the test ends.
    MessageHandler old = SetMessageHandler([&](const MessageRequest& m) {
        asked.push_back(m.text + "|" + m.caption);
        return int(IDYES);
    });
    // The pointer is fetched only now, since the loading above filled the list anew.
    dlg.SelectNodes({{MbNodeKind::Request, lists.Sequence[2].get()}});
    dlg.Command(MbCommand::Delete);
    SetMessageHandler(old);
    EXPECT_EQ(asked, std::vector<QString>{"DELETE \"c\"?|Confirm DELETE"});
    EXPECT_EQ(root(dlg, 2)->childCount(), 2);
}

// "Aus Datei laden" and "Datei importieren" of a file that is no request list: the reader's reason, in
// German as it is written; the lists stay as they were.
TEST(ModbusListDialog, OpenAndImportOfAnotherFileSayWhyInGerman)
{
    ScopedLanguage german(0);
    QTemporaryDir dir;
    const QString path = dir.filePath("notizen.mbdef");
    {
        // The inner block closes the file, so its text is on disk before the dialog reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Hallo Welt\r\n");
    }
    ModbusLists lists = threeRequests();
    TModbusRequestListDlg dlg(lists);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    test::MessageCapture messages;
    for (const char* button : {"btnOpen", "btnImport"}) {
        SCOPED_TRACE(button);
        messages.clear();
        auto* tool = dlg.findChild<QToolButton*>(QString::fromLatin1(button));
        ASSERT_NE(tool, nullptr);
        // Set up before the click, because the click does not return while the modal file dialog
        // is open.
        test::AtNextModalDialog([&](QWidget& shown) {
            auto* files = qobject_cast<QFileDialog*>(&shown);
            ASSERT_NE(files, nullptr) << shown.metaObject()->className();
            // The whole path typed, as a user may: choosing it in the list would move the dialog to its folder,
            // whose listing, loaded later, can take the choice back on a busy machine.
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
        QTest::mouseClick(tool, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 30000)) << "no message";
        EXPECT_EQ(messages.lastText(), QString::fromUtf8("Ungültiger Eigenschaftswert"));
        // Unchanged counts cover both buttons: Open has not emptied the lists and Import has added
        // nothing.
        EXPECT_EQ(root(dlg, 2)->childCount(), 3);
        EXPECT_EQ(root(dlg, 0)->childCount(), 1);
    }
}

TEST(ModbusListDialog, TestWindowRunsTheSequenceOnce)
{
    ScopedLanguage english(1);
    ModbusLists lists = threeRequests();
    lists.Sequence.resize(1);
    lists.Sequence[0]->Device->TcpPort = 1; // nothing listens there
    lists.Sequence[0]->Device->ConnectTimeout = 200;
    TDlgModbusTest test;
    EXPECT_EQ(test.windowTitle(), "Modbus Test");
    EXPECT_EQ(test.TryAgainButton->text(), "&TRY AGAIN");
    // Connected before show(): nothing here clicks the button, yet the run is expected once the
    // window is up, and this handler is the only place that starts it.
    QObject::connect(test.TryAgainButton, &QPushButton::clicked, &test, [&] {
        test.Clear();
        RunModbusTestSequence(lists.Sequence, [&](const AnsiString& line) { test.Log(line); });
    });
    test.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test.Memo->toPlainText().contains("Done."); }, 10000));
    const QStringList lines = test.Memo->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[1], "1 request(s) in sequence...");
    // Only the start is compared; the text after "No Connection! " is left open.
    EXPECT_TRUE(lines[3].startsWith("1. a: \"Error: No Connection! ")) << lines[3].toStdString();
    EXPECT_EQ(lines.last(), "Done.");
}

} // namespace
} // namespace mx
