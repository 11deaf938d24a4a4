// The press that follows a dialog opened with a double click acts, whichever handler opened it and however it
// was closed; a component taken from the library lies under the pointer from the moment it is picked; the
// panel page's rows show no accelerator marks; a hex selector's preset above its range survives save and
// reopen. The program as it starts, driven through its windows like a user's mouse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyleHints>
#include <QTest>
#include <QTreeWidget>

#include "app/editor_session.h"
#include "app/library_walk.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/hex_input.h"
#include "panel/joystick.h"
#include "panel/panel_binding.h"
#include "panel/poti.h"
#include "panel/sizer.h"
#include "platform/accelerators.h"
#include "platform/text.h"
#include "shell/library_browser.h"
#include "shell/library_panel.h"
#include "shell/object_list.h"
#include "shell/property_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

// The button of a dialog that reads "OK" (with or without its accelerator mark).
QAbstractButton* OkButton(QWidget& dialog)
{
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        if (b->isVisible() && WithoutAccelerators(b->text()).trimmed() == QStringLiteral("OK"))
            return b;
    return nullptr;
}

// Closes the dialog as a user does: with its OK button, or with Escape in the field that has the focus.
void CloseDialog(QWidget& dialog, bool ok)
{
    if (ok) {
        QAbstractButton* button = OkButton(dialog);
        ASSERT_NE(button, nullptr) << dialog.metaObject()->className();
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        QWidget* focus = dialog.focusWidget();
        QTest::keyClick(focus ? focus : &dialog, Qt::Key_Escape);
    }
}

// The window and its point under the widget's point.
QWindow* WindowOf(QWidget* w)
{
    return w->window()->windowHandle();
}
QPoint InWindow(QWidget* w, QPoint p)
{
    return w->mapTo(w->window(), p);
}

// A double click as the hand makes it at the widget's point: press, release and a second press within the
// double-click time. The dialog that the second press opens takes the closing release (the window behind it
// gets none) and is closed with OK or Escape.
void DoubleClickAndClose(QWidget* on, QPoint at, bool ok)
{
    QWindow* window = WindowOf(on);
    const QPoint p = InWindow(on, at);
    bool closed = false;
    AtNextModalDialog([&](QWidget& dialog) {
        QTest::mouseRelease(window, Qt::LeftButton, {}, p);
        CloseDialog(dialog, ok);
        closed = true;
    });
    QTest::mouseClick(window, Qt::LeftButton, {}, p);
    QTest::lastMouseTimestamp -= QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QTest::mousePress(window, Qt::LeftButton, {}, p);
    ASSERT_TRUE(QTest::qWaitFor([&closed] { return closed; }, kLimitMs)) << "no dialog";
    QApplication::processEvents();
}

// Press at `from`, two moves to `to`, release there (points of the widget).
void Drag(QWidget* on, QPoint from, QPoint to)
{
    QWindow* window = WindowOf(on);
    const QPoint a = InWindow(on, from), b = InWindow(on, to);
    QTest::mousePress(window, Qt::LeftButton, {}, a);
    QTest::mouseMove(window, (a + b) / 2);
    QTest::mouseMove(window, b);
    QTest::mouseRelease(window, Qt::LeftButton, {}, b);
    QApplication::processEvents();
}

class PressAfterDialog : public GermanEditorSession {
protected:
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        panel = shownPanel(QRect(0, 0, 500, 360));
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        if (RunActive())
            form->StopRunFromKey();
        GermanEditorSession::TearDown();
    }

    TDesign* root() const { return panel->RootDesign(); }

    // The panel element of a component placed from the library, at (40, 40) of the panel.
    template <class T> T* placeElement(const char* className)
    {
        component = placeFromLibrary<TIOBauteil>(className, QPoint(1000, 1000));
        if (!component)
            return nullptr;
        auto* element = dynamic_cast<T*>(ElementOf(*component));
        if (element)
            element->move(40, 40);
        return element;
    }
    // The component of the last placement taken off the sheet again, its element with it.
    void removeComponent()
    {
        if (component)
            form->MainSheet()->RemoveObject(component);
        component = nullptr;
        QApplication::processEvents();
    }

    TSizer* selectAlone(TFP_Element* element)
    {
        root()->DeselectElement(-1);
        root()->SelectElement(root()->IndexOfElement(element));
        return root()->FrameOf(element);
    }

    void startRun()
    {
        form->StartRunFromKey();
        ASSERT_TRUE(RunActive());
        ASSERT_FALSE(panel->Editing());
    }
    void stopRun()
    {
        form->StopRunFromKey();
        ASSERT_FALSE(RunActive());
    }

    // Turns the knob by a drag of 20 pixels upward from its centre: one step per pixel.
    void expectKnobTurns(TPoti* knob)
    {
        const int before = knob->Position;
        const QPoint c = knob->rect().center();
        Drag(knob, c, c - QPoint(0, 20));
        EXPECT_EQ(knob->Position, before + 20) << "the first drag after the dialog did not turn the knob";
    }

    TFrontplatte* panel = nullptr;
    TIOBauteil* component = nullptr;
};

// Every handler that opens a dialog on a double click, the dialog closed with Escape and with OK: the press
// after it acts at once (the frame's handle resizes, the knob turns, the thumbwheel rolls, the component on
// the sheet moves).
TEST_F(PressAfterDialog, TheFirstPressAfterADoubleClickedDialogActs)
{
    // A handle of the element's frame, dragged 32 pixels (two grid steps) to the right, widens the element.
    auto frameResizes = [this](const char* className) {
        return [this, className](bool ok) {
            auto* element = placeElement<TFP_Element>(className);
            ASSERT_NE(element, nullptr) << className;
            TSizer* frame = selectAlone(element);
            ASSERT_NE(frame, nullptr);
            DoubleClickAndClose(frame, frame->rect().center(), ok);
            frame = root()->FrameOf(element);
            ASSERT_NE(frame, nullptr) << "the element was released by the double click";
            const QRect before = element->geometry();
            const QPoint handle(frame->width() - 4, frame->height() / 2); // right middle
            ASSERT_EQ(frame->HandleAt(handle), 6);
            Drag(frame, handle, handle + QPoint(32, 0));
            EXPECT_EQ(element->pos(), before.topLeft()) << "moved instead of resized";
            EXPECT_EQ(element->width(), before.width() + 32);
            removeComponent();
        };
    };

    const struct {
        const char* what;
        std::function<void(bool ok)> walk;
    } handlers[] = {
        {"the frame of a meter on the panel being edited", frameResizes("TBTZeiger")},
        {"the frame of an ASCII display on the panel being edited", frameResizes("TBTASCII_Display")},
        {"the frame of a knob, then the knob in a run",
         [this](bool ok) {
             auto* knob = placeElement<TPoti>("TBTPoti");
             ASSERT_NE(knob, nullptr);
             TSizer* frame = selectAlone(knob);
             ASSERT_NE(frame, nullptr);
             DoubleClickAndClose(frame, frame->rect().center(), ok);
             root()->DeselectElement(-1);
             startRun();
             expectKnobTurns(knob);
             stopRun();
             removeComponent();
         }},
        {"a knob adjustable at run time, in a run",
         [this](bool ok) {
             auto* knob = placeElement<TPoti>("TBTPoti");
             ASSERT_NE(knob, nullptr);
             knob->SetRunTimeAdjustable(true);
             startRun();
             DoubleClickAndClose(knob, knob->rect().center(), ok);
             expectKnobTurns(knob);
             stopRun();
             removeComponent();
         }},
        {"a thumbwheel adjustable at run time, in a run",
         [this](bool ok) {
             auto* wheel = placeElement<TFPRaendel>("TBTRaendel");
             ASSERT_NE(wheel, nullptr);
             wheel->SetRunTimeAdjustable(true);
             startRun();
             DoubleClickAndClose(wheel, wheel->rect().center(), ok);
             wheel->RollEvents.clear();
             const QPoint c = wheel->rect().center();
             Drag(wheel, c, c - QPoint(0, 8)); // two moves: two steps up
             EXPECT_EQ(wheel->RollEvents.size(), 2u) << "the first drag after the dialog did not roll";
             stopRun();
             removeComponent();
         }},
        {"the knob's entry in the object list, then the knob in a run",
         [this](bool ok) {
             auto* knob = placeElement<TPoti>("TBTPoti");
             ASSERT_NE(knob, nullptr);
             const QString name = AnsiToQ(component->Designator());
             AtNextModalDialog([&](QWidget& shown) {
                 auto* list = dynamic_cast<TObjektliste*>(&shown);
                 ASSERT_NE(list, nullptr) << shown.metaObject()->className();
                 const QList<QTreeWidgetItem*> found =
                     list->VTree->findItems(name, Qt::MatchContains | Qt::MatchRecursive);
                 ASSERT_FALSE(found.isEmpty()) << name.toStdString();
                 const QPoint at = list->VTree->visualItemRect(found.front()).center();
                 AtNextModalDialog([ok](QWidget& page) { CloseDialog(page, ok); });
                 QTest::mouseClick(list->VTree->viewport(), Qt::LeftButton, {}, at);
                 QTest::mouseDClick(list->VTree->viewport(), Qt::LeftButton, {}, at);
                 QTest::mouseClick(list->Button1, Qt::LeftButton);
             });
             form->Action(QStringLiteral("Anwendung1"))->trigger();
             startRun();
             expectKnobTurns(knob);
             stopRun();
             removeComponent();
         }},
        {"a component on the circuit sheet",
         [this](bool ok) {
             auto* gate = placeFromLibrary<TIOBauteil>("TBTAnd", QPoint(1000, 1000));
             ASSERT_NE(gate, nullptr);
             QWidget* viewport = view().viewport();
             const TRect b = gate->GetBounds();
             const QPoint body = dev(QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2));
             DoubleClickAndClose(viewport, body, ok);
             const QPoint before(gate->X, gate->Y);
             const QPoint to = body + QPoint(120, 0);
             Drag(viewport, body, to);
             const int grid = view().Sheet()->GridStep;
             const int moved = view().Sheet()->ToSheet(to).x() - view().Sheet()->ToSheet(body).x();
             EXPECT_NEAR(gate->X - before.x(), moved, grid) << "the first drag after the page did not move it";
             EXPECT_EQ(gate->Y, before.y());
             form->MainSheet()->RemoveObject(gate);
         }},
    };
    for (const auto& h : handlers)
        for (bool ok : {false, true}) {
            SCOPED_TRACE(std::string(h.what) + (ok ? ", closed with OK" : ", closed with Escape"));
            h.walk(ok);
            if (HasFatalFailure())
                return;
        }
}

// "DLL-Import" from "Diverses", pressed in the library panel: the component is under the pointer from the
// moment it is picked and follows a drag onto the sheet; the release places it there. Picked with a plain
// click, it lies where the pointer was put, the centre of the sheet view, stays under the pointer, and a click
// without moving places it there.
TEST_F(PressAfterDialog, AComponentPickedInTheLibraryLiesUnderThePointer)
{
    QAction* category = nullptr;
    for (QAction* item : LibraryCategoryItems(*form))
        if (item->text() == QStringLiteral("Diverses"))
            category = item;
    ASSERT_NE(category, nullptr);
    category->trigger();
    TLibraryPanel& shown = *form->LibraryPanel();
    int entry = -1;
    for (int i = 0; i < shown.Library().Count(); ++i)
        if (shown.Library().Entry(i)->ClassName() == "TBTDLL")
            entry = i;
    ASSERT_GE(entry, 0) << "no DLL-Import in Diverses";
    const QPoint onName =
        shown.ToDevice().map(QPoint(TLibraryPanel::kNameLeft + 30, shown.NameLine(entry) - 40));
    form->LibraryBrowser()->LibraryBox()->ensureVisible(onName.x(), onName.y());
    QApplication::processEvents();

    QWindow* window = WindowOf(form.get());
    QWidget* viewport = view().viewport();
    TPlatine* sheet = view().Sheet();
    // The centre of the selection, in device pixels of the view.
    auto placedAt = [sheet] {
        TRect b;
        EXPECT_TRUE(sheet->ObjectBounds(true, &b));
        return sheet->ToDevice(QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2));
    };
    // Within half a grid step of the pointer, as the sheet snaps the move.
    auto expectUnder = [sheet](QPoint placed, QPoint pointer, const char* when) {
        const int half = std::max(2, sheet->ToDevice(QPoint(sheet->GridStep, 0)).x() -
                                         sheet->ToDevice(QPoint(0, 0)).x());
        EXPECT_LE(std::abs(placed.x() - pointer.x()), half) << when;
        EXPECT_LE(std::abs(placed.y() - pointer.y()), half) << when;
    };

    const struct {
        const char* what;
        bool drag;
    } ways[] = {{"pressed, dragged onto the sheet and released", true}, {"clicked", false}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        const std::size_t count = sheet->Objects().size();
        const QPoint pressAt = InWindow(&shown, onName);
        QTest::mousePress(window, Qt::LeftButton, {}, pressAt);
        ASSERT_GT(sheet->Objects().size(), count) << "nothing picked";
        const std::size_t withPicked = sheet->Objects().size();
        TBauteil* picked = sheet->Objects()[count].get();
        EXPECT_EQ(picked->ClassName(), "TBTDLL");
        QPoint pointer = viewport->rect().center(); // where the pick puts the pointer
        expectUnder(placedAt(), pointer, "at once");
        if (w.drag) {
            pointer = viewport->rect().center() + QPoint(-150, 90);
            QTest::mouseMove(window, InWindow(viewport, viewport->rect().center() + QPoint(-60, 30)));
            QTest::mouseMove(window, InWindow(viewport, pointer));
            expectUnder(placedAt(), pointer, "during the drag");
            QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow(viewport, pointer));
        } else {
            QTest::mouseRelease(window, Qt::LeftButton, {}, pressAt);
        }
        QApplication::processEvents();
        expectUnder(placedAt(), pointer, "after the release");
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        const QPoint placed(picked->X, picked->Y);
        EXPECT_EQ(sheet->Dragging(), !w.drag) << "placed by the release";
        if (!w.drag) {
            // A click without moving places it there.
            QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(viewport, pointer));
            QApplication::processEvents();
        }
        EXPECT_FALSE(sheet->Dragging());
        EXPECT_EQ(sheet->Mode, TPlatine::kModeStandard);
        ASSERT_EQ(sheet->Objects().size(), withPicked);
        EXPECT_EQ(QPoint(picked->X, picked->Y), placed) << "the click moved it";
    }
}

// The panel's page in the three languages: no row shows an accelerator mark ("Hints o&n/off").
TEST_F(PressAfterDialog, PanelPageRowsShowNoAcceleratorMarks)
{
    const struct {
        int language;
        const char* hintsRow;
    } languages[] = {{kGerman, "Hinweistexte ein-/ausschaltbar"},
                     {kEnglish, "Hints on/off"},
                     {kFrench, "Commentaires on/off"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.hintsRow);
        SetLanguageIndex(l.language);
        QStringList shown;
        AtNextModalDialog([&](QWidget& dialog) {
            auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
            ASSERT_NE(page, nullptr) << dialog.metaObject()->className();
            for (TPropEditor* editor : page->PropScrollbox->Editors()) {
                QLabel* label = editor->Prop().Kind() == TPropKind::Caption ? editor->HeadingLabel : editor->NameLabel;
                if (label && label->isVisibleTo(page))
                    shown << label->text();
            }
            QTest::mouseClick(page->CancelBtn, Qt::LeftButton);
        });
        form->Action(QStringLiteral("Eigenschaften1"))->trigger(); // "Frontplatte" → "Eigenschaften..."
        ASSERT_TRUE(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, kLimitMs)) << "no page";
        EXPECT_TRUE(shown.contains(QString::fromUtf8(l.hintsRow))) << shown.join(" | ").toStdString();
        for (const QString& text : shown)
            EXPECT_FALSE(text.contains(QLatin1Char('&'))) << text.toStdString();
    }
    SetLanguageIndex(kGerman);
}

// A hex selector with the range "0..9" and the preset 10, set on its page: saved and opened again, the
// panel shows "A".
TEST_F(PressAfterDialog, HexSelectorPresetAboveItsRangeSurvivesSaveAndReopen)
{
    auto* hex = placeElement<THexInput>("TBTHexInput");
    ASSERT_NE(hex, nullptr);
    TSizer* frame = selectAlone(hex);
    ASSERT_NE(frame, nullptr);
    bool done = false;
    AtNextModalDialog([&](QWidget&) {
        for (TPropEditor* e : propertyDialog.PropScrollbox->Editors()) {
            if (e->Prop().RowCaption == "Bereich") {
                auto* range = qobject_cast<QComboBox*>(e->MainControl());
                ASSERT_NE(range, nullptr);
                range->setCurrentIndex(range->findText(QStringLiteral("0..9")));
            } else if (e->Prop().RowCaption == "Vorgabe") {
                auto* preset = qobject_cast<QSpinBox*>(e->MainControl());
                ASSERT_NE(preset, nullptr);
                preset->setFocus();
                QTest::keyClick(preset, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(preset, QStringLiteral("10"));
            }
        }
        QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
        done = true;
    });
    QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs));
    ASSERT_TRUE(hex->DecimalMode);
    ASSERT_EQ(hex->PresetValue, 10);

    const QString file = program.dir.filePath(QStringLiteral("Hex.prj"));
    ASSERT_TRUE(form->SaveProject(file));
    ASSERT_TRUE(form->OpenProject(file));
    panel = form->Frontplatte();
    THexInput* reopened = nullptr;
    for (TFP_Element* e : panel->RootDesign()->Elements())
        if (auto* h = dynamic_cast<THexInput*>(e))
            reopened = h;
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->DecimalMode);
    EXPECT_EQ(reopened->PresetValue, 10);
    reopened->grab(); // paints the digit
    EXPECT_EQ(reopened->DigitChar, 'A');
}

} // namespace
