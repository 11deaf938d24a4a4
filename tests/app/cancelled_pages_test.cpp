// Values typed on a component's page and the page left without OK: every page that applies something after
// its dialog has closed, as the start-up shows it, opened with a click, each of its rows typed into with real
// keys and clicks, then left with a click on "Abbrechen", with Escape and with the title bar's close box. The
// component, what the project saves and what the page shows next time stay as they were; OK takes what was
// typed, German decimal commas included. The example "Controller.prj" the same way, as a user meets it.
// Every row that turns a typed text into a number: a number with more digits than the row shows, typed and
// taken with OK, stays as it is when the page is left with OK without an edit or cancelled, before and after
// the project is saved and opened again; "nan", "inf" and "-inf" are no decimal numbers. The sheet's text
// keeps its font height through a page left without an edit.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QTest>

#include "app/controller_project.h"
#include "app/editor_session.h"
#include "app/library_walk.h"
#include "app/page_rows.h"
#include "app/sheet_builder.h"
#include "components/analog/analog_arith.h"
#include "components/analog/bt_formula.h"
#include "components/analog/signal_blocks.h"
#include "components/control/controllers.h"
#include "components/control/converters.h"
#include "components/control/measure.h"
#include "components/control/transfer.h"
#include "core/numtext.h"
#include "core/text_label.h"
#include "panel/design.h"
#include "panel/panel_binding.h"
#include "panel/sizer.h"
#include "platform/text.h"
#include "shell/pin_port_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;
constexpr long double kTwoPi = 2 * 3.14159265358979323846264338327950288L;

enum class Leave { Abbrechen, Escape, CloseBox, Ok };

struct Way {
    Leave leave;
    const char* name;
};

const Way kCancelWays[] = {
    {Leave::Abbrechen, "a click on Abbrechen"},
    {Leave::Escape, "Escape"},
    {Leave::CloseBox, "the close box"},
};

// A page left without an edit: OK, and the ways without it.
const Way kUneditedWays[] = {
    {Leave::Ok, "OK without an edit"},
    {Leave::Abbrechen, "a click on Abbrechen"},
    {Leave::Escape, "Escape"},
    {Leave::CloseBox, "the close box"},
};

QString LineText(QWidget* w)
{
    auto* edit = qobject_cast<QLineEdit*>(w);
    return edit ? edit->text() : QString();
}

// What the page shows: each row's caption with the texts, selections and states of its controls.
std::vector<std::string> Shown(TDefault_Dlg& dlg)
{
    std::vector<std::string> shown;
    for (TPropEditor* editor : dlg.PropScrollbox->Editors()) {
        std::string row = editor->Prop().RowCaption + ":";
        for (QWidget* w : editor->Controls()) {
            if (auto* e = qobject_cast<QLineEdit*>(w))
                row += " " + e->text().toStdString();
            else if (auto* c = qobject_cast<QComboBox*>(w))
                row += " " + c->currentText().toStdString();
            else if (auto* s = qobject_cast<QSpinBox*>(w))
                row += " " + std::to_string(s->value());
            else if (auto* b = qobject_cast<QCheckBox*>(w))
                row += b->isChecked() ? " on" : " off";
        }
        shown.push_back(row);
    }
    return shown;
}

// Every row of the page changed the way a user does it: a number row gets "7" typed, a range "-2,5" and
// "2,5", a selection the next item by the arrow key, a spin row one step by the arrow key, a check box a
// click. The options' "Name" keeps its text (a designator of the user's is no number).
void TypeIntoEveryRow(TDefault_Dlg& dlg)
{
    for (TPropEditor* editor : dlg.PropScrollbox->Editors()) {
        const TProp& prop = editor->Prop();
        if (!prop.Shown || !prop.Enabled || prop.RowCaption == "Name")
            continue;
        dlg.PropScrollbox->ensureWidgetVisible(editor);
        const auto& controls = editor->Controls();
        switch (prop.Kind()) {
        case TPropKind::Edit:
            ASSERT_NO_FATAL_FAILURE(TypeInto(editor->MainControl(), QStringLiteral("7")));
            break;
        case TPropKind::Range:
            ASSERT_GE(controls.size(), 2u);
            ASSERT_NO_FATAL_FAILURE(TypeInto(controls[0], QStringLiteral("-2,5")));
            ASSERT_NO_FATAL_FAILURE(TypeInto(controls[1], QStringLiteral("2,5")));
            break;
        case TPropKind::Combo: {
            auto* combo = qobject_cast<QComboBox*>(editor->MainControl());
            ASSERT_NE(combo, nullptr);
            combo->setFocus(Qt::TabFocusReason);
            const int before = combo->currentIndex();
            QTest::keyClick(combo, Qt::Key_Down);
            ASSERT_EQ(combo->currentIndex(), before + 1) << prop.RowCaption;
            break;
        }
        case TPropKind::Spin: {
            auto* spin = qobject_cast<QSpinBox*>(editor->MainControl());
            ASSERT_NE(spin, nullptr);
            spin->setFocus(Qt::TabFocusReason);
            const int before = spin->value();
            QTest::keyClick(spin, before < spin->maximum() ? Qt::Key_Up : Qt::Key_Down);
            ASSERT_NE(spin->value(), before) << prop.RowCaption;
            break;
        }
        case TPropKind::Check: {
            auto* box = qobject_cast<QCheckBox*>(editor->MainControl());
            ASSERT_NE(box, nullptr);
            const bool before = box->isChecked();
            QTest::mouseClick(box, Qt::LeftButton);
            ASSERT_NE(box->isChecked(), before) << prop.RowCaption;
            break;
        }
        default:
            break;
        }
    }
}

// The page left in the way given; false when it is still open after the limit.
bool LeavePage(TDefault_Dlg& dlg, Leave leave)
{
    switch (leave) {
    case Leave::Abbrechen: QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton); break;
    case Leave::Ok: QTest::mouseClick(dlg.OKBtn, Qt::LeftButton); break;
    case Leave::Escape:
        QTest::keyClick(&KeysOf(dlg), Qt::Key_Escape);
        break;
    case Leave::CloseBox: {
        // What the window system sends when the title bar's close button is pressed.
        QCloseEvent close;
        QCoreApplication::sendEvent(dlg.windowHandle(), &close);
        break;
    }
    }
    return QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, kLimitMs);
}

// A component whose page applies after its dialog: its class, the values it is given before (more digits
// than the page shows, where it has numbers) and what OK with every row typed into leaves on it.
struct Page {
    const char* className;
    std::function<void(TIOBauteil&)> prepare;
    std::function<void(TIOBauteil&)> applied;
};

template <class T> T& As(TIOBauteil& c)
{
    return dynamic_cast<T&>(c);
}

void ExpectRate(const control::TSampleRate& rate, int index)
{
    EXPECT_EQ(rate.Index, index);
    EXPECT_EQ(rate.Ts, control::SampleRateSeconds(index));
}

// The filter rows typed into: on, fo = 7 Hz.
void ExpectFilter(const control::TFilter& filter)
{
    EXPECT_TRUE(filter.Enabled);
    EXPECT_NEAR(double(filter.Omega), double(7 * kTwoPi), 1e-12);
}

void ExpectLimits(const TControllerLimits& limits)
{
    EXPECT_EQ(limits.Lower, -2.5L);
    EXPECT_EQ(limits.Upper, 2.5L);
}

// A controller's numbers with more digits than the page shows.
template <class T> void PrepareController(TIOBauteil& c)
{
    As<T>(c).Limits.Lower = -1.0L / 3;
    As<T>(c).Limits.Upper = 2.0L / 3;
    As<T>(c).Rate.Select(4);
}

const Page kPages[] = {
    {"TBTADC",
     [](TIOBauteil& c) {
         As<TBTADC>(c).Range.Minimum = 1.0L / 3;
         As<TBTADC>(c).Range.Maximum = 20.0L / 3;
     },
     [](TIOBauteil& c) {
         EXPECT_EQ(As<TBTADC>(c).Range.Minimum, -2.5L);
         EXPECT_EQ(As<TBTADC>(c).Range.Maximum, 2.5L);
         EXPECT_EQ(c.OutputCount, 9);
     }},
    {"TBTDAC",
     [](TIOBauteil& c) { As<TBTDAC>(c).Range.Maximum = 10.0L / 3; },
     [](TIOBauteil& c) {
         EXPECT_EQ(As<TBTDAC>(c).Range.Minimum, -2.5L);
         EXPECT_EQ(As<TBTDAC>(c).Range.Maximum, 2.5L);
         EXPECT_EQ(c.InputCount, 9);
     }},
    {"TBT_PI_Regler",
     [](TIOBauteil& c) {
         PrepareController<TBT_PI_Regler>(c);
         As<TBT_PI_Regler>(c).Initial = 1.0L / 7;
     },
     [](TIOBauteil& c) {
         ExpectRate(As<TBT_PI_Regler>(c).Rate, 5);
         ExpectLimits(As<TBT_PI_Regler>(c).Limits);
         EXPECT_EQ(As<TBT_PI_Regler>(c).Initial, 7);
     }},
    {"TBT_PD_Regler", PrepareController<TBT_PD_Regler>,
     [](TIOBauteil& c) {
         ExpectRate(As<TBT_PD_Regler>(c).Rate, 5);
         ExpectLimits(As<TBT_PD_Regler>(c).Limits);
         ExpectFilter(As<TBT_PD_Regler>(c).Filter);
     }},
    {"TBT_PID_Regler",
     [](TIOBauteil& c) {
         PrepareController<TBT_PID_Regler>(c);
         As<TBT_PID_Regler>(c).Initial = -1.0L / 7;
         As<TBT_PID_Regler>(c).Filter.Omega = kTwoPi / 3;
     },
     [](TIOBauteil& c) {
         ExpectRate(As<TBT_PID_Regler>(c).Rate, 5);
         ExpectLimits(As<TBT_PID_Regler>(c).Limits);
         EXPECT_EQ(As<TBT_PID_Regler>(c).Initial, 7);
         ExpectFilter(As<TBT_PID_Regler>(c).Filter);
     }},
    {"TBTPT1", {}, [](TIOBauteil& c) { ExpectRate(As<TBTPT1>(c).Rate, 1); }},
    {"TBTPT2", {}, [](TIOBauteil& c) { ExpectRate(As<TBTPT2>(c).Rate, 1); }},
    {"TBTIntegrierer",
     // An index with another Ts, as a file may hold it: Cancel keeps both.
     [](TIOBauteil& c) {
         As<TBTIntegrierer>(c).Rate.Index = 3;
         As<TBTIntegrierer>(c).Rate.Ts = 1;
     },
     [](TIOBauteil& c) { ExpectRate(As<TBTIntegrierer>(c).Rate, 4); }},
    {"TBTDT1", [](TIOBauteil& c) { As<TBTDT1>(c).Filter.Omega = kTwoPi / 3; },
     [](TIOBauteil& c) {
         ExpectRate(As<TBTDT1>(c).Rate, 1);
         ExpectFilter(As<TBTDT1>(c).Filter);
     }},
    {"TBTDifferenzierer", {},
     [](TIOBauteil& c) {
         ExpectRate(As<TBTDifferenzierer>(c).Rate, 1);
         ExpectFilter(As<TBTDifferenzierer>(c).Filter);
     }},
    {"TBTMittelwert", {},
     [](TIOBauteil& c) {
         EXPECT_EQ(As<TBTMittelwert>(c).RateIndex, 1); // "0.2 s"
         EXPECT_EQ(As<TBTMittelwert>(c).TicksPerSample, 4);
         EXPECT_EQ(As<TBTMittelwert>(c).SampleCount, 3);
     }},
    {"TBTTrigger", [](TIOBauteil& c) { As<TBTTrigger>(c).Threshold = 1.0L / 3; },
     [](TIOBauteil& c) { EXPECT_EQ(As<TBTTrigger>(c).Threshold, 7); }},
    {"TBTGain", [](TIOBauteil& c) { As<TBTGain>(c).Factor = 4.0L / 3; },
     [](TIOBauteil& c) { EXPECT_EQ(As<TBTGain>(c).Factor, 7); }},
    {"TBTFest", [](TIOBauteil& c) { As<TBTFest>(c).Value = 1.0L / 3; },
     [](TIOBauteil& c) { EXPECT_EQ(As<TBTFest>(c).Value, 7); }},
    {"TBTFormel",
     // A formula in small letters, as another program wrote it: only OK writes it in capitals.
     [](TIOBauteil& c) { As<TBTFormel>(c).Formula = "x1*2,5"; },
     [](TIOBauteil& c) { EXPECT_EQ(As<TBTFormel>(c).Formula, "7"); }},
};

class CancelledPages : public GermanEditorSession {
protected:
    // `act` works the next page once it is up and leaves it; then `done` is set.
    static void WorkNextPage(std::function<void(TDefault_Dlg&)> act, bool& done)
    {
        WhenShown<TDefault_Dlg>([act = std::move(act), &done](TDefault_Dlg& dlg) {
            if (!QTest::qWaitForWindowActive(&dlg))
                ADD_FAILURE() << "the page did not become active";
            act(dlg);
            if (dlg.isVisible()) {
                ADD_FAILURE() << "the page is still open";
                dlg.reject();
            }
            done = true;
        });
    }
    // The component's page, opened with a double click on its body; `act` works it and leaves it.
    void onPage(TIOBauteil* c, const std::function<void(TDefault_Dlg&)>& act)
    {
        bool done = false;
        WorkNextPage(act, done);
        const QPoint body((c->Body.Left + c->Body.Right) / 2, (c->Body.Top + c->Body.Bottom) / 2);
        click(body);
        QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, dev(body));
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no page";
    }
    QByteArray saved()
    {
        const QString file = program.dir.filePath(QStringLiteral("Seiten.prj"));
        EXPECT_TRUE(form->SaveProject(file));
        return FileBytes(file);
    }

    ScopedNumberLocale numbers{QLocale(QLocale::German, QLocale::Germany)};
};

} // namespace

TEST_F(CancelledPages, EveryWayButOkLeavesTheComponentAndTheSavedProject)
{
    for (const Page& page : kPages) {
        SCOPED_TRACE(page.className);
        form->NewProject();
        auto* c = placeFromLibrary<TIOBauteil>(page.className, QPoint(1000, 1000));
        ASSERT_NE(c, nullptr);
        if (page.prepare)
            page.prepare(*c);
        const QByteArray before = saved();
        std::vector<std::string> shownFirst;
        for (const Way& way : kCancelWays) {
            SCOPED_TRACE(way.name);
            ASSERT_NO_FATAL_FAILURE(onPage(c, [&](TDefault_Dlg& dlg) {
                const std::vector<std::string> shown = Shown(dlg);
                if (shownFirst.empty())
                    shownFirst = shown;
                EXPECT_EQ(shown, shownFirst) << "the page shows other values than at first";
                TypeIntoEveryRow(dlg);
                EXPECT_NE(Shown(dlg), shownFirst) << "nothing was typed";
                EXPECT_TRUE(LeavePage(dlg, way.leave));
            }));
            const QByteArray now = saved();
            EXPECT_EQ(now.toHex().toStdString(), before.toHex().toStdString());
        }
        ASSERT_NO_FATAL_FAILURE(onPage(c, [&](TDefault_Dlg& dlg) {
            EXPECT_EQ(Shown(dlg), shownFirst);
            TypeIntoEveryRow(dlg);
            EXPECT_TRUE(LeavePage(dlg, Leave::Ok));
        }));
        page.applied(*c);
        EXPECT_NE(saved(), before) << "OK kept nothing";
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// The PI controller of the example: "2 ms", limits −2,5 and 2,5, "Init" 7, Escape, Ctrl+S: the file keeps
// its bytes and the page shows what it showed before. The same typed and confirmed with OK is saved.
TEST_F(CancelledPages, ControllerExampleKeepsItsBytesAfterEscape)
{
    const QString path = program.dir.filePath(QStringLiteral("Controller.prj"));
    WriteControllerProject(path);
    ASSERT_TRUE(form->OpenProject(path));
    auto* pi = FindFirst<TBT_PI_Regler>(*form->MainSheet());
    ASSERT_NE(pi, nullptr);
    key(Qt::Key_S, Qt::ControlModifier);
    const QByteArray before = FileBytes(path);
    ASSERT_FALSE(before.isEmpty());
    const Extended lower = pi->Limits.Lower, upper = pi->Limits.Upper, initial = pi->Initial;
    const int rate = pi->Rate.Index;

    const auto typeValues = [](TDefault_Dlg& dlg) {
        TPropEditor* rateRow = PageRow(dlg, "Abtastrate");
        TPropEditor* limits = PageRow(dlg, "Grenze [min/max]");
        TPropEditor* init = PageRow(dlg, "Init");
        ASSERT_TRUE(rateRow && limits && init);
        auto* combo = qobject_cast<QComboBox*>(rateRow->MainControl());
        ASSERT_NE(combo, nullptr);
        combo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(combo, Qt::Key_Home);
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentText(), QStringLiteral("2 ms"));
        ASSERT_NO_FATAL_FAILURE(TypeInto(limits->Controls()[0], QStringLiteral("-2,5")));
        ASSERT_NO_FATAL_FAILURE(TypeInto(limits->Controls()[1], QStringLiteral("2,5")));
        ASSERT_NO_FATAL_FAILURE(TypeInto(init->MainControl(), QStringLiteral("7")));
    };
    std::vector<std::string> shownFirst;
    ASSERT_NO_FATAL_FAILURE(onPage(pi, [&](TDefault_Dlg& dlg) {
        shownFirst = Shown(dlg);
        typeValues(dlg);
        EXPECT_TRUE(LeavePage(dlg, Leave::Escape));
    }));
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FileBytes(path).toHex().toStdString(), before.toHex().toStdString());
    EXPECT_EQ(pi->Limits.Lower, lower);
    EXPECT_EQ(pi->Limits.Upper, upper);
    EXPECT_EQ(pi->Initial, initial);
    EXPECT_EQ(pi->Rate.Index, rate);

    ASSERT_NO_FATAL_FAILURE(onPage(pi, [&](TDefault_Dlg& dlg) {
        EXPECT_EQ(Shown(dlg), shownFirst);
        if (TPropEditor* init = PageRow(dlg, "Init")) {
            EXPECT_EQ(LineText(init->MainControl()), AnsiToQ(ValueToStr(initial)));
        }
        typeValues(dlg);
        EXPECT_TRUE(LeavePage(dlg, Leave::Ok));
    }));
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(form->OpenProject(path));
    pi = FindFirst<TBT_PI_Regler>(*form->MainSheet());
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->Limits.Lower, -2.5L);
    EXPECT_EQ(pi->Limits.Upper, 2.5L);
    EXPECT_EQ(pi->Initial, 7);
    EXPECT_EQ(pi->Rate.Index, 2);
    EXPECT_EQ(pi->Rate.Ts, control::SampleRateSeconds(2));
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// ---- numbers with more digits than a row shows, and texts that are no number

namespace {

// How the user reaches a number row: the element's page (a double click on its frame while the panel is
// edited), the component's page (a double click on its body), or a pin's gain page (the device's page, its
// pins button, the first pin, "Konfigurieren").
enum class Reached { Element, Component, PinGain };

// A number row: its caption, which of the text boxes of the rows so captioned (a range row has two), and a
// number with more digits than the row shows, as long as the row lets the user type.
struct NumberField {
    const char* caption;
    std::size_t box;
    const char* digits;
};

struct NumberPage {
    const char* className;
    Reached reached;
    std::vector<NumberField> fields;
};

constexpr const char* kLow = "-0,123456789123";
constexpr const char* kHigh = "3,12345678912";
constexpr const char* kOne = "0,123456789123";

// Every row of the program that turns a typed text into a number.
const NumberPage kNumberPages[] = {
    {"TBTGraf", Reached::Element, {{"Bereich", 0, kLow}, {"Bereich", 1, kHigh}, {"Zeitfenster [s]", 0, "1,23456789"}}},
    {"TBTXY", Reached::Element, {{"Bereich", 0, kLow}, {"Bereich", 1, kHigh}, {"Bereich", 2, kLow}, {"Bereich", 3, kHigh}}},
    {"TBTZeiger", Reached::Element, {{"Bereich", 0, kLow}, {"Bereich", 1, kHigh}}},
    {"TBTLedBar", Reached::Element, {{"Bereich", 0, kLow}, {"Bereich", 1, kHigh}}},
    {"TBTLeuchtbalken", Reached::Element, {{"Bereich", 0, kLow}, {"Bereich", 1, kHigh}}},
    {"TBTLampe", Reached::Element, {{"Spannung [V]", 0, kHigh}}},
    {"TBTPoti", Reached::Element, {{"Bereich", 0, kLow}, {"Bereich", 1, kHigh}, {"Vorgabe", 0, kOne}}},
    {"TBTDPoti", Reached::Element, {{"Vorgabe", 0, "12,3456789123"}}},
    {"TBTNumEingabe", Reached::Element, {{"Vorgabe", 0, kOne}}},
    {"TBTMonoFlop", Reached::Component, {{"Dauer [s]", 0, kOne}}},
    {"TBTFest", Reached::Component, {{"Wert", 0, kHigh}}},
    {"TBTTrigger", Reached::Component, {{"Schwelle", 0, kHigh}}},
    {"TBTGain", Reached::Component, {{"Verstärkung", 0, kHigh}}},
    {"TBTOffset", Reached::Component, {{"Offset", 0, kLow}}},
    {"TBTADC", Reached::Component, {{"Bereich [min/max]", 0, kLow}, {"Bereich [min/max]", 1, kHigh}}},
    {"TBTDAC", Reached::Component, {{"Bereich [min/max]", 0, kLow}, {"Bereich [min/max]", 1, kHigh}}},
    {"TBT_PI_Regler", Reached::Component,
     {{"Grenze [min/max]", 0, kLow}, {"Grenze [min/max]", 1, kHigh}, {"Init", 0, kOne}}},
    {"TBT_PD_Regler", Reached::Component,
     {{"Grenze [min/max]", 0, kLow}, {"Grenze [min/max]", 1, kHigh}, {"Filter fo [Hz]", 0, kHigh}}},
    {"TBT_PID_Regler", Reached::Component,
     {{"Grenze [min/max]", 0, kLow}, {"Grenze [min/max]", 1, kHigh}, {"Init", 0, kOne}, {"Filter fo [Hz]", 0, kHigh}}},
    {"TBTDT1", Reached::Component, {{"Filter fo [Hz]", 0, kHigh}}},
    {"TBTDifferenzierer", Reached::Component, {{"Filter fo [Hz]", 0, kHigh}}},
    {"TOpenLayer_AD", Reached::PinGain,
     {{"Bereich [min/max]", 0, kLow}, {"Bereich [min/max]", 1, kHigh}, {"Verstärkung", 0, "1,23456789123"}}},
    {"TOpenLayer_DA", Reached::PinGain,
     {{"Bereich [min/max]", 0, kLow}, {"Bereich [min/max]", 1, kHigh}, {"Verstärkung", 0, "1,23456789123"}}},
};

// The text box of the field on the page.
QLineEdit* FieldBox(TDefault_Dlg& dlg, const NumberField& field)
{
    const AnsiString wanted = QToAnsi(QString::fromUtf8(field.caption));
    std::vector<QLineEdit*> boxes;
    for (TPropEditor* editor : dlg.PropScrollbox->Editors())
        if (editor->Prop().RowCaption == wanted)
            for (QWidget* w : editor->Controls())
                if (auto* box = qobject_cast<QLineEdit*>(w))
                    boxes.push_back(box);
    if (field.box >= boxes.size()) {
        PageRow(dlg, wanted); // names the page's rows
        ADD_FAILURE() << "no text box " << field.box << " in the row " << field.caption;
        return nullptr;
    }
    dlg.PropScrollbox->ensureWidgetVisible(boxes[field.box]);
    return boxes[field.box];
}

// What the page's number rows show, in the order of the fields.
std::vector<std::string> ShownNumbers(TDefault_Dlg& dlg, const NumberPage& page)
{
    std::vector<std::string> shown;
    for (const NumberField& f : page.fields)
        if (QLineEdit* box = FieldBox(dlg, f))
            shown.push_back(box->text().toStdString());
    return shown;
}

std::string PageName(const ::testing::TestParamInfo<std::size_t>& info)
{
    return kNumberPages[info.param].className;
}

class TypedNumbers : public CancelledPages, public ::testing::WithParamInterface<std::size_t> {
protected:
    // The pins dialog of a device's page and the fake makers' libraries, as the program's start-up has them.
    void beforeStart() override
    {
        InstallPinPortDialog(propertyDialog);
        InstallDrivers(program.dir.path());
    }
    void SetUp() override
    {
        CancelledPages::SetUp();
        if (HasFatalFailure())
            return;
        path = program.dir.filePath(QStringLiteral("Zahlen.prj"));
        ASSERT_NO_FATAL_FAILURE(placeNumberPage());
        ASSERT_TRUE(form->SaveProject(path));
    }

    const NumberPage& numberPage() const { return kNumberPages[GetParam()]; }

    // A new project with the kind placed from the library; its element on the shown panel.
    void placeNumberPage()
    {
        form->NewProject();
        // A device placed from the library shows its page at once.
        if (numberPage().reached == Reached::PinGain)
            AtNextModalDialog([](QWidget& dialog) {
                auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
                ASSERT_NE(page, nullptr) << dialog.metaObject()->className();
                EXPECT_TRUE(LeavePage(*page, Leave::Ok));
            });
        component = placeFromLibrary<TIOBauteil>(numberPage().className, QPoint(1000, 1000));
        ASSERT_NE(component, nullptr) << numberPage().className;
        ASSERT_NO_FATAL_FAILURE(showPanelIfElement());
    }
    void showPanelIfElement()
    {
        if (numberPage().reached == Reached::Element)
            ASSERT_NE(shownPanel(), nullptr);
    }
    // The project as the user saves it with Ctrl+S.
    QByteArray savedWithKeys()
    {
        key(Qt::Key_S, Qt::ControlModifier);
        return FileBytes(path);
    }
    void reopen()
    {
        // The component read back is at its place in the sheet's list.
        const auto& before = form->MainSheet()->Objects();
        const auto at = std::find_if(before.begin(), before.end(), [this](const auto& o) { return o.get() == component; });
        ASSERT_NE(at, before.end());
        const std::size_t index = std::size_t(at - before.begin());
        ASSERT_TRUE(form->OpenProject(path));
        const auto& after = form->MainSheet()->Objects();
        ASSERT_LT(index, after.size());
        component = dynamic_cast<TIOBauteil*>(after[index].get());
        ASSERT_NE(component, nullptr);
        ASSERT_NO_FATAL_FAILURE(showPanelIfElement());
    }

    // The page with the number rows opened as the user opens it; `act` works it and leaves it.
    void onNumberPage(const std::function<void(TDefault_Dlg&)>& act)
    {
        switch (numberPage().reached) {
        case Reached::Component:
            ASSERT_NO_FATAL_FAILURE(onPage(component, act));
            break;
        case Reached::Element:
            ASSERT_NO_FATAL_FAILURE(onElementPage(act));
            break;
        case Reached::PinGain:
            ASSERT_NO_FATAL_FAILURE(onPage(component, [&](TDefault_Dlg& device) {
                bool pinsDone = false;
                WhenShown<TPinPortDlg>([&](TPinPortDlg& pins) {
                    ASSERT_TRUE(QTest::qWaitForWindowActive(&pins));
                    QTableWidget* grid = pins.PinEdit->PinGrid;
                    const QModelIndex first = grid->model()->index(0, 0);
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
                    ASSERT_TRUE(pins.PinEdit->ConfigBtn->isEnabled()) << "the first pin has no page";
                    bool gainDone = false;
                    WorkNextPage(act, gainDone);
                    QTest::mouseClick(pins.PinEdit->ConfigBtn, Qt::LeftButton);
                    EXPECT_TRUE(QTest::qWaitFor([&gainDone] { return gainDone; }, kLimitMs)) << "no gain page";
                    QTest::mouseClick(pins.OKBtn, Qt::LeftButton);
                    pinsDone = true;
                });
                QTest::mouseClick(device.PinBtn, Qt::LeftButton);
                EXPECT_TRUE(QTest::qWaitFor([&pinsDone] { return pinsDone; }, kLimitMs)) << "no pins dialog";
                EXPECT_TRUE(LeavePage(device, Leave::Ok));
            }));
            break;
        }
    }
    void onElementPage(const std::function<void(TDefault_Dlg&)>& act)
    {
        TFP_Element* element = ElementOf(*component);
        ASSERT_NE(element, nullptr);
        TDesign* design = form->Frontplatte()->RootDesign();
        design->DeselectElement(-1);
        design->SelectElement(design->IndexOfElement(element));
        TSizer* frame = design->FrameOf(element);
        ASSERT_NE(frame, nullptr);
        frame->raise();
        bool done = false;
        WorkNextPage(act, done);
        QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no page";
        design->DeselectElement(-1);
    }

    // Each field typed into: its own digits, or `text` when one is given.
    void typeFields(TDefault_Dlg& dlg, const char* text = nullptr)
    {
        for (const NumberField& f : numberPage().fields)
            ASSERT_NO_FATAL_FAILURE(TypeInto(FieldBox(dlg, f), QString::fromUtf8(text ? text : f.digits)));
    }

    TIOBauteil* component = nullptr;
    QString path;
};

} // namespace

// Every digit typed and taken with OK stays: the page opened again and left with OK without an edit, and with
// Abbrechen, Escape or the close box after other numbers were typed, saves the same bytes; so again after the
// project was saved and opened again.
TEST_P(TypedNumbers, DigitsTakenWithOkStayThroughAPageLeftWithoutAnEdit)
{
    ASSERT_NO_FATAL_FAILURE(onNumberPage([&](TDefault_Dlg& dlg) {
        ASSERT_NO_FATAL_FAILURE(typeFields(dlg));
        EXPECT_TRUE(LeavePage(dlg, Leave::Ok));
    }));
    const QByteArray typed = savedWithKeys();
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "saved and opened again" : "as typed");
        if (reopened)
            ASSERT_NO_FATAL_FAILURE(reopen());
        // After reading, the panel window's place is the one it took then.
        const QByteArray before = reopened ? savedWithKeys() : typed;
        for (const Way& way : kUneditedWays) {
            SCOPED_TRACE(way.name);
            ASSERT_NO_FATAL_FAILURE(onNumberPage([&](TDefault_Dlg& dlg) {
                if (way.leave != Leave::Ok)
                    ASSERT_NO_FATAL_FAILURE(typeFields(dlg, "5"));
                EXPECT_TRUE(LeavePage(dlg, way.leave));
            }));
            EXPECT_EQ(savedWithKeys().toHex().toStdString(), before.toHex().toStdString());
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// "nan", "inf" and "-inf" are no decimal numbers: typed into a number row and taken with OK, they leave what a
// text that is no number leaves ("0" for a number row, as on the components' pages; the gain page's range 0..5
// and gain 1), and the page never shows not-a-number or infinity.
TEST_P(TypedNumbers, NanAndInfinityAreNoNumbers)
{
    const NumberPage& page = numberPage();
    const bool gain = page.reached == Reached::PinGain;
    const char* reference = gain ? "x" : "0";
    for (std::size_t i = 0; i < page.fields.size(); ++i) {
        const NumberField& field = page.fields[i];
        SCOPED_TRACE(std::string(field.caption) + " " + std::to_string(field.box));
        std::vector<std::string> expected;
        for (const char* text : {reference, "nan", "inf", "-inf"}) {
            SCOPED_TRACE(text);
            // Every row starts from its digits.
            ASSERT_NO_FATAL_FAILURE(onNumberPage([&](TDefault_Dlg& dlg) {
                ASSERT_NO_FATAL_FAILURE(typeFields(dlg));
                EXPECT_TRUE(LeavePage(dlg, Leave::Ok));
            }));
            ASSERT_NO_FATAL_FAILURE(onNumberPage([&](TDefault_Dlg& dlg) {
                ASSERT_NO_FATAL_FAILURE(TypeInto(FieldBox(dlg, field), QString::fromUtf8(text)));
                EXPECT_TRUE(LeavePage(dlg, Leave::Ok));
            }));
            std::vector<std::string> shown;
            ASSERT_NO_FATAL_FAILURE(onNumberPage([&](TDefault_Dlg& dlg) {
                shown = ShownNumbers(dlg, page);
                EXPECT_TRUE(LeavePage(dlg, Leave::Abbrechen));
            }));
            for (const std::string& s : shown) {
                const QString lower = QString::fromStdString(s).toLower();
                EXPECT_FALSE(lower.contains(QStringLiteral("nan")) || lower.contains(QStringLiteral("inf"))) << s;
            }
            if (text == reference) {
                expected = shown;
                if (gain)
                    EXPECT_EQ(expected, (std::vector<std::string>{"0", "5", "1"}));
            } else {
                EXPECT_EQ(shown, expected);
            }
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryNumberRow, TypedNumbers,
                         ::testing::Range(std::size_t(0), std::size(kNumberPages)), PageName);

// The sheet's text, placed with the text tool (its page opens at once: OK), keeps the height it was made with
// (-27, the em square of Arial 20 pt in pixels) when its page is opened again with a double click and left with
// OK without an edit, or with Abbrechen, Escape or the close box after a new size and text were typed.
TEST_F(CancelledPages, SheetTextKeepsItsFontHeightThroughAPageLeftWithoutAnEdit)
{
    const QString path = program.dir.filePath(QStringLiteral("Text.prj"));
    ASSERT_TRUE(form->SaveProject(path));
    form->SB_TextClick();
    const QPoint at(1000, 1000);
    bool placed = false;
    WhenShown<TDefault_Dlg>([&](TDefault_Dlg& dlg) {
        EXPECT_TRUE(LeavePage(dlg, Leave::Ok));
        placed = true;
    });
    click(at);
    ASSERT_TRUE(QTest::qWaitFor([&placed] { return placed; }, kLimitMs)) << "no page at placing";
    auto* text = FindFirst<TText>(*form->MainSheet());
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->LabelFont.Height, -27);
    key(Qt::Key_S, Qt::ControlModifier);
    const QByteArray before = FileBytes(path);
    for (const Way& way : kUneditedWays) {
        SCOPED_TRACE(way.name);
        const TRect bounds = text->GetBounds();
        const QPoint centre((bounds.Left + bounds.Right) / 2, (bounds.Top + bounds.Bottom) / 2);
        bool done = false;
        WorkNextPage(
            [&way](TDefault_Dlg& dlg) {
                if (way.leave != Leave::Ok)
                    if (TPropEditor* row = PageRow(dlg, "Text"))
                        TypeInto(row->MainControl(), QStringLiteral("Pumpe"));
                EXPECT_TRUE(LeavePage(dlg, way.leave));
            },
            done);
        click(centre);
        QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, dev(centre));
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no page";
        key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(FileBytes(path).toHex().toStdString(), before.toHex().toStdString());
        EXPECT_EQ(text->LabelFont.Height, -27);
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
