// What the circuit sheet shows in the program as it starts: designators drawn anew when a placed or pasted
// gate renumbers its class, the page of hardware placed from the library, and no progress box left behind by
// work on an open macro's sheet.

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/editor_session.h"
#include "components/logic/bt_supply.h"
#include "core/macro.h"
#include "core/run_state.h"
#include "io/hardware_component.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

class SheetDisplay : public GermanEditorSession {
protected:
    SheetDisplay()
    {
        program.options.fileDialog = [this](const FileDialogRequest&) { return chosenFile; };
    }

    QPoint centre(const TIOBauteil* c) const
    {
        return {(c->Body.Left + c->Body.Right) / 2, (c->Body.Top + c->Body.Bottom) / 2};
    }
    void selectOnly(const TIOBauteil* c)
    {
        click(QPoint(200, 200)); // on the empty sheet: nothing selected
        click(centre(c));
        ASSERT_EQ(view().Sheet()->SingleSelected(), c);
    }
    // The pixels over the component that differ between two pictures of the view. A body's gradient may come
    // out one step apart when only a part of the view is drawn; a stale text differs by far more.
    int differing(const QImage& a, const QImage& b, const TIOBauteil* c) const
    {
        const QRect r = form->CurrentSheet()->ToDevice(c->GetBounds());
        const qreal dpr = a.devicePixelRatio();
        const QRect pixels = QRect(r.topLeft() * dpr, r.size() * dpr).intersected(a.rect());
        int n = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))}) > 8)
                    ++n;
            }
        return n;
    }
    // The pixels over the component whose colour passes `test`.
    template <class Test> int pixelsOver(const QImage& shot, const TIOBauteil* c, Test test) const
    {
        const QRect r = form->CurrentSheet()->ToDevice(c->GetBounds());
        const qreal dpr = shot.devicePixelRatio();
        const QRect pixels = QRect(r.topLeft() * dpr, r.size() * dpr).intersected(shot.rect());
        int n = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (test(QColor(shot.pixel(x, y))))
                    ++n;
        return n;
    }
    void clickTool(const char* action)
    {
        auto* bar = form->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
        ASSERT_NE(bar, nullptr);
        QWidget* button = bar->widgetForAction(form->Action(QLatin1String(action)));
        ASSERT_NE(button, nullptr) << action;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool progressBoxShown() const
    {
        auto* box = form->findChild<QWidget*>(QStringLiteral("ProgressWindow"));
        return box && box->isVisible();
    }

    QString chosenFile; // what the file dialog answers
};

} // namespace

// AND1, AND2, AND3 placed, AND3 sent to the back with Shift+PgDn, then one more AND placed from the library or
// pasted with Ctrl+C, Ctrl+V: every gate whose number changed is drawn anew at once. What the view shows over
// each gate is what a full repaint draws there, and the gates carry AND2, AND3, AND1, AND4 in the order they
// were placed.
TEST_F(SheetDisplay, RenumberedDesignatorsAreDrawnWithoutAZoom)
{
    for (const bool paste : {false, true}) {
        SCOPED_TRACE(paste ? "pasted" : "placed");
        messages.answer(IDNO);
        form->DateiNeuBtnClick();
        std::vector<TIOBauteil*> gates;
        for (const int y : {400, 1000, 1600}) {
            gates.push_back(placeFromLibrary<TIOBauteil>("TBTAnd", QPoint(400, y)));
            ASSERT_NE(gates.back(), nullptr);
        }
        ASSERT_EQ(gates[2]->Designator(), "AND3");
        selectOnly(gates[2]);
        key(Qt::Key_PageDown, Qt::ShiftModifier);
        ASSERT_EQ(form->MainSheet()->Object(0), gates[2]) << "Shift+PgDn sends the gate to the back";

        if (paste) {
            selectOnly(gates[0]);
            key(Qt::Key_C, Qt::ControlModifier);
            key(Qt::Key_V, Qt::ControlModifier);
            dropAt(QPoint(1400, 1000));
            gates.push_back(dynamic_cast<TIOBauteil*>(form->MainSheet()->SingleSelected()));
        } else {
            gates.push_back(placeFromLibrary<TIOBauteil>("TBTAnd", QPoint(1400, 1000)));
        }
        ASSERT_NE(gates.back(), nullptr);
        ASSERT_NE(gates[3], gates[0]);

        const std::vector<AnsiString> expected{"AND2", "AND3", "AND1", "AND4"};
        for (std::size_t i = 0; i < gates.size(); ++i)
            EXPECT_EQ(gates[i]->Designator(), expected[i]) << "gate " << i + 1;
        const QImage before = view().Snapshot();
        view().RefreshView();
        const QImage full = view().Snapshot();
        for (std::size_t i = 0; i < gates.size(); ++i)
            EXPECT_EQ(differing(before, full, gates[i]), 0)
                << "gate " << i + 1 << " still shows its old designator, not " << expected[i];
    }
}

// Hardware placed from the library opens its page at once, whether or not the device has pins (their stubs
// follow the component on the sheet). Cancel leaves the component as placed; OK applies the page.
TEST_F(SheetDisplay, HardwareFromTheLibraryOpensItsPageAtOnce)
{
    struct Case {
        const char* name;        // as the library shows it
        const char* deviceClass; // the library entry's class
    };
    const Case cases[] = {
        {"MIDI OUT", "TMIDIInterface"},
        {"USB DAC", "TZetrix_DAC"},
        {"Phidgets Motor Control", "TPhidgets_Motor"},
        {"MIDI THRU", "TMIDIThruInterface"},
    };
    for (const Case& c : cases)
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ok ? ", OK" : ", Cancel"));
            messages.answer(IDNO);
            form->DateiNeuBtnClick();
            bool answered = false;
            AtNextModalDialog([&](QWidget& dialog) {
                auto* page = qobject_cast<TDefault_Dlg*>(&dialog);
                ASSERT_NE(page, nullptr) << "the page opens in the property dialog";
                answered = true;
                QCheckBox* adjustable = nullptr;
                for (TPropEditor* row : page->PropScrollbox->Editors())
                    if (row->Prop().RowCaption == "Zur Laufzeit einstellbar")
                        adjustable = qobject_cast<QCheckBox*>(row->MainControl());
                ASSERT_NE(adjustable, nullptr);
                QTest::mouseClick(adjustable, Qt::LeftButton, {}, QPoint(6, adjustable->height() / 2));
                QTest::mouseClick(ok ? page->OKBtn : page->CancelBtn, Qt::LeftButton);
            });
            auto* hw = placeFromLibrary<TBTHardware>(c.deviceClass, QPoint(800, 800));
            EXPECT_TRUE(answered) << "no page opened";
            ASSERT_NE(hw, nullptr);
            EXPECT_EQ(hw->AdjustableAtRunTime, ok);
            EXPECT_EQ(form->MainSheet()->Mode, TPlatine::kModeStandard);
        }
}

// A gate placed from the library, and one pasted, into the open sheet of a macro leave no progress box on the
// screen.
TEST_F(SheetDisplay, WorkInAnOpenMacroSheetLeavesNoProgressBox)
{
    TMakro* macro = importGateMacro(chosenFile, QPoint(1000, 1000));
    ASSERT_NE(macro, nullptr);
    EXPECT_FALSE(progressBoxShown());
    form->Action("Bearbeiten2")->trigger(); // "Makro bearbeiten"
    ASSERT_EQ(view().Sheet(), macro->InnerSheet());

    auto* gate = placeFromLibrary<TIOBauteil>("TBTOr", QPoint(1000, 1600));
    ASSERT_NE(gate, nullptr);
    EXPECT_GE(macro->InnerSheet()->IndexOf(gate), 0);
    EXPECT_FALSE(progressBoxShown()) << "after placing";

    selectOnly(gate);
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    dropAt(QPoint(1600, 1600));
    TBauteil* pasted = macro->InnerSheet()->SingleSelected();
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted, gate);
    EXPECT_EQ(pasted->ClassName(), "TBTOr");
    EXPECT_FALSE(progressBoxShown()) << "after pasting";
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// With "Bauteilzustand anzeigen" and "Leitungszustand anzeigen" pressed, a supply and a test point placed
// afterwards show their state in the next run, and so do both again after the project was saved and opened:
// the supply's output mark is a triangle filled green and its output line red (the output is HIGH), the test
// point shows the value at its open input, 0, in red instead of the grey "TEST".
TEST_F(SheetDisplay, ComponentStatesShowOnPlacedAndReadComponents)
{
    auto* states = qobject_cast<QToolButton*>(form->Control(QStringLiteral("SB_Status")));
    auto* levels = qobject_cast<QToolButton*>(form->Control(QStringLiteral("SB_HILO")));
    ASSERT_TRUE(states && levels);
    QTest::mouseClick(states, Qt::LeftButton);
    QTest::mouseClick(levels, Qt::LeftButton);
    ASSERT_TRUE(states->isChecked() && levels->isChecked());
    ASSERT_NE(placeFromLibrary<TBTVcc>("TBTVcc", QPoint(800, 800)), nullptr);
    ASSERT_NE(placeFromLibrary<TBTTestpunkt>("TBTTestpunkt", QPoint(1400, 800)), nullptr);

    chosenFile = program.dir.filePath(QStringLiteral("Zustand.prj"));
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "read from the project" : "placed");
        if (reopened) {
            form->Action(QStringLiteral("Speichernals1"))->trigger();
            form->Action(QStringLiteral("ffnen2"))->trigger();
            ASSERT_EQ(form->Project().FileName(), chosenFile);
            ASSERT_TRUE(states->isChecked() && levels->isChecked()) << "the buttons stay pressed";
        }
        auto* vcc = FindFirst<TBTVcc>(*form->MainSheet());
        auto* test = FindFirst<TBTTestpunkt>(*form->MainSheet());
        ASSERT_TRUE(vcc && test);
        click(QPoint(200, 200)); // nothing selected: no red ink
        clickTool("tb_ZoomObjects");

        key(Qt::Key_F9);
        ASSERT_TRUE(RunActive());
        program.sim.Fire();
        program.display.Fire();
        const QImage shot = view().Snapshot();
        const auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
        EXPECT_GT(pixelsOver(shot, vcc, [](const QColor& c) { return c == QColor(0, 255, 0); }), 0)
            << "the supply shows no green state triangle";
        EXPECT_GT(pixelsOver(shot, vcc, red), 0) << "the supply's output line is not red";
        EXPECT_EQ(test->DisplayText(), "0");
        EXPECT_GT(pixelsOver(shot, test, red), 0) << "the test point's text is not red";

        key(Qt::Key_Escape);
        for (int i = 0; i < 1000 && RunActive(); ++i) {
            program.sim.Fire();
            QApplication::processEvents();
        }
        ASSERT_FALSE(RunActive());
    }
}
