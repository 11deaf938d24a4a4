// Panel elements in the program as it starts, on the default, a dark and a light panel colour chosen on the
// panel's page: every caption, label, icon, list entry and typed text of the controls an element holds stands
// out from what lies behind it at least 3:1 (measured on the rendered element), whether the element was
// placed before the panel took its colour or after, with the instruments' windows docked in their elements
// and taken out as windows of their own; so do the icons and buttons of the panel window's own strips, on
// black too. The clocks, the counter and the displays show their whole text at the size they are placed with,
// in each language, and the logic analyser's page is captioned with its name.

#include <gtest/gtest.h>

#include <set>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "core/colors.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "instruments/analyser.h"
#include "instruments/bt_analyser.h"
#include "instruments/bt_scope.h"
#include "instruments/scope.h"
#include "panel/design.h"
#include "panel/digit_displays.h"
#include "panel/frontplatte.h"
#include "panel/input_fields.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/sizer.h"
#include "platform/clock.h"
#include "shell/main_window.h"
#include "support/modal_dialog.h"
#include "support/text_contrast.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr double kReadable = 3.0;
constexpr int kLimitMs = 30000;

struct PanelColourCase {
    const char* name;
    TColor colour;
};
// The panel's own colour ($D8E9EC), a dark navy (#1A1A40) and white.
const PanelColourCase kPanelColours[] = {{"Default", 0xD8E9EC}, {"Dark", 0x401A1A}, {"Light", 0xFFFFFF}};

// One component class for each element class a panel component makes.
std::vector<std::string> OneComponentPerElementKind()
{
    std::vector<std::string> names;
    std::set<std::string> kinds;
    for (const TClassInfo* info : RegisteredClasses()) {
        if (!info->factory || !info->InheritsFrom(TIOBauteil::StaticClassInfo()))
            continue;
        std::unique_ptr<TBauteil> made = CreateStoredObject(info->name);
        auto* component = dynamic_cast<TIOBauteil*>(made.get());
        if (component && !component->ElementClassName.empty() &&
            kinds.insert(component->ElementClassName).second)
            names.emplace_back(info->name);
    }
    return names;
}

// The pixels of `area` that stand out from the colour their row has at the area's left edge, where no text
// begins: the drawn text.
QRect InkIn(const QImage& image, const QRect& area)
{
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QColor background(image.pixel(area.left(), y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (ContrastRatio(QColor(image.pixel(x, y)), background) >= 1.5)
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

class ElementColours : public GermanEditorSession {
protected:
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        panel = shownPanel(QRect(40, 40, 800, 600));
        ASSERT_NE(panel, nullptr);
    }

    // The element the component placed from the library makes on the panel.
    TFP_Element* place(const std::string& className)
    {
        auto* component = placeFromLibrary<TIOBauteil>(className.c_str(), QPoint(1000, 1000));
        EXPECT_NE(component, nullptr) << className;
        TFP_Element* element = component ? ElementOf(*component) : nullptr;
        EXPECT_NE(element, nullptr) << className;
        return element;
    }

    // The colour chosen on the panel's page ("Eigenschaften" of the panel menu): the colour row's button, the
    // colour in the colour dialog, its OK, then the page's OK.
    void choosePanelColour(TColor colour)
    {
        bool done = false;
        AtNextModalDialog([&](QWidget&) {
            TPropEditor* row = PageRow(propertyDialog, TranslateU("Farbe"));
            if (row) {
                propertyDialog.PropScrollbox->ensureWidgetVisible(row);
                AtNextModalDialog([&](QWidget& dialog) {
                    auto* colours = qobject_cast<QColorDialog*>(&dialog);
                    ASSERT_NE(colours, nullptr);
                    colours->setCurrentColor(WinColor(colour));
                    auto* buttons = colours->findChild<QDialogButtonBox*>();
                    ASSERT_NE(buttons, nullptr);
                    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
                });
                QTest::mouseClick(row->ChangeBtn, Qt::LeftButton);
            }
            QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
            done = true;
        });
        form->Action(QStringLiteral("Eigenschaften1"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no panel page";
        ASSERT_EQ(Panel().PanelColour, colour);
    }

    // The element's page opened with a double click on it while the panel is edited; `act` works in it.
    void openPage(TFP_Element* element, const std::function<void()>& act)
    {
        TDesign* design = panel->RootDesign();
        design->SelectElement(design->IndexOfElement(element));
        TSizer* frame = design->FrameOf(element);
        ASSERT_NE(frame, nullptr);
        frame->raise(); // above the elements placed after it at the same place
        bool done = false;
        AtNextModalDialog([&](QWidget&) {
            act();
            done = true;
        });
        QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no page";
        design->DeselectByElement(element);
    }

    // Entries typed into a selection list's page, one a line, then OK.
    void typeEntries(TFP_Element* list, const QStringList& entries)
    {
        openPage(list, [&] {
            QPlainTextEdit* lines = nullptr;
            for (TPropEditor* editor : propertyDialog.PropScrollbox->Editors())
                if (editor->Prop().Kind() == TPropKind::Memo)
                    lines = editor->findChild<QPlainTextEdit*>();
            if (lines) {
                QTest::mouseClick(lines->viewport(), Qt::LeftButton);
                for (const QString& entry : entries) {
                    QTest::keyClicks(lines, entry);
                    QTest::keyClick(lines, Qt::Key_Return);
                }
            }
            EXPECT_NE(lines, nullptr) << "no entry lines";
            QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
        });
    }

    // Every text of what `shown` shows stands out; the number of texts looked at.
    std::size_t expectReadable(QWidget& shown, const std::string& what)
    {
        const std::vector<TextContrast> texts = TextContrasts(shown);
        for (const TextContrast& t : texts)
            EXPECT_GE(t.ratio, kReadable) << what << ": " << t.what;
        return texts.size();
    }

    TFrontplatte* panel = nullptr;
};

class ElementColoursOnPanel : public ElementColours, public ::testing::WithParamInterface<PanelColourCase> {};

} // namespace

// Every kind of element, placed on the panel's own colour, then the panel's colour chosen and every kind
// placed once more: the texts of both stand out, whatever colour the elements took at their placing.
TEST_P(ElementColoursOnPanel, EveryElementsTextsStandOutFromWhatIsBehindThem)
{
    const std::vector<std::string> components = OneComponentPerElementKind();
    ASSERT_GT(components.size(), 30u);
    struct Placed {
        TFP_Element* element;
        std::string what;
    };
    std::vector<Placed> placed;
    const auto placeEveryKind = [&](const std::string& on) {
        for (const std::string& name : components)
            if (TFP_Element* element = place(name)) {
                placed.push_back({element, element->ClassName() + " placed on " + on});
                // Entries for the selection lists: those placed first show their preset entry once the
                // panel's page reset the panel.
                if (element->ClassName() == "TAuswahlliste")
                    typeEntries(element, {QStringLiteral("Pumpe"), QStringLiteral("Ventil")});
            }
    };
    placeEveryKind("the panel's own colour");
    ASSERT_NO_FATAL_FAILURE(choosePanelColour(GetParam().colour));
    placeEveryKind(GetParam().name);

    std::set<std::string> withTexts;
    for (const Placed& p : placed)
        if (expectReadable(*p.element, p.what) > 0)
            withTexts.insert(p.element->ClassName());
    // Among them every kind that shows a text once placed (the settings list shows the settings files there
    // are, the keyboard field what is typed in a run).
    for (const char* kind : {"TFP_Scope", "TFP_Analyser", "TFPGraf", "TFPXY", "THexInput", "TNumEingabe",
                             "TFP_Str_Edit", "TAuswahlliste", "TTabelle"})
        EXPECT_TRUE(withTexts.count(kind)) << kind << " shows no text";
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// During a run: what the user types into the keyboard field and the text and numeric inputs (before and after
// Return), the entry a selection list shows, and the oscilloscope and the logic analyser taken out of their
// elements with a double click on their tool strip, then put back the same way.
TEST_P(ElementColoursOnPanel, TypedTextAndInstrumentWindowsStandOutInARun)
{
    ASSERT_NO_FATAL_FAILURE(choosePanelColour(GetParam().colour));
    TFP_Element* keyboard = place("TBTTastatur");
    TFP_Element* text = place("TBTStrEdit");
    TFP_Element* number = place("TBTNumEingabe");
    TFP_Element* list = place("TBTAuswahlliste");
    ASSERT_NE(list, nullptr);
    list->move(20, 160);
    typeEntries(list, {QStringLiteral("Pumpe"), QStringLiteral("Ventil")});
    auto* scope = dynamic_cast<TBT_Scope*>(placeFromLibrary<TIOBauteil>("TBT_Scope", QPoint(1000, 1000)));
    auto* analyser =
        dynamic_cast<TBT_Analyser*>(placeFromLibrary<TIOBauteil>("TBT_Analyser", QPoint(1000, 1000)));
    ASSERT_TRUE(keyboard && text && number && scope && analyser);
    keyboard->move(20, 20);
    text->move(20, 80);
    number->move(20, 120);
    ElementOf(*scope)->move(200, 20);
    ElementOf(*analyser)->move(200, 240);
    key(Qt::Key_F9);
    ASSERT_TRUE(QTest::qWaitFor([] { return RunActive(); }, kLimitMs));

    const auto typeInto = [](QWidget* field, const QString& typed) {
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTest::keyClicks(field, typed);
    };
    auto* memo = keyboard->findChild<QPlainTextEdit*>();
    auto* textEdit = text->findChild<QLineEdit*>();
    auto* numberEdit = number->findChild<QLineEdit*>();
    ASSERT_TRUE(memo && textEdit && numberEdit);
    typeInto(memo->viewport(), QStringLiteral("Abc 12"));
    typeInto(textEdit, QStringLiteral("Ventil"));
    typeInto(numberEdit, QStringLiteral("12,5"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Abc 12"));
    EXPECT_EQ(expectReadable(*keyboard, "typed into the keyboard field"), 1u);
    EXPECT_GE(expectReadable(*text, "typed into the text input"), 2u); // the text and the RETURN button
    EXPECT_GE(expectReadable(*number, "typed into the numeric input"), 2u);
    EXPECT_EQ(expectReadable(*list, "the selection list's entry"), 1u);
    QTest::keyClick(numberEdit, Qt::Key_Return);
    auto* numeric = dynamic_cast<TNumEingabe*>(number);
    ASSERT_NE(numeric, nullptr);
    EXPECT_EQ(numeric->CurrentValue, 12.5);
    EXPECT_GE(expectReadable(*number, "accepted by the numeric input"), 2u);

    const struct {
        TIOBauteil* component;
        TInstrumentWindow* window;
        const char* name;
    } instruments[] = {{scope, scope->Window(), "oscilloscope"},
                       {analyser, analyser->Window(), "logic analyser"}};
    for (const auto& i : instruments) {
        ASSERT_NE(i.window, nullptr) << i.name;
        const std::string what = std::string(i.name) + " on " + GetParam().name;
        QWidget* strip = i.window->Panel2;
        EXPECT_GT(expectReadable(*ElementOf(*i.component), what + ", docked"), 5u);
        QTest::mouseDClick(strip, Qt::LeftButton, {}, QPoint(4, strip->height() - 4));
        ASSERT_TRUE(i.window->Floating()) << what;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(i.window)) << what;
        EXPECT_GT(expectReadable(*i.window, what + ", floating"), 5u);
        QTest::mouseDClick(strip, Qt::LeftButton, {}, QPoint(4, strip->height() - 4));
        EXPECT_TRUE(i.window->Docked()) << what;
    }
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs));
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// The logic analyser's page, opened with a double click on the placed analyser, is captioned with the
// analyser's name in the language it was placed in.
TEST_F(ElementColours, LogicAnalyserPageIsCaptionedWithItsName)
{
    const struct {
        int language;
        const char* caption;
    } cases[] = {{kGerman, "8-Kanal-Analyser"}, {kEnglish, "Logic analyser"}, {kFrench, "Analyseur logique"}};
    for (const auto& c : cases) {
        ScopedLanguage language(c.language);
        TFP_Element* analyser = place("TBT_Analyser");
        ASSERT_NE(analyser, nullptr);
        analyser->move(40, 40);
        QString caption;
        openPage(analyser, [&] {
            caption = propertyDialog.windowTitle();
            QTest::mouseClick(propertyDialog.CancelBtn, Qt::LeftButton);
        });
        EXPECT_EQ(caption.toStdString(), c.caption);
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// The weekly and daily timers, the alarm clock, the stopwatch, the counter and the displays that size their
// text to the element, as placed, at a time of day of wide digits: no text reaches the edge of the room
// inside the frame (a text cut there would), and the counter's digits stay inside their cells from top to
// bottom.
TEST_F(ElementColours, PaintedTextsAreWholeAtTheSizeTheyArePlacedWith)
{
    FakeClock clock;
    clock.now = QDateTime(QDate(2024, 8, 28), QTime(20, 58, 58));
    ScopedClock fixed(&clock);
    for (int language : {kGerman, kEnglish, kFrench}) {
        ScopedLanguage shownIn(language);
        for (const char* name :
             {"TBTWochenSchaltuhr", "TBTTagesSchaltuhr", "TBTSchaltUhr", "TBTStopUhr", "TBTCounter",
              "TBTNumDisplay", "TBTLEDDisplay", "TBTTextDisplay", "TBTHexDisplay"}) {
            const std::string what = std::string(name) + " in language " + std::to_string(language);
            TFP_Element* element = place(name);
            ASSERT_NE(element, nullptr) << what;
            const QImage shown = element->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int f = element->FrameWidth();
            if (auto* counter = dynamic_cast<TCounter*>(element)) {
                for (int k = 0; k < counter->CStellen(); ++k) {
                    // The cell without the separator line at its right.
                    const QRect cell(QPoint(f + counter->CellX(k), f),
                                     QPoint(f + counter->CellX(k + 1) - 2, element->height() - f - 1));
                    const QRect ink = InkIn(shown, cell);
                    ASSERT_FALSE(ink.isEmpty()) << what << " digit " << k;
                    EXPECT_GT(ink.top(), cell.top()) << what << " digit " << k;
                    EXPECT_LT(ink.bottom(), cell.bottom()) << what << " digit " << k;
                }
                continue;
            }
            const QRect inner = element->rect().adjusted(f, f, -f, -f);
            const QRect ink = InkIn(shown, inner);
            ASSERT_FALSE(ink.isEmpty()) << what;
            EXPECT_LT(ink.right(), inner.right()) << what;
            EXPECT_LT(ink.bottom(), inner.bottom()) << what;
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(PanelColours, ElementColoursOnPanel, ::testing::ValuesIn(kPanelColours),
                         [](const ::testing::TestParamInfo<PanelColourCase>& info) {
                             return info.param.name;
                         });

namespace {

class PanelStripsOnPanel : public ElementColours, public ::testing::WithParamInterface<PanelColourCase> {};

// The panel's own colour, black and white.
const PanelColourCase kStripColours[] = {{"Default", 0xD8E9EC}, {"Black", 0x000000}, {"White", 0xFFFFFF}};

} // namespace

// The panel window's own strips, whatever colour the panel's page gave the panel: every icon of the tool
// strip (those of the design and, with every button of the options on, all nine in a run) and every button of
// the status bar stand out from what lies behind them.
TEST_P(PanelStripsOnPanel, ToolStripIconsAndStatusBarButtonsStandOut)
{
    ASSERT_NO_FATAL_FAILURE(choosePanelColour(GetParam().colour));
    auto* strip = panel->findChild<QWidget*>(QStringLiteral("NewToolPanel"));
    auto* status = panel->findChild<QWidget*>(QStringLiteral("Statusbar"));
    ASSERT_TRUE(strip && status);
    const std::string on = std::string(" on ") + GetParam().name;
    EXPECT_GE(expectReadable(*strip, "tool strip while designing" + on), 6u);
    EXPECT_GE(expectReadable(*status, "status bar" + on), 5u);

    FrontOptions& o = panel->Options;
    o.OpenBtn = o.SaveBtn = o.HintBtn = o.DlgBtn = o.HelpBtn = o.HWBtn = o.PrintBtn = o.CopyBtn =
        o.InternalBtn = true;
    key(Qt::Key_F9);
    ASSERT_TRUE(QTest::qWaitFor([] { return RunActive(); }, kLimitMs));
    for (const char* name : {"OpenBtn", "SaveBtn", "PrintBtn", "CopyBtn", "InternalBtn", "HWBtn", "DlgBtn",
                             "HintBtn", "HelpBtn"})
        EXPECT_TRUE(panel->ButtonShown(name)) << name;
    EXPECT_GE(expectReadable(*strip, "tool strip in a run" + on), 9u);
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs));
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(PanelColours, PanelStripsOnPanel, ::testing::ValuesIn(kStripColours),
                         [](const ::testing::TestParamInfo<PanelColourCase>& info) {
                             return info.param.name;
                         });
