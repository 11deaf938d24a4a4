// The hint boxes of the program as it starts in German, wherever the pointer rests: the panel's box with an
// element's hint and name while the panel is edited, the main window's box with a component's lines on the
// circuit sheet and with a pin's value during a run. Each box lies wholly in what its window shows, so its text
// is read whole: at the top of a macro's design (which shows no tool strip), on a panel scrolled to the right,
// at the top of the sheet and at the right edge of the sheet. A hint longer than the window is wide goes on in
// more lines, in both boxes, so that it is read whole and ends where it ends. A box goes with the object it
// names when that goes while the pointer rests (deleted, cut, a macro's sheet shown, a new project).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QtTest/QTest>

#include "app/editor_session.h"
#include "app/library_walk.h"
#include "app/page_rows.h"
#include "components/text/text_convert.h"
#include "core/macro.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/frontplatte.h"
#include "panel/macro_design.h"
#include "panel/panel_binding.h"
#include "panel/sizer.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "shell/sheet_tabs.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

std::string Text(const QRect& r)
{
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " + std::to_string(r.x()) +
           ", " + std::to_string(r.y());
}

class HintBoxes : public GermanNewProjectSession {
protected:
    void beforeStart() override
    {
        program.options.fileDialog = [this](const FileDialogRequest&) { return chosenFile; };
    }

    // The pointer comes to rest on the point of `w` (a point of the panel window): the window system puts
    // the cursor there and the widget under it gets the move.
    void restOnPanel(QWidget* w, QPoint p)
    {
        const QPoint inPanel = w->mapTo(panel, p);
        QWidget* under = panel->childAt(inPanel);
        ASSERT_NE(under, nullptr);
        const QPoint local = under->mapFrom(panel, inPanel);
        QCursor::setPos(under->mapToGlobal(local));
        QMouseEvent move(QEvent::MouseMove, local, under->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(under, &move);
    }
    // A click on the sheet's empty bottom-left corner of the view: nothing is selected.
    void clickEmptySheet()
    {
        const QPoint corner(8, view().viewport()->height() - 8);
        ASSERT_EQ(view().Sheet()->ObjectAt(corner), nullptr);
        click(view().Sheet()->DeviceTransform().inverted().map(corner));
    }
    // Where the component's output pin is in the view.
    QPoint outputPinInView(const TIOBauteil& c)
    {
        for (const auto& obj : view().Sheet()->Objects())
            if (const TSegment* seg = AsSegment(obj.get()); seg && seg->Owner == &c && !seg->IsInputStub)
                return dev(seg->P1);
        ADD_FAILURE() << "no output pin";
        return QPoint(-1, -1);
    }
    // In a run, the pointer rests on the text component's output pin in the view, and the run's timers tick:
    // the main window's box shows the pin's value.
    void restOnOutputPinInRun(const TIOBauteil& text, QPoint pin)
    {
        QWidget* viewport = view().viewport();
        run();
        QMouseEvent move(QEvent::MouseMove, pin, viewport->mapToGlobal(pin), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        ASSERT_EQ(form->HoverPin(), text.Outputs[0]) << "not the text's pin under the pointer";
        program.sim.Fire();
        program.display.Fire();
    }
    // A text constant with `value` in the middle of the view; in a run the pointer rests on its output pin: the
    // main window's box shows the pin's value and lies in the window.
    void restOnTextConstantInRun(const QString& value)
    {
        TPlatine& sheet = *form->MainSheet();
        QWidget* viewport = view().viewport();
        const QPoint middle =
            sheet.DeviceTransform().inverted().map(QPoint(viewport->width() / 2, viewport->height() / 2));
        auto* text = placeFromLibrary<TBT_Str_Fest>("TBT_Str_Fest", middle);
        ASSERT_NE(text, nullptr);
        text->Text = QToAnsi(value);
        clickEmptySheet();
        const QPoint pin = outputPinInView(*text);
        ASSERT_TRUE(viewport->rect().contains(pin));
        ASSERT_NO_FATAL_FAILURE(restOnOutputPinInRun(*text, pin));
        QLabel* pinBox = form->HintBox();
        EXPECT_TRUE(pinBox->isVisible());
        EXPECT_TRUE(form->rect().contains(pinBox->geometry()))
            << "the box at " << Text(pinBox->geometry()) << " in the window " << Text(form->rect());
    }
    // What the panel window shows of its panel: its scroll area's view below the tool strip, when that is on.
    QRect panelShows() const
    {
        auto* area = panel->findChild<QScrollArea*>();
        QRect shown(area->viewport()->mapTo(panel, QPoint()), area->viewport()->size());
        if (auto* strip = panel->findChild<QWidget*>(QStringLiteral("NewToolPanel")); strip && strip->isVisible())
            shown.setTop(std::max(shown.top(), strip->geometry().bottom() + 1));
        return shown;
    }
    // The panel's hint box for the element the pointer rests on, checked to lie in what the window shows.
    void expectWholePanelHint(TFP_Element& element, const std::string& where)
    {
        THintBox* box = panel->HintBox();
        ASSERT_NE(box, nullptr);
        ASSERT_NO_FATAL_FAILURE(restOnPanel(&element, QPoint(element.width() / 2, 2)));
        ASSERT_TRUE(QTest::qWaitFor([box] { return box->isVisible(); }, kLimitMs)) << where << ": no hint box";
        EXPECT_EQ(box->HintText().toStdString(), AnsiToQ(element.Hint + " " + element.ElementName).toStdString())
            << where;
        const QRect at(box->mapTo(panel, QPoint()), box->size());
        EXPECT_TRUE(panelShows().contains(at)) << where << ": the box at " << Text(at) << ", the window shows "
                                               << Text(panelShows());
    }

    QString chosenFile;
};

TEST_F(HintBoxes, LieWhollyInWhatTheirWindowShows)
{
    // An LED saved as a macro with its pin, imported into a new project and opened ("Makro bearbeiten"):
    // the panel shows the macro's design.
    ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTLed", QPoint(1000, 1000)), nullptr);
    ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTPin", QPoint(2000, 1000)), nullptr);
    chosenFile = program.dir.filePath(QStringLiteral("Lampe.mak"));
    ASSERT_TRUE(form->SaveMacro(chosenFile));
    messages.answer(IDNO);
    form->DateiNeuBtnClick();
    messages.clear();
    form->Action(QStringLiteral("Makroimportieren1"))->trigger();
    dropAt(QPoint(1000, 1000));
    auto* macro = dynamic_cast<TMakro*>(form->MainSheet()->SingleSelected());
    ASSERT_NE(macro, nullptr);
    TFP_Element* led = nullptr;
    for (const auto& obj : macro->InnerSheet()->Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && ElementOf(*c))
            led = ElementOf(*c);
    ASSERT_NE(led, nullptr);
    form->Action(QStringLiteral("Bearbeiten2"))->trigger();
    ASSERT_EQ(panel->CurrentDesign(), DesignOf(*macro));
    // A second LED on the panel itself.
    form->SheetTabs()->SwitchSheet(0);
    ASSERT_EQ(panel->CurrentDesign(), panel->RootDesign());
    TFP_Element* rootLed = ElementOf(*placeFromLibrary<TIOBauteil>("TBTLed", QPoint(3000, 1000)));
    ASSERT_NE(rootLed, nullptr);
    panel->RootDesign()->DeselectElement(-1);

    struct Place {
        const char* where;
        std::function<void()> check;
    };
    const Place places[] = {
        {"an LED at the top of a macro's design",
         [&] {
             form->SheetTabs()->SwitchSheet(1);
             ASSERT_EQ(panel->CurrentDesign(), DesignOf(*macro));
             led->move(40, 0);
             expectWholePanelHint(*led, "the macro's LED at its design's top");
             form->SheetTabs()->SwitchSheet(0);
         }},
        {"an LED right of what a small panel window shows, scrolled to",
         [&] {
             rootLed->move(520, 60);
             panel->SetBounds(QRect(panel->Bounds().topLeft(), QSize(300, 250)));
             QApplication::processEvents();
             panel->findChild<QScrollArea*>()->ensureWidgetVisible(rootLed);
             QApplication::processEvents();
             expectWholePanelHint(*rootLed, "the panel's LED scrolled to");
         }},
        {"a clock generator at the top of the circuit sheet",
         [&] {
             auto* clock = placeFromLibrary<TIOBauteil>("TBTTaktgeber", QPoint(5000, 1000));
             ASSERT_NE(clock, nullptr);
             clickEmptySheet();
             // The sheet scrolled until the clock's top is the view's top.
             TPlatine& sheet = *form->MainSheet();
             const int top = sheet.ToDevice(clock->Body).top();
             sheet.SetViewOffset(sheet.ViewOffset + QPoint(0, top - 1));
             view().RefreshView();
             ASSERT_LE(sheet.ToDevice(clock->Body).top(), 1) << "the sheet did not scroll";
             const QPoint over = dev(QPoint((clock->Body.Left + clock->Body.Right) / 2, clock->Body.Top + 10));
             QTest::mouseMove(view().viewport(), over);
             QLabel* box = form->HintBox();
             ASSERT_TRUE(QTest::qWaitFor([box] { return box->isVisible(); }, kLimitMs)) << "no hint box";
             QString shown = box->text();
             shown.replace(QLatin1Char('\n'), QLatin1Char('\r'));
             EXPECT_EQ(shown.toStdString(), AnsiToQ(sheet.HintAt(over)).toStdString());
             EXPECT_TRUE(form->rect().contains(box->geometry()))
                 << "the box at " << Text(box->geometry()) << " in the window " << Text(form->rect());
             QTest::mouseMove(view().viewport(), over + QPoint(0, 300));
         }},
        {"a text pin at the right edge of the circuit sheet, in a run",
         [&] {
             // A text constant whose output pin lies at the right edge of the view.
             TPlatine& sheet = *form->MainSheet();
             QWidget* viewport = view().viewport();
             const QPoint at =
                 sheet.DeviceTransform().inverted().map(QPoint(viewport->width() / 2, viewport->height() / 2));
             auto* text = placeFromLibrary<TBT_Str_Fest>("TBT_Str_Fest", at);
             ASSERT_NE(text, nullptr);
             text->Text = "Durchfluss der Pumpe 3 links oben: Ventil offen";
             // Dragged until its pin is at the view's right edge.
             clickEmptySheet();
             const QPoint grip = dev(QPoint((text->Body.Left + text->Body.Right) / 2, (text->Body.Top + text->Body.Bottom) / 2));
             const QPoint to = grip + QPoint(viewport->width() - 4 - outputPinInView(*text).x(), 0);
             QTest::mousePress(viewport, Qt::LeftButton, {}, grip);
             QTest::mouseMove(viewport, (grip + to) / 2);
             QTest::mouseMove(viewport, to);
             QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
             clickEmptySheet();
             const QPoint pin = outputPinInView(*text);
             ASSERT_GE(pin.x(), viewport->width() - 20) << "the text was not dragged";
             ASSERT_TRUE(viewport->rect().contains(pin)) << "the pin is not in the view";
             ASSERT_NO_FATAL_FAILURE(restOnOutputPinInRun(*text, pin));
             QLabel* box = form->HintBox();
             EXPECT_TRUE(box->isVisible());
             EXPECT_EQ(box->text().toStdString(),
                       AnsiToQ(form->HoverPin()->Name + " = " + text->Text).toStdString());
             EXPECT_TRUE(form->rect().contains(box->geometry()))
                 << "the box at " << Text(box->geometry()) << " in the window " << Text(form->rect());
             stop();
         }},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.where);
        p.check();
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// The words of a text, blanks and line breaks aside: what a box shows of it, however its lines break.
QString Letters(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// A hint of 250 characters typed into an LED's page ("Hinweistext"), and a text constant of 250 characters whose
// pin the pointer rests on in a run: each box lies in what its window shows, in several lines, each line no
// wider than the box, and holds the whole text to its last word.
TEST_F(HintBoxes, ALongHintGoesOnInMoreLinesAndIsReadWhole)
{
    QString longText;
    for (int i = 1; longText.size() < 250; ++i)
        longText += QStringLiteral("Ventil %1 der Pumpe links offen, ").arg(i);
    longText = longText.left(249) + QLatin1Char('!');
    ASSERT_EQ(longText.size(), 250);

    // The panel's box, while the panel is edited.
    auto* lamp = placeFromLibrary<TIOBauteil>("TBTLed", QPoint(1000, 1000));
    ASSERT_NE(lamp, nullptr);
    TFP_Element* led = ElementOf(*lamp);
    ASSERT_NE(led, nullptr);
    panel->SetBounds(QRect(panel->Bounds().topLeft(), QSize(420, 300)));
    led->move(200, 120);
    ASSERT_NO_FATAL_FAILURE(openElementDialog(*led, [&](QWidget&) {
        TPropEditor* row = PageRow(propertyDialog, TranslateU("Hinweistext"));
        ASSERT_NE(row, nullptr);
        auto* edit = qobject_cast<QLineEdit*>(row->MainControl());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, longText);
        QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
    }));
    ASSERT_EQ(AnsiToQ(led->Hint).toStdString(), longText.toStdString());
    THintBox* box = panel->HintBox();
    ASSERT_NO_FATAL_FAILURE(restOnPanel(led, QPoint(led->width() / 2, 2)));
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->isVisible(); }, kLimitMs)) << "no hint box";
    const QRect at(box->mapTo(panel, QPoint()), box->size());
    EXPECT_TRUE(panelShows().contains(at)) << "the box at " << Text(at) << ", the window shows "
                                           << Text(panelShows());
    EXPECT_GT(box->Lines().size(), 1);
    const QFontMetrics fm(box->font());
    for (const QString& line : box->Lines())
        EXPECT_LE(fm.horizontalAdvance(line) + 7, box->width()) << line.toStdString();
    EXPECT_EQ(Letters(box->Lines().join(QString())).toStdString(),
              Letters(AnsiToQ(led->Hint + " " + led->ElementName)).toStdString());
    QTest::mouseMove(panel, QPoint(2, panel->height() - 2));

    // The main window's box with a text pin's value, in a run.
    ASSERT_NO_FATAL_FAILURE(restOnTextConstantInRun(longText));
    QLabel* pinBox = form->HintBox();
    EXPECT_GT(pinBox->text().count(QLatin1Char('\n')), 0) << "one line";
    EXPECT_EQ(Letters(pinBox->text()).toStdString(),
              Letters(AnsiToQ(form->HoverPin()->Name) + " = " + longText).toStdString());
    stop();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// A text pin whose value is megabytes long (a file's line without line breaks): the box shows what the window
// holds of it, its last line ending in "…", and the run's display ticks leave it as it is.
TEST_F(HintBoxes, APinsValueLongerThanTheWindowHoldsEndsInAnEllipsisInsideTheWindow)
{
    QString longText;
    while (longText.size() < 2 * 1024 * 1024)
        longText += QStringLiteral("Messwert 12,5 V; Ventil offen; ");
    ASSERT_NO_FATAL_FAILURE(restOnTextConstantInRun(longText));
    QLabel* pinBox = form->HintBox();
    const QString shown = pinBox->text();
    EXPECT_GT(shown.count(QLatin1Char('\n')), 0) << "one line";
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.right(40).toStdString();
    const QString start = Letters(AnsiToQ(form->HoverPin()->Name) + " = " + longText);
    const QString letters = Letters(shown.chopped(1));
    EXPECT_TRUE(start.startsWith(letters)) << letters.left(80).toStdString();
    const QFontMetrics fm(pinBox->font());
    for (const QString& line : shown.split(QLatin1Char('\n')))
        EXPECT_LE(fm.horizontalAdvance(line), pinBox->width()) << line.toStdString();
    program.display.Fire();
    EXPECT_EQ(pinBox->text(), shown);
    stop();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

} // namespace

namespace {

// A click on the entry of the context menu that stands.
void ChooseEntry(const QString& text)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu";
    for (QAction* a : menu->actions())
        if (a->text().remove(QLatin1Char('&')) == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return;
        }
    ADD_FAILURE() << "no entry " << text.toStdString();
}

// The hint of the component the pointer rests on, and the component goes without the pointer moving: deleted
// or cut with the keys or the component menu, out of sight as a macro's sheet is shown, or gone with New. The
// main window's box goes with it.
TEST_F(HintBoxes, TheSheetsHintGoesWithItsComponent)
{
    TMakro* macro = importGateMacro(chosenFile, QPoint(1500, 1500));
    ASSERT_NE(macro, nullptr);
    QLabel* box = form->HintBox();
    struct Way {
        const char* name;
        bool onMacro; // the hint is the macro's, else a gate's
        std::function<void(QPoint device)> go;
    };
    const Way ways[] = {
        {"Entf", false, [&](QPoint) { key(Qt::Key_Delete); }},
        {"Strg+X", false, [&](QPoint) { key(Qt::Key_X, Qt::ControlModifier); }},
        {"the menu's Löschen", false,
         [&](QPoint at) {
             QTest::mouseClick(view().viewport(), Qt::RightButton, {}, at);
             ChooseEntry(QStringLiteral("Löschen"));
         }},
        {"the menu's Ausschneiden", false,
         [&](QPoint at) {
             QTest::mouseClick(view().viewport(), Qt::RightButton, {}, at);
             ChooseEntry(QStringLiteral("Ausschneiden"));
         }},
        {"the menu's Makro bearbeiten", true,
         [&](QPoint at) {
             QTest::mouseClick(view().viewport(), Qt::RightButton, {}, at);
             ChooseEntry(QStringLiteral("Makro bearbeiten"));
         }},
        {"Neu", true,
         [&](QPoint) {
             messages.answer(IDNO);
             form->DateiNeuBtnClick();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TIOBauteil* component = macro;
        if (!way.onMacro) {
            component = placeFromLibrary<TIOBauteil>("TBTAnd", QPoint(700, 700));
            ASSERT_NE(component, nullptr);
        }
        const QPoint at = form->MainSheet()->ToDevice(component->Body).center();
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, at);
        // The pointer comes to rest on it: the window system puts the cursor there and the view gets the move.
        const QPoint rest = at + QPoint(1, 1);
        QCursor::setPos(view().viewport()->mapToGlobal(rest));
        QMouseEvent move(QEvent::MouseMove, rest, view().viewport()->mapToGlobal(rest), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view().viewport(), &move);
        ASSERT_TRUE(QTest::qWaitFor([box] { return box->isVisible(); }, kLimitMs)) << "no hint";
        way.go(rest);
        EXPECT_TRUE(QTest::qWaitFor([box] { return !box->isVisible(); }, kLimitMs))
            << "the hint stays: " << box->text().toStdString();
        if (view().Sheet() != form->MainSheet())
            form->Action(QStringLiteral("Makrofensterschliessen1"))->trigger();
    }
}

// The panel's hint of the element the pointer rests on, and the element goes: its component deleted in the
// main window, a label deleted with the panel menu's "Löschen", or a new project. The panel's box goes with it.
TEST_F(HintBoxes, ThePanelsHintGoesWithItsElement)
{
    THintBox* box = panel->HintBox();
    ASSERT_NE(box, nullptr);
    TDesign* design = panel->RootDesign();
    struct Way {
        const char* name;
        bool label; // the hint is a label's, else a meter's
        std::function<void(TFP_Element&)> go;
    };
    const Way ways[] = {
        {"its component deleted with Entf", false,
         [&](TFP_Element& element) {
             ASSERT_NE(element.OwnerComponent, nullptr);
             SelectOnly(*form->MainSheet(), element.OwnerComponent);
             key(Qt::Key_Delete);
         }},
        {"the panel menu's Löschen", true,
         [&](TFP_Element& element) {
             design->DeselectElement(-1);
             design->SelectElement(design->IndexOfElement(&element));
             TDesignMenu* menu = DesignContextMenu(*design);
             ASSERT_NE(menu, nullptr);
             menu->popup(element.mapToGlobal(element.rect().center()));
             ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kLimitMs));
             ChooseEntry(QStringLiteral("Löschen"));
         }},
        {"Neu", false,
         [&](TFP_Element&) {
             messages.answer(IDNO);
             form->DateiNeuBtnClick();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TFP_Element* element = nullptr;
        if (way.label) {
            element = design->AddElement("TBeschriftung");
            ASSERT_NE(element, nullptr);
            element->ElementName = "Schild";
        } else {
            auto* meter = addToSheet("TBTZeiger", QPoint(1000, 1000));
            ASSERT_NE(meter, nullptr);
            element = ElementOf(*meter);
        }
        ASSERT_NE(element, nullptr);
        element->move(40, 60);
        element->show();
        ASSERT_NO_FATAL_FAILURE(restOnPanel(element, QPoint(element->width() / 2, element->height() / 2)));
        ASSERT_TRUE(QTest::qWaitFor([box] { return box->isVisible(); }, kLimitMs)) << "no hint";
        way.go(*element);
        EXPECT_TRUE(QTest::qWaitFor([box] { return !box->isVisible(); }, kLimitMs))
            << "the hint stays: " << box->HintText().toStdString();
    }
}

} // namespace
