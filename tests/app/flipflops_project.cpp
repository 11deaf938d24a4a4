#include "app/flipflops_project.h"

#include "app/panel_project.h"

#include "components/logic/bt_arith.h"
#include "components/sequential/clocks.h"
#include "components/sequential/timers.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "shell/main_window.h"

namespace mx::test {

namespace {

// Columns of components; the gaps between them carry the vertical channels.
constexpr int kCol0 = 0, kCol1 = 500, kCol2 = 1000, kCol3 = 1600, kCol4 = 2200;

} // namespace

std::vector<ExpectedLink> BuildFlipFlopsCircuit(TPlatine& sheet, int language)
{
    // The labels and prefixes of the example's language whatever language the caller runs in.
    ScopedLanguage scoped(language);
    SheetBuilder b(sheet);

    auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", kCol0, 0));
    clock->Interval = 1;
    TIOBauteil* powerOn = b.Place("TBTPowerOnReset", kCol0, 360);
    TIOBauteil* target = b.Place("TBTJumpTarget", kCol0, 1600);
    target->SetLabel(kFlipFlopsJumpName);

    TIOBauteil* jk = b.Place("TBTJKFF", kCol1, 0);

    TIOBauteil* shift = b.Place("TBTSREG", kCol2, 320);
    TIOBauteil* counter = b.Place("TBTCNT4", kCol2, 640);
    auto* mono = dynamic_cast<TBTMonoFlop*>(b.Place("TBTMonoFlop", kCol2, 960));
    mono->Duration = 0.05L;
    auto* delay = dynamic_cast<TBTOnOffDelay*>(b.Place("TBTOnOffDelay", kCol2, 1160));
    delay->OnDelay = 1; // switch-on delay of one 50 ms tick, off at once
    delay->OffDelay = 0;
    TIOBauteil* ground = b.Place("TBTMasse", kCol2, 1320);

    TIOBauteil* adder = b.Place("TBTADD4", kCol3, 0);
    TIOBauteil* comparator = b.Place("TBTVGL4", kCol3, 480);
    auto* decoder = dynamic_cast<TBTAdressdekoder*>(b.Place("TBTAdressdekoder", kCol3, 1040));
    decoder->SetAddressCount(4);
    decoder->Low = 4;
    decoder->High = 7;
    b.Relayout(decoder);
    TIOBauteil* monoPoint = b.Place("TBTTestpunkt", kCol3, 1280);
    TIOBauteil* delayPoint = b.Place("TBTTestpunkt", kCol3, 1400);

    TIOBauteil* carryPoint = b.Place("TBTTestpunkt", kCol4, 180);
    TIOBauteil* greaterPoint = b.Place("TBTTestpunkt", kCol4, 600);
    TIOBauteil* jump = b.Place("TBTJump", kCol4, 1100);
    jump->SetLabel(kFlipFlopsJumpName);

    // Gap 0: the clock to the flip-flop's "|C1" and the "|CK" of the shift register and the counter (their
    // rows pass below the flip-flop); the power-on reset to the shift register's "/RST". The flip-flop's
    // other inputs stay open and read HIGH: J = K = 1 toggles.
    b.Net(clock, 0, {{jk, 2}, {shift, 0}, {counter, 0}}, 300);
    b.Straight(powerOn, 0, shift, 1);

    // Gap 1: the flip-flop's "Q" into the shift register's "DL" (it shifts towards Q3 while "L/R" is open),
    // the monoflop's falling-edge input and the delay.
    b.Net(jk, 1, {{shift, 3}, {mono, 0}, {delay, 0}}, 800);

    // Gap 2: counter bits to the adder's and comparator's "A" and the decoder's address, shift register bits
    // to "B"; ground to the adder's carry input. The channels are ordered so that where an output row is also
    // an input row of another net (shift register "Q0" and the carry input, counter bits and the comparator's
    // "B", the delay and the decoder's "A3") the output's wire ends first.
    b.Net(delay, 0, {{delayPoint, 0}}, 1220);
    b.Net(mono, 1, {{monoPoint, 0}}, 1240);
    for (int bit = 0; bit < 4; ++bit) {
        b.Net(counter, 4 - bit, {{adder, bit}, {comparator, bit}, {decoder, bit}}, 1260 + 20 * bit);
        b.Net(shift, 3 - bit, {{adder, 4 + bit}, {comparator, 4 + bit}}, 1340 + 20 * bit);
    }
    b.Net(ground, 0, {{adder, 8}}, 1420);

    // Gap 3 and the way back: the carry, "A>B", and "CS" into the jump; the target drives a LED.
    b.Straight(adder, 0, carryPoint, 0);
    b.Straight(comparator, TBTComparatorBase::kOutGreater, greaterPoint, 0);
    b.Straight(decoder, 0, jump, 0);
    b.Attach("TBTLed", kCol1, target, 0);
    // The flip-flop's "Q" and two bits of the sum on LEDs too.
    b.Attach("TBTLed", kCol2, jk, 1);
    b.Attach("TBTLed", 2700, adder, 1);
    b.Attach("TBTLed", 2700, adder, 3);

    sheet.SelectAll(false);
    return b.Links();
}

void WriteFlipFlopsProject(const QString& path, int language)
{
    ScopedLanguage scoped(language);
    PanelProject project(language);
    BuildFlipFlopsCircuit(project.Sheet(), language);
    std::vector<TIOBauteil*> leds;
    for (const auto& obj : project.Sheet().Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->ClassName() == "TBTLed")
            leds.push_back(c);
    // In object order: the decoder's "CS", the flip-flop's "Q", the sum's "S3" and "S1".
    const struct {
        const char* label;
        int x, width;
    } places[] = {{"CS (4..7)", 20, 80}, {"Q", 110, 36}, {"S3", 170, 36}, {"S1", 210, 36}};
    for (std::size_t i = 0; i < leds.size(); ++i) {
        project.Label(places[i].label, QRect(places[i].x, 24, places[i].width, 18));
        project.Show(leds[i], QRect(places[i].x, 48, 0, 0));
    }
    project.Save(path, QRect(80, 80, 300, 140));
}

} // namespace mx::test
