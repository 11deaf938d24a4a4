// The "Modbus Client" request-list editor opened from the device's "Konfiguration" row, two requests chosen
// at once: a value typed or chosen in a field goes to both requests, also when it is the value the field shows
// (the first request's), and reaches the device with OK on the editor and on the page.

#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/dialog_texts.h"
#include "app/page_rows.h"
#include "io/hardware_component.h"
#include "net/modbus/modbus_list_device.h"
#include "shell/modbus_list_dlg.h"
#include "shell/property_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

// The program as its start-up makes it, in German, with the request-list editor it installs.
class ModbusSeveralRequests : public DialogSession {
protected:
    TextLook look() const override { return {kGerman, 9}; }
    void SetUp() override
    {
        DialogSession::SetUp();
        if (HasFatalFailure())
            return;
        std::unique_ptr<TBauteil> stored = CreateStoredObject("TModbusList");
        auto* hardware = dynamic_cast<TBTHardware*>(stored.get());
        ASSERT_NE(hardware, nullptr);
        TPlatine& sheet = *form->MainSheet();
        sheet.Add(std::move(stored));
        if (sheet.OnObjectLoaded)
            sheet.OnObjectLoaded(hardware, kCurrentFileVersion);
        component = hardware;
        device = dynamic_cast<TModbusList*>(hardware->Device.get());
        ASSERT_NE(device, nullptr);
    }

    // Two requests of READ HOLDING REGISTERS over TCP that differ in every field the rows edit.
    void twoRequests()
    {
        device->Lists.Sequence.clear();
        for (int n : {3, 5}) {
            auto r = std::make_unique<TModbusRequest>();
            r->RequestName = "Abfrage " + std::to_string(n);
            r->FunctionIndex = 2;
            r->StartAddress = 10 * n;
            r->ValueCount = n;
            r->ResponseTimeout = 100 * n;
            r->UnitId = n;
            r->PauseAfter = 20 * n;
            r->VarType = n == 3 ? MbUInt16 : MbInt32;
            r->OutFormat = n == 3 ? MbDec : MbHex;
            r->Device = std::make_unique<TModbusConnectData>();
            r->Device->TcpPort = 500 + n;
            device->Lists.Sequence.push_back(std::move(r));
        }
    }

    // The device's page with "Eigenschaften", its "Konfiguration" row's editor, both requests chosen with a
    // click and a Strg+click, `act` in it, then OK on the editor and on the page.
    void inEditor(const std::function<void(TModbusRequestListDlg&)>& act)
    {
        bool done = false;
        AtNextModalDialog([&](QWidget& shown) {
            auto* page = dynamic_cast<TDefault_Dlg*>(&shown);
            ASSERT_NE(page, nullptr) << shown.metaObject()->className();
            TPropEditor* row = PageRow(*page, "Konfiguration");
            ASSERT_NE(row, nullptr);
            bool edited = false;
            AtNextModalDialog([&](QWidget& shownEditor) {
                auto* editor = dynamic_cast<TModbusRequestListDlg*>(&shownEditor);
                ASSERT_NE(editor, nullptr) << shownEditor.metaObject()->className();
                QTreeWidgetItem* sequence = editor->Tree->topLevelItem(2);
                ASSERT_EQ(sequence->childCount(), 2);
                QTest::mouseClick(editor->Tree->viewport(), Qt::LeftButton, {},
                                  editor->Tree->visualItemRect(sequence->child(0)).center());
                QTest::mouseClick(editor->Tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  editor->Tree->visualItemRect(sequence->child(1)).center());
                ASSERT_TRUE(editor->MultiLabel->isVisible());
                act(*editor);
                QPushButton* ok = nullptr;
                for (QPushButton* b : editor->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("&OK"))
                        ok = b;
                ASSERT_NE(ok, nullptr);
                QTest::mouseClick(ok, Qt::LeftButton);
                edited = true;
            });
            page->PropScrollbox->ensureWidgetVisible(row);
            QTest::mouseClick(row->ChangeBtn, Qt::LeftButton);
            EXPECT_TRUE(edited) << "no editor";
            QTest::mouseClick(page->OKBtn, Qt::LeftButton);
            done = true;
        });
        TPlatine* sheet = form->MainSheet();
        sheet->SelectAllObjects(false);
        sheet->SelectObject(component, true);
        form->UpdateEditButtons();
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << "no page";
    }

    TBauteil* component = nullptr;
    TModbusList* device = nullptr;
};

// The text typed over the field's whole text.
void TypeOver(QWidget* field, const char* text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromUtf8(text));
}

// The entry the list shows, chosen again with the keys: the list opened with Alt+Down, then Enter.
void ChooseShown(QComboBox* list)
{
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->view()->isVisible(); }, 5000));
    QTest::keyClick(list->view(), Qt::Key_Return);
}

} // namespace

TEST_F(ModbusSeveralRequests, BothTakeTheValueShownOrChosen)
{
    const struct {
        const char* what;
        std::function<void(TModbusRequestListDlg&)> act; // real keys
        std::function<int(const TModbusRequest&)> field;
        int expected; // on both requests
    } rows[] = {
        {"Registeradresse, the first's 30 typed", [](auto& e) { TypeOver(e.edAddress, "30"); },
         [](const TModbusRequest& r) { return r.StartAddress; }, 30},
        {"Anzahl der Variablen, the first's 3 typed", [](auto& e) { TypeOver(e.spCount, "3"); },
         [](const TModbusRequest& r) { return r.ValueCount; }, 3},
        {"Anzahl der Variablen, 12 typed", [](auto& e) { TypeOver(e.spCount, "12"); },
         [](const TModbusRequest& r) { return r.ValueCount; }, 12},
        {"Anzahl der Variablen, up and down again with the arrow keys",
         [](auto& e) {
             e.spCount->setFocus();
             QTest::keyClick(e.spCount, Qt::Key_Up);
             QTest::keyClick(e.spCount, Qt::Key_Down);
         },
         [](const TModbusRequest& r) { return r.ValueCount; }, 3},
        {"Auf Antwort warten, the first's 300 typed", [](auto& e) { TypeOver(e.edResponseTimeout, "300"); },
         [](const TModbusRequest& r) { return r.ResponseTimeout; }, 300},
        {"Unit ID, the first's 3 typed", [](auto& e) { TypeOver(e.edUnitId, "3"); },
         [](const TModbusRequest& r) { return r.UnitId; }, 3},
        {"Nach Abfrage pausieren, the first's 60 typed", [](auto& e) { TypeOver(e.edPause, "60"); },
         [](const TModbusRequest& r) { return r.PauseAfter; }, 60},
        {"Variablentyp, the first's chosen again", [](auto& e) { ChooseShown(e.cbVarType); },
         [](const TModbusRequest& r) { return int(r.VarType); }, int(MbUInt16)},
        {"Ausgabeformat, the first's chosen again", [](auto& e) { ChooseShown(e.cbFormat); },
         [](const TModbusRequest& r) { return int(r.OutFormat); }, int(MbDec)},
        {"Port, the first's 503 typed", [](auto& e) { TypeOver(e.edPort, "503"); },
         [](const TModbusRequest& r) { return r.Device->TcpPort; }, 503},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        twoRequests();
        inEditor(row.act);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(device->Lists.Sequence.size(), 2u);
        EXPECT_EQ(row.field(*device->Lists.Sequence[0]), row.expected);
        EXPECT_EQ(row.field(*device->Lists.Sequence[1]), row.expected);
    }
}
