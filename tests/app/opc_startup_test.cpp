// The OPC clients as the program has them after its start-up: registered under their stored names, listed in
// the OPC category and configured in the client dialog the program installs, first against an in-process
// server, then against the platform's backend, which knows no server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include "../net/opc/opc_fixture.h"
#include "core/library_categories.h"
#include "core/numtext.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "shell/opc_client_dlg.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

class OpcAtStartUp : public OpcFixture {
protected:
    void SetUp() override
    {
        RegisterComponentClasses();
        InstallOpcClientDialog();
        fake.keys = {{"Fake.OPC", "", true, "{F}"}, {"Fake.OPC.1", "", true, "{F}"}, {"Word.Document", "", false, "{W}"}};
        fake.servers << QStringLiteral("Fake.OPC");
    }

    // Runs `act` on the dialog once it is shown modally.
    static void onDialog(std::function<void(TOPCclientDlg&)> act)
    {
        QTimer::singleShot(0, [act] {
            auto* dlg = qobject_cast<TOPCclientDlg*>(QApplication::activeModalWidget());
            if (!dlg) {
                ADD_FAILURE() << "no OPC client dialog";
                return;
            }
            act(*dlg);
        });
    }

    static std::vector<QString> rows(QListWidget* list)
    {
        std::vector<QString> texts;
        for (int i = 0; i < list->count(); ++i)
            texts.push_back(list->item(i)->text());
        return texts;
    }
};

} // namespace

TEST_F(OpcAtStartUp, ChosenItemsNameThePinsAndAreWritten)
{
    EXPECT_EQ(LibraryCategory(42).FileName, std::string("OPC.bib"));
    const auto& seeds = DefaultLibraryClasses(42);
    EXPECT_EQ(std::vector<std::string>(seeds.begin(), seeds.end()),
              (std::vector<std::string>{"TOPC_DA2_ReadClient", "TOPC_DA2_WriteClient"}));
    std::unique_ptr<TPersistent> object = CreateObjectByName("TOPC_DA2_WriteClient");
    auto* device = dynamic_cast<TOPC_DA2_WriteClient*>(object.get());
    ASSERT_NE(device, nullptr);
    object.release();
    DeviceHarness h{std::unique_ptr<TIOInterface>(device)};
    EXPECT_EQ(h.Component().ShortName, "OPCW-");
    EXPECT_EQ(device->HelpContext, 36006);

    // The user picks the server, then three items; Up and Down wait for a chosen item.
    onDialog([&](TOPCclientDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("OPC Data Access 2.0 Client"));
        EXPECT_EQ(dlg.HostEdit->text(), QString());
        EXPECT_EQ(dlg.UpdateSpin->value(), 500);
        EXPECT_EQ(dlg.cbServers->count(), 1); // one CLSID, listed under its first key
        EXPECT_EQ(dlg.cbServers->itemText(0), QStringLiteral("Fake.OPC"));
        EXPECT_EQ(dlg.lbItems->count(), 0);
        dlg.cbServers->setCurrentIndex(0);
        emit dlg.cbServers->activated(0);
        EXPECT_EQ(rows(dlg.lbItems).size(), 5u);
        EXPECT_FALSE(dlg.AddButton->isEnabled());
        for (int row : {2, 0, 1}) {
            dlg.lbItems->setCurrentRow(row);
            dlg.AddButton->click();
        }
        EXPECT_FALSE(dlg.UpButton->isEnabled());
        EXPECT_FALSE(dlg.DownButton->isEnabled());
        dlg.lbUsedItems->setCurrentRow(0);
        dlg.DownButton->click();
        EXPECT_EQ(rows(dlg.lbUsedItems), (std::vector<QString>{"Plant.Running", "Plant.Label", "Plant.Level"}));
        EXPECT_TRUE(dlg.UpButton->isEnabled());
        dlg.UpdateSpin->setValue(1000);
        dlg.OkButton->click();
    });
    EXPECT_EQ(h.Component().EditProperties(), 1);
    EXPECT_EQ(device->Server, "Fake.OPC");
    EXPECT_EQ(device->UpdateRate, 1000u);
    std::vector<AnsiString> names, labels;
    for (int i = 0; i < h.Component().InputCount; ++i)
        labels.push_back(h.Component().Inputs[i]->Name);
    for (auto& pin : device->ItemPort().Pins)
        names.push_back(pin->Name);
    EXPECT_EQ(labels, (std::vector<AnsiString>{"W0", "$W1", "W2", "EN"}));
    EXPECT_EQ(names, (std::vector<AnsiString>{"Plant.Running", "Plant.Label", "Plant.Level", "Write Enable"}));
    EXPECT_EQ(fake.liveServers, 0); // the dialog's and the type query's connections are gone

    // Reopening keeps the chosen items; Cancel changes nothing.
    onDialog([&](TOPCclientDlg& dlg) {
        EXPECT_EQ(dlg.cbServers->currentText(), QStringLiteral("Fake.OPC"));
        EXPECT_EQ(rows(dlg.lbUsedItems).size(), 3u);
        EXPECT_EQ(dlg.UpdateSpin->value(), 1000);
        dlg.ClearButton->click();
        dlg.CancelButton->click();
    });
    EXPECT_EQ(h.Component().EditProperties(), 2);
    EXPECT_EQ(device->Items.size(), 3u);

    // "Browse" asks for a computer, whose servers are listed; the server text starts empty again.
    onDialog([&](TOPCclientDlg& dlg) {
        QTimer::singleShot(0, [] {
            auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(ask, nullptr);
            ask->setTextValue(QStringLiteral("plant-pc"));
            ask->accept();
        });
        dlg.BrowseButton->click();
        EXPECT_EQ(dlg.HostEdit->text(), QStringLiteral("plant-pc"));
        EXPECT_EQ(fake.hostsScanned.back(), QStringLiteral("plant-pc"));
        EXPECT_EQ(dlg.cbServers->currentText(), QString());
        dlg.CancelButton->click();
    });
    EXPECT_EQ(h.Component().EditProperties(), 2);
    EXPECT_EQ(device->Host, "");

    // Saved and opened again, the client writes its items.
    DeviceHarness run{readDevice<TOPC_DA2_WriteClient>(deviceBytes(*device))};
    run.Set(run.InputIndex("W0"), 5);
    run.SetText(run.InputIndex("$W1"), "tank B");
    run.Set(run.InputIndex("W2"), 0.25L);
    run.SetLogic(run.InputIndex("EN"), true);
    run.Start();
    clock.AdvanceMs(1000);
    run.Step();
    run.Stop();
    SetRunActive(false);
    std::vector<QString> written;
    for (const auto& w : fake.writes)
        written.push_back(w.itemId + "=" + w.text);
    const QString quarter = QStringLiteral("0") + QChar::fromLatin1(DecimalSeparator()) + QStringLiteral("25");
    EXPECT_EQ(written, (std::vector<QString>{"Plant.Running=5", "Plant.Label=tank B", "Plant.Level=" + quarter}));
}

// A server name typed into the box is a new choice however the dialog is left with OK: the items of the
// server before are emptied, as when the name is picked from the list.
TEST_F(OpcAtStartUp, ATypedServerIsChosenHoweverOkIsGiven)
{
    enum class Leave { AltO, Enter, ClickOk, TabThenOk };
    const std::pair<const char*, Leave> ways[] = {
        {"Alt+O", Leave::AltO}, {"Enter", Leave::Enter}, {"click on OK", Leave::ClickOk}, {"Tab, then OK", Leave::TabThenOk}};
    ScopedLanguage german(0); // the English captions give Alt+O to "D&own" as well
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        auto dev = NewObject<TOPC_DA2_ReadClient>();
        DeviceHarness h{std::move(dev)};
        auto& device = h.DeviceAs<TOPC_DA2_ReadClient>();
        onDialog([&](TOPCclientDlg& dlg) {
            dlg.cbServers->setCurrentIndex(0);
            emit dlg.cbServers->activated(0);
            dlg.lbItems->setCurrentRow(0);
            dlg.AddButton->click();
            dlg.OkButton->click();
        });
        ASSERT_EQ(h.Component().EditProperties(), 1);
        ASSERT_EQ(device.Server, "Fake.OPC");
        ASSERT_EQ(device.Items.size(), 1u);

        onDialog([&, leave = leave](TOPCclientDlg& dlg) {
            dlg.activateWindow();
            if (!QTest::qWaitForWindowActive(&dlg))
                ADD_FAILURE() << "the dialog does not take the keys";
            QLineEdit* box = dlg.cbServers->lineEdit();
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, "Fake.OPC.1");
            switch (leave) {
            case Leave::AltO: QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier); break;
            case Leave::Enter: QTest::keyClick(box, Qt::Key_Return); break;
            case Leave::TabThenOk: QTest::keyClick(box, Qt::Key_Tab); [[fallthrough]];
            case Leave::ClickOk: QTest::mouseClick(dlg.OkButton, Qt::LeftButton); break;
            }
            // A button's mnemonic clicks it a moment later.
            if (!QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, 10000)) {
                ADD_FAILURE() << "the dialog is still open";
                dlg.CancelButton->click();
            }
        });
        EXPECT_EQ(h.Component().EditProperties(), 1);
        EXPECT_EQ(device.Server, "Fake.OPC.1");
        EXPECT_TRUE(device.Items.empty());
        EXPECT_EQ(fake.liveServers, 0);
    }
}

// The server's items and the chosen items: an item chosen with the keys is the one a click chooses ("Add"
// takes it, "Delete" removes it); focus passing through a list while none is highlighted chooses none, so
// "Add" and "Delete" stay off.
TEST_F(OpcAtStartUp, ItemsChosenWithTheKeysAreTheOnesActedOn)
{
    ScopedLanguage german(0);
    auto dev = NewObject<TOPC_DA2_ReadClient>();
    DeviceHarness h{std::move(dev)};
    auto& device = h.DeviceAs<TOPC_DA2_ReadClient>();
    std::vector<QString> offered, kept;
    onDialog([&](TOPCclientDlg& dlg) {
        [&] {
            dlg.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
            dlg.cbServers->setCurrentIndex(0);
            emit dlg.cbServers->activated(0);
            offered = rows(dlg.lbItems);
            ASSERT_EQ(offered.size(), 5u);
            // Tab into the server's items and back out: nothing to add.
            dlg.UpdateSpin->setFocus(Qt::TabFocusReason);
            while (QApplication::focusWidget() != dlg.lbItems && QApplication::focusWidget() != dlg.OkButton)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), dlg.lbItems);
            QTest::keyClick(dlg.lbItems, Qt::Key_Backtab);
            EXPECT_FALSE(dlg.AddButton->isEnabled());
            const auto click = [](QListWidget* list, int row) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->item(row)).center());
            };
            // Down from the first, End, Up from the last, Home from the last, a click on the second.
            const std::vector<std::pair<int, Qt::Key>> choices = {
                {0, Qt::Key_Down}, {0, Qt::Key_End}, {4, Qt::Key_Up}, {4, Qt::Key_Home}, {1, Qt::Key_unknown}};
            for (const auto& [clicked, key] : choices) {
                click(dlg.lbItems, clicked);
                if (key != Qt::Key_unknown)
                    QTest::keyClick(dlg.lbItems, key);
                EXPECT_TRUE(dlg.AddButton->isEnabled());
                QTest::mouseClick(dlg.AddButton, Qt::LeftButton);
            }
            EXPECT_EQ(rows(dlg.lbUsedItems),
                      (std::vector<QString>{offered[1], offered[4], offered[3], offered[0], offered[1]}));
            // The chosen list: focus through it deletes nothing; the third item chosen with the keys goes.
            dlg.AddButton->setFocus(Qt::TabFocusReason);
            QTest::keyClick(dlg.AddButton, Qt::Key_Backtab);
            ASSERT_EQ(QApplication::focusWidget(), dlg.lbUsedItems);
            QTest::keyClick(dlg.lbUsedItems, Qt::Key_Tab);
            EXPECT_FALSE(dlg.DeleteButton->isEnabled());
            click(dlg.lbUsedItems, 0);
            QTest::keyClick(dlg.lbUsedItems, Qt::Key_Down);
            QTest::keyClick(dlg.lbUsedItems, Qt::Key_Down);
            QTest::mouseClick(dlg.DeleteButton, Qt::LeftButton);
            kept = {offered[1], offered[4], offered[0], offered[1]};
            EXPECT_EQ(rows(dlg.lbUsedItems), kept);
            QTest::mouseClick(dlg.OkButton, Qt::LeftButton);
        }();
        if (dlg.isVisible())
            dlg.CancelButton->click(); // a failed step leaves it open; the test goes on
    });
    EXPECT_EQ(h.Component().EditProperties(), 1);
    std::vector<QString> items;
    for (const auto& item : device.Items)
        items.push_back(AnsiToQ(item->ItemID));
    EXPECT_EQ(items, kept);
}

TEST_F(OpcAtStartUp, ThePlatformListsNoServerAndTheDialogSpeaksTheLanguage)
{
    NoOpcBackend none;
    ScopedOpcBackend platform{&none};
    ScopedLanguage french(2);
    auto dev = NewObject<TOPC_DA2_ReadClient>();
    DeviceHarness h{std::move(dev)};
    onDialog([&](TOPCclientDlg& dlg) {
        EXPECT_EQ(dlg.cbServers->count(), 0);
        EXPECT_EQ(dlg.AddButton->text(), QStringLiteral("&Ajouter"));
        EXPECT_EQ(dlg.ClearButton->text(), QStringLiteral("&Supprimer liste"));
        EXPECT_EQ(dlg.CancelButton->text(), QStringLiteral("&Annuler"));
        // A typed server name that the platform does not know is reported; the dialog stays usable.
        dlg.cbServers->setEditText(QStringLiteral("Fake.OPC.1"));
        emit dlg.cbServers->lineEdit()->editingFinished();
        EXPECT_EQ(messages.lastText(), QString::fromLatin1(kOpcUnknownServer));
        EXPECT_EQ(dlg.lbItems->count(), 0);
        dlg.CancelButton->click();
    });
    EXPECT_EQ(h.Component().EditProperties(), 2);
    h.Start();
    h.Step(2);
    EXPECT_FALSE(h.Device().Running);
    h.Stop();
    SetRunActive(false);
}
