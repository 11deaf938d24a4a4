// What a run leaves on the panel after Esc, element by element, as each one's own rules say: the table keeps
// its rows (an export after the stop writes them) and the slide projector its picture until the next run
// start; the RGB LED keeps its colour, the X/Y recorder its points and the counter display its count; a single
// LED goes off. The program as it starts, in German; the circuit driven by a panel switch the test clicks.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTest>

#include "app/editor_session.h"
#include "app/sheet_builder.h"
#include "components/analog/analog_arith.h"
#include "instruments/projector.h"
#include "instruments/table.h"
#include "instruments/xy_recorder.h"
#include "panel/digit_displays.h"
#include "panel/fp_element.h"
#include "panel/leds.h"
#include "panel/panel_binding.h"
#include "panel/switch_element.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

class KeptAfterStop : public GermanNewProjectSession {
protected:
    void SetUp() override
    {
        GermanNewProjectSession::SetUp();
        if (HasFatalFailure())
            return;
        // Slides in the program's data folder, named without a folder.
        ASSERT_TRUE(QDir().mkpath(program.dir.filePath("Data")));
        for (int i = 1; i <= 3; ++i) {
            QImage slide(40, 40, QImage::Format_RGB32);
            slide.fill(Qt::blue);
            ASSERT_TRUE(slide.save(program.dir.filePath(QStringLiteral("Data/slide%1.png").arg(i))));
        }
        // A constant 2.9 feeds the projector (picture 2), the RGB LED's red, the X/Y recorder and the table's
        // channel; the switch clocks the table's and the recorder's "|Add", the counter display's "|UP" and
        // lights the LED.
        TPlatine& sheet = *form->MainSheet();
        SheetBuilder b(sheet);
        auto put = [&](const char* className, int x, int y) {
            TIOBauteil* c = b.Place(className, x, y);
            sheet.OnObjectLoaded(c, kCurrentFileVersion);
            return c;
        };
        auto* value = dynamic_cast<TBTFest*>(put("TBTFest", 0, 0));
        ASSERT_NE(value, nullptr);
        value->Value = 2.9L;
        // One column of elements, each in its own rows, so that no wire passes another element.
        TIOBauteil* toggle = put("TBTSchalter", 0, 2400);
        projector = put("TBTProjektor", 1400, 0);
        rgb = put("TBTRGB_LED", 1400, 700);
        xy = put("TBTXY", 1400, 1400);
        table = put("TBTTabelle", 1400, 2100);
        counter = put("TBTCounter", 1400, 2800);
        led = put("TBTLed", 1400, 3500);
        b.Net(value, 0, {{projector, 0}, {rgb, 0}, {xy, 0}, {xy, 1}, {table, 0}}, 600);
        b.Net(toggle, 0, {{xy, 2}, {table, 1}, {counter, 0}, {led, 0}}, 800);
        auto* slides = dynamic_cast<TProjektor*>(ElementOf(*projector));
        ASSERT_NE(slides, nullptr);
        slides->Pictures = {"slide1.png", "slide2.png", "slide3.png"};
        button = dynamic_cast<TSchalter*>(ElementOf(*toggle));
        ASSERT_NE(button, nullptr);
        int place = 0;
        for (TIOBauteil* c : {projector, rgb, xy, table, counter, led}) {
            ASSERT_NE(ElementOf(*c), nullptr) << c->ClassName();
            ElementOf(*c)->move(80 + 90 * (place % 3), 10 + 180 * (place / 3));
            ++place;
        }
        button->move(10, 10);
        button->raise();
        ASSERT_TRUE(form->SaveProject(program.dir.filePath("Anzeigen.prj")));
    }

    template <class E> E* element(TIOBauteil* c) const { return dynamic_cast<E*>(ElementOf(*c)); }

    void startRun()
    {
        key(Qt::Key_F9);
        ASSERT_TRUE(RunActive());
    }
    void stopRun()
    {
        key(Qt::Key_Escape);
        ASSERT_FALSE(RunActive());
    }
    // The switch clicked on the panel, then a step.
    void click()
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        program.sim.Fire();
    }

    TSchalter* button = nullptr;
    TIOBauteil* projector = nullptr;
    TIOBauteil* rgb = nullptr;
    TIOBauteil* xy = nullptr;
    TIOBauteil* table = nullptr;
    TIOBauteil* counter = nullptr;
    TIOBauteil* led = nullptr;
};

} // namespace

// Three rows added in a run, the switch left on: after Esc each element shows what its rules keep, and the
// table's export writes the three rows; the next F9 clears the table and the picture, and the first step
// shows the picture again.
TEST_F(KeptAfterStop, EachElementKeepsWhatARunLeftUntilTheNextStart)
{
    startRun();
    program.sim.Fire();
    for (int i = 0; i < 3; ++i) {
        click(); // on
        click(); // off: a falling edge
    }
    click(); // on again
    ASSERT_TRUE(element<TPLED>(led)->Eingeschaltet());
    ASSERT_EQ(element<TTabelle>(table)->DataRows(), 3);
    ASSERT_EQ(element<TCounter>(counter)->CZaehlerstand(), 3);
    const std::vector<AnsiString> rows = element<TTabelle>(table)->BuildFileLines();
    stopRun();

    const struct {
        const char* what;
        std::function<bool()> holds;
    } kept[] = {
        {"the table's three rows", [this] { return element<TTabelle>(table)->DataRows() == 3; }},
        {"the projector's picture 2, shown",
         [this] {
             auto* p = element<TProjektor>(projector);
             return p->PictureIndex() == 2 && p->Slide->isVisibleTo(p);
         }},
        // 2.9 V of 5 V full red: 147.9, so 148.
        {"the RGB LED's red 148", [this] { return (element<TPLED>(rgb)->RGBFarbe() & 0xFF) == 148; }},
        {"the X/Y recorder's point",
         [this] {
             const std::vector<bool>& set = element<TFPXY>(xy)->Set;
             return std::count(set.begin(), set.end(), true) == 1;
         }},
        {"the counter display's 3", [this] { return element<TCounter>(counter)->CZaehlerstand() == 3; }},
        {"the LED off", [this] { return !element<TPLED>(led)->Eingeschaltet(); }},
    };
    for (const auto& k : kept)
        EXPECT_TRUE(k.holds()) << "after Esc: " << k.what;

    // "Exportieren" from the table's menu, the file chosen.
    const QString exported = program.dir.filePath("Tabelle.txt");
    const TTabelle::FileChooser previous = TTabelle::SetFileChooser([&](const QString&) { return exported; });
    QAction* action = nullptr;
    for (QAction* a : element<TTabelle>(table)->PopupMenu->actions())
        if (a->text() == "Exportieren")
            action = a;
    ASSERT_NE(action, nullptr);
    action->trigger();
    TTabelle::SetFileChooser(previous);
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    ASSERT_EQ(lines.size(), 4) << "the header and the three rows";
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(lines[r].chopped(lines[r].endsWith('\r') ? 1 : 0).toStdString(), rows[std::size_t(r)])
            << "line " << r;

    // The next run start clears the rows and takes the picture away; the first step shows it again.
    startRun();
    EXPECT_EQ(element<TTabelle>(table)->DataRows(), 0);
    EXPECT_EQ(element<TProjektor>(projector)->PictureIndex(), 0);
    program.sim.Fire();
    EXPECT_EQ(element<TProjektor>(projector)->PictureIndex(), 2);
    stopRun();
    EXPECT_EQ(element<TProjektor>(projector)->PictureIndex(), 2);
}
