#include "app/counter_project.h"

#include "app/panel_project.h"

#include "components/sequential/clocks.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "shell/main_window.h"

namespace mx::test {

std::vector<ExpectedLink> BuildCounterCircuit(TPlatine& sheet)
{
    // German labels and prefixes whatever language the caller runs in: the file must not depend on it.
    ScopedLanguage german(0);
    SheetBuilder b(sheet);
    auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", 0, 0));
    clock->Interval = 2; // a level change every second 50 ms tick
    TIOBauteil* counter = b.Place("TBTCNT4", 400, 0);
    TIOBauteil* decoder = b.Place("TBTSeg7Decoder", 800, -20);
    TIOBauteil* runCounter = b.Place("TBTCNTL", 400, 400);
    TIOBauteil* stop = b.Place("TBTStop", 800, 480);

    // The clock to both counters' "|CK"; every other counter input stays open and reads HIGH (count up,
    // enabled, no reset, no load).
    b.Net(clock, 0, {{counter, 0}, {runCounter, 0}}, 260);
    // "Q0" (the last output, at the top) .. "Q3" face "S0" .. "S3" on the same rows.
    for (int bit = 0; bit < 4; ++bit)
        b.Straight(counter, 4 - bit, decoder, bit);
    // The run counter's "Q1" falls at its fourth count.
    b.Straight(runCounter, 3, stop, 0);
    // The segments on LEDs too, in two staggered columns.
    for (int segment = 0; segment < 7; ++segment)
        b.Attach("TBTLed", segment % 2 == 0 ? 1200 : 1450, decoder, segment);
    sheet.SelectAll(false);
    return b.Links();
}

void WriteCounterProject(const QString& path)
{
    PanelProject project;
    BuildCounterCircuit(project.Sheet());
    project.ShowInRow(20, 48, 36);
    project.Save(path, QRect(80, 80, 300, 140));
}

} // namespace mx::test
