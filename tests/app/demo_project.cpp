#include "app/demo_project.h"

#include "app/panel_project.h"
#include "components/sequential/clocks.h"
#include "core/component.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "instruments/yt_recorder.h"

namespace mx::test {

namespace {

TBTTaktgeber* Clock(SheetBuilder& b, int x, int y, int interval)
{
    auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", x, y));
    clock->Interval = interval;
    return clock;
}

// Panel components in the order LayoutDemoPanel finds them.
std::vector<TIOBauteil*> OfClass(TPlatine& sheet, const char* className)
{
    std::vector<TIOBauteil*> found;
    for (const auto& obj : sheet.Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->ClassName() == className)
            found.push_back(c);
    return found;
}

} // namespace

std::vector<ExpectedLink> BuildDemoCircuit(TPlatine& sheet, int language)
{
    // The labels and prefixes of the example's language whatever language the caller runs in.
    ScopedLanguage scoped(language);
    SheetBuilder b(sheet);

    // Inputs on the left: the fast clock (a level change every second 50 ms tick), the switch, the push
    // button and the power-on reset.
    TIOBauteil* clock = Clock(b, 0, 0, 2);
    TIOBauteil* sw = b.Place("TBTSchalter", 0, 200);
    TIOBauteil* button = b.Place("TBTTaster", 0, 400);
    TIOBauteil* powerOn = b.Place("TBTPowerOnReset", 0, 600);

    TIOBauteil* counter = b.Place("TBTCNT4", 500, 0);
    TIOBauteil* gate = b.Place("TBTAnd", 500, 300);

    // The clock to the counter's "|CK" and the gate's first input; the switch to its second. The counter's
    // other inputs stay open and read HIGH: it counts up.
    b.Net(clock, 0, {{counter, 0}, {gate, 0}}, 260);
    b.Net(sw, 0, {{gate, 1}}, 200);

    // "Q0" (the last output, at the top) .. "Q3" on LEDs in two staggered columns.
    for (int bit = 0; bit < 4; ++bit)
        b.Attach("TBTLed", bit % 2 == 0 ? 1000 : 1250, counter, 4 - bit);
    b.Attach("TBTLed", 1000, gate, 0);
    b.Attach("TBTLampe", 1000, button, 0);

    // The recorder: started by the falling edge of the power-on reset, drawing two slower clocks.
    TIOBauteil* recorder = b.Place("TBTGraf", 1600, 600);
    b.Straight(powerOn, 0, recorder, 0);
    TIOBauteil* slow = Clock(b, 1100, 680, 10);
    b.Straight(slow, 0, recorder, 2);
    TIOBauteil* slower = Clock(b, 900, 720, 16);
    b.Straight(slower, 0, recorder, 3);

    sheet.SelectAll(false);
    return b.Links();
}

void LayoutDemoPanel(PanelProject& project)
{
    TPlatine& sheet = project.Sheet();
    const std::vector<TIOBauteil*> leds = OfClass(sheet, "TBTLed");
    // Bits 3 .. 0 from left to right, then the blinking LED.
    for (int bit = 0; bit < 4; ++bit)
        project.Show(leds[std::size_t(bit)], QRect(128 - 36 * bit, 56, 24, 24));
    project.Label({"Zähler", "Counter", "Compteur"}, QRect(20, 32, 140, 18));
    project.Show(leds[4], QRect(200, 56, 24, 24));
    project.Label({"Blinker", "Flasher", "Clignotant"}, QRect(184, 32, 70, 18));
    project.Show(OfClass(sheet, "TBTLampe").front(), QRect(280, 48, 40, 40));
    project.Label({"Lampe", "Lamp", "Lampe"}, QRect(276, 32, 60, 18));

    project.Label({"Schalter", "Switch", "Interrupteur"}, QRect(20, 100, 80, 18));
    project.Show(OfClass(sheet, "TBTSchalter").front(), QRect(20, 120, 0, 0));
    project.Label({"Taster", "Push button", "Bouton-poussoir"}, QRect(184, 100, 120, 18));
    project.Show(OfClass(sheet, "TBTTaster").front(), QRect(184, 120, 0, 0));

    // Ten seconds of 0 .. 5 V at 100 ms a sample.
    auto* graf =
        static_cast<TFPGraf*>(project.Show(OfClass(sheet, "TBTGraf").front(), QRect(20, 200, 453, 220)));
    graf->TimebaseIndex = 6;
    graf->TimeWindow = 10;
    graf->yRangeLow = -1;
    graf->yRangeHigh = 6;
    graf->yRangeUnit = "V";
}

void WriteDemoProject(const QString& path, int language)
{
    ScopedLanguage scoped(language);
    PanelProject project(language);
    BuildDemoCircuit(project.Sheet(), language);
    LayoutDemoPanel(project);
    project.Save(path, QRect(80, 80, 500, 440));
}

} // namespace mx::test
