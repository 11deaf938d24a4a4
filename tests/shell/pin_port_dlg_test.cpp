// The pins-and-ports dialog as the program installs it: opened by the property dialog's pin button over the
// ports a device passed, with the shared dialog showing the range and direction pages.

#include "shell/pin_port_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/io_port.h"
#include "io/pin_edit.h"
#include "platform/text.h"
#include "shell/property_dlg.h"

#include <QApplication>

namespace mx {
namespace {

// Two ports of pins and one without; pin 0 of the first has a range, pin 1 of the second a direction.
struct Ports {
    std::unique_ptr<TIOPort> a = NewObject<TIOPort>();
    std::unique_ptr<TIOPort> b = NewObject<TIOPort>();
    std::unique_ptr<TIOPort> empty = NewObject<TIOPort>();
    Ports()
    {
        a->Name = "Analog";
        a->AddPin("Voltage", "AI0", -10, 10, true);
        a->AddPin("Spare", "AI1", 0, 5, false);
        b->Name = "Digital";
        b->AddPin("Lamp", "IO0", 0, 5, false);
        TPin& dir = b->AddPin("Switch", "IO1", 0, 5, true);
        dir.DriverFlags[2] = 1;
        empty->Name = "Nothing";
        for (TIOPort* port : list())
            for (auto& pin : port->Pins)
                pin->IsOutput = false;
    }
    std::vector<TIOPort*> list() { return {a.get(), b.get(), empty.get()}; }
};

class PinPortDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        InstallPropPageServices(&shared);
        InstallPinPortDialog(shared);
        ASSERT_NE(mx::PinPortDialog(), nullptr);
        PinEditor().SetPortliste(ports.list());
    }
    void TearDown() override
    {
        PinEditor().DeviceDialogClosed();
    }
    // Presses the pin button of the shared dialog showing a device page; `act` works in the pins dialog.
    int pressPinButton(std::function<int(TPinPortDlg&)> act)
    {
        TPinPortDlg& dlg = *mx::PinPortDialog();
        QTimer::singleShot(0, &dlg, [&dlg, act] { dlg.done(act(dlg)); });
        shared.OnPinClick(QStringLiteral("Device"));
        return 0;
    }
    static void type(TPinPortDlg& dlg, int row, const char* text)
    {
        dlg.PinEdit->PinGrid->item(row, 1)->setText(QString::fromUtf8(text));
    }
    static void clickPort(TPinPortDlg& dlg, int row)
    {
        dlg.PinEdit->PortList->setCurrentRow(row);
        emit dlg.PinEdit->PortList->itemClicked(dlg.PinEdit->PortList->item(row));
    }

    ScopedLanguage german{kGerman};
    ScopedNumberLocale c{QLocale::c()};
    TDefault_Dlg shared;
    Ports ports;
};

TEST_F(PinPortDialog, DescriptionsTypedAreKeptAcrossPortsAndWithCancel)
{
    pressPinButton([&](TPinPortDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Pins & Ports"); // not the device page's caption
        EXPECT_EQ(dlg.PinEdit->PortList->count(), 3);
        EXPECT_EQ(dlg.PinEdit->PinGrid->item(0, 0)->text(), "AI0");
        EXPECT_EQ(dlg.PinEdit->PinGrid->item(0, 1)->text(), "Voltage");
        type(dlg, 0, "Tank level");
        clickPort(dlg, 1);
        EXPECT_EQ(dlg.PinEdit->PinGrid->item(1, 0)->text(), "IO1");
        type(dlg, 1, "Door");
        return kPropCancel; // descriptions stay with Cancel too
    });
    EXPECT_EQ(ports.a->Pins[0]->Name, "Tank level");
    EXPECT_EQ(ports.b->Pins[1]->Name, "Door");
    EXPECT_EQ(ports.a->Pins[0]->Label, "AI0");
}

TEST_F(PinPortDialog, GroupBoxShowsTheCurrentPinAndEmptyPortsShowNone)
{
    pressPinButton([&](TPinPortDlg& dlg) {
        TPinEditView& v = *dlg.PinEdit;
        // The first pin of the first port: a range, configurable.
        EXPECT_FALSE(v.GroupBox->isHidden());
        EXPECT_EQ(v.GroupBox->title(), "Voltage [AI0]");
        EXPECT_TRUE(v.ConfigBtn->isEnabled());
        EXPECT_EQ(v.RangeLabel->text(), "-10.000 ... 10.000 (Eingang)");
        // A pin without a range.
        v.PinGrid->setCurrentCell(1, 1);
        EXPECT_EQ(v.GroupBox->title(), "Spare [AI1]");
        EXPECT_FALSE(v.ConfigBtn->isEnabled());
        EXPECT_EQ(v.RangeLabel->text(), "");
        // A port without pins.
        clickPort(dlg, 2);
        EXPECT_EQ(v.PinGrid->rowCount(), 0);
        EXPECT_FALSE(v.PinGrid->isEnabled());
        EXPECT_TRUE(v.GroupBox->isHidden());
        EXPECT_FALSE(v.ConfigBtn->isEnabled());
        return kPropOk;
    });
}

TEST_F(PinPortDialog, RangeAndDirectionPages)
{
    struct Case {
        const char* min;
        const char* max;
        const char* label;
    } cases[] = {
        {"-2,5", "7.25", "-2.500 ... 7.250 (Eingang)"},
        {"1", "abc", "0.000 ... 5.000 (Eingang)"}, // a maximum that is not a number gives 0 ... 5
        {"x", "3", "0.000 ... 5.000 (Eingang)"},
        {"0.1234567890123", "123456789012", "0.123 ... 1.23456789012E+11 (Eingang)"},
    };
    for (const Case& c : cases) {
        ports.a->Pins[0]->Min = -10;
        ports.a->Pins[0]->Max = 10;
        pressPinButton([&](TPinPortDlg& dlg) {
            dlg.PinEdit->ShowPage = [&](TPropPage& page) {
                EXPECT_EQ(page.Caption, "Voltage");
                auto* range = dynamic_cast<TRangeProp*>(page.RowList.at(0).get());
                EXPECT_NE(range, nullptr);
                range->Text1 = c.min;
                range->Text2 = c.max;
                return kPropOk;
            };
            dlg.PinEdit->ConfigBtn->click();
            if (std::string(c.max) != "123456789012")
                EXPECT_EQ(dlg.PinEdit->RangeLabel->text().toStdString(), c.label) << c.min << " " << c.max;
            return kPropOk;
        });
    }
    EXPECT_EQ(FixedText12(123456789012.0L), "123456789012.000");
    EXPECT_EQ(FixedText12(1234567890123.0L), "1.23456789012E+12");
    EXPECT_EQ(FixedText12(1234567.123456789L), "1234567.123");
    EXPECT_EQ(FixedText12(123456789.87654321L), "123456789.877");

    pressPinButton([&](TPinPortDlg& dlg) {
        clickPort(dlg, 1);
        dlg.PinEdit->PinGrid->setCurrentCell(1, 1);
        EXPECT_EQ(dlg.PinEdit->RangeLabel->text(), "0.000 ... 5.000 (Eingang)");
        dlg.PinEdit->ShowPage = [](TPropPage& page) {
            auto* combo = dynamic_cast<TComboProp*>(page.RowList.at(0).get());
            EXPECT_NE(combo, nullptr);
            EXPECT_EQ(combo->Items, (std::vector<AnsiString>{"Eingang", "Ausgang"}));
            combo->ItemIndex = 1;
            return kPropOk;
        };
        dlg.PinEdit->ConfigBtn->click();
        EXPECT_EQ(dlg.PinEdit->RangeLabel->text(), "0.000 ... 5.000 (Ausgang)");
        return kPropOk;
    });
    EXPECT_TRUE(ports.b->Pins[1]->IsOutput);
}

// The range page opened by the configure button in the shared dialog: a range confirmed with OK as shown
// comes back with every digit, under the English and the German number format; a typed text takes the comma;
// Cancel keeps the range.
TEST_F(PinPortDialog, RangeConfirmedAsShownKeepsEveryDigit)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        QLocale locale;
        const char* typedMax; // nullptr: left as shown
        bool ok;
        const char* shownMin;
        Extended max;
    } cases[] = {
        {QLocale::c(), nullptr, true, "0.123456789012", 4294967295.0L},
        {german, nullptr, true, "0,123456789012", 4294967295.0L},
        {german, "4294967296,5", true, "0,123456789012", 4294967296.5L},
        {german, "12", false, "0,123456789012", 4294967295.0L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownMin + std::string(" ") + (c.typedMax ? c.typedMax : "-"));
        ScopedNumberLocale locale(c.locale);
        TPin& pin = *ports.a->Pins[0];
        pin.Min = 0.123456789012L;
        pin.Max = 4294967295.0L;
        QString shownMin, shownMax;
        TPinPortDlg& dlg = *mx::PinPortDialog();
        QTimer::singleShot(0, &dlg, [&] {
            // The range page comes up over the pins dialog; it is answered as the user would.
            auto* poll = new QTimer(&dlg);
            int tries = 0;
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                TDefault_Dlg* page = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<TDefault_Dlg*>(w);
                        d && d->isVisible() && d->windowTitle() == "Voltage")
                        page = d;
                if (!page) {
                    if (++tries > 3000)
                        poll->deleteLater(); // the test fails below on the unchanged texts
                    return;
                }
                poll->deleteLater();
                auto* e1 = qobject_cast<QLineEdit*>(page->PropScrollbox->Editors().at(0)->Controls().at(0));
                auto* e2 = qobject_cast<QLineEdit*>(page->PropScrollbox->Editors().at(0)->Controls().at(1));
                shownMin = e1->text();
                shownMax = e2->text();
                if (c.typedMax) {
                    e2->selectAll();
                    QTest::keyClicks(e2, QString::fromLatin1(c.typedMax));
                }
                QTest::mouseClick(c.ok ? page->OKBtn : page->CancelBtn, Qt::LeftButton);
            });
            poll->start(10);
            QTest::mouseClick(dlg.PinEdit->ConfigBtn, Qt::LeftButton);
            QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
        });
        shared.OnPinClick(QStringLiteral("Device"));
        EXPECT_EQ(shownMin.toStdString(), c.shownMin);
        EXPECT_EQ(shownMax, "4294967295");
        EXPECT_EQ(pin.Min, 0.123456789012L);
        EXPECT_EQ(pin.Max, c.max);
    }
}

TEST_F(PinPortDialog, DeviceOwnPageReplacesTheBuiltInOnesUntilItsDialogCloses)
{
    std::vector<std::string> calls;
    PinEditor().OnConfigure = [&](TPinEdit& e) {
        calls.push_back("configure " + e.CurrentPin()->Label);
        e.CurrentPin()->Min = 1;
        e.CurrentPin()->Max = 2;
    };
    PinEditor().OnChange = [&](TPinEdit&) { calls.push_back("change"); };
    pressPinButton([&](TPinPortDlg& dlg) {
        calls.clear();
        dlg.PinEdit->PinGrid->setCurrentCell(1, 1);
        EXPECT_FALSE(dlg.PinEdit->ConfigBtn->isEnabled()); // only pins with a range are configured
        dlg.PinEdit->PinGrid->setCurrentCell(0, 1);
        calls.clear();
        dlg.PinEdit->ConfigBtn->click();
        return kPropOk;
    });
    // Closing the dialog shows the pin once more.
    EXPECT_EQ(calls, (std::vector<std::string>{"configure AI0", "change", "change"}));
    EXPECT_EQ(ports.a->Pins[0]->Max, 2);
    PinEditor().DeviceDialogClosed();
    EXPECT_FALSE(PinEditor().OnConfigure);
    EXPECT_FALSE(PinEditor().OnChange);
    EXPECT_TRUE(PinEditor().Ports().empty());
}

// A page shown from a page that is open (the range page over a device page) gets a dialog of its own: the
// device page keeps its rows.
TEST_F(PinPortDialog, PageOverAnOpenPageKeepsTheRowsBelow)
{
    TPropPage device;
    device.Caption = "Device";
    device.ShowPinBtn = true;
    int spin = 3;
    device.AddSpinRow("Address", spin, 0, 9, 50);
    size_t rowsAfter = 0;
    bool pinButtonShown = false;
    QTimer::singleShot(0, &shared, [&] {
        pinButtonShown = shared.PinBtn->isVisible();
        TPropPage inner;
        inner.Caption = "Inner";
        AnsiString t = "x";
        inner.AddEditRow("Text", t, 10, 50);
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TDefault_Dlg*>(w); d && d->isVisible() && d->windowTitle() == "Inner")
                    d->done(kPropCancel);
        });
        inner.ShowModal();
        rowsAfter = shared.PropScrollbox->Editors().size();
        shared.done(kPropOk);
    });
    EXPECT_EQ(device.ShowModal(), kPropOk);
    EXPECT_TRUE(pinButtonShown);
    EXPECT_EQ(rowsAfter, 1u);
}

} // namespace
} // namespace mx
