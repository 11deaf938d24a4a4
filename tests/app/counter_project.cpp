#include "app/counter_project.h"

#include "app/panel_project.h"

#include "components/sequential/clocks.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "panel/bt_displays.h"
#include "shell/main_window.h"

namespace mx::test {

std::vector<ExpectedLink> BuildCounterCircuit(TPlatine& sheet, int language)
{
    // The labels and prefixes of the example's language whatever language the caller runs in.
    ScopedLanguage scoped(language);
    SheetBuilder b(sheet);
    auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", 0, 0));
    clock->Interval = 2; // a level change every second 50 ms tick
    TIOBauteil* counter = b.Place("TBTCNT4D", 400, 0);
    TIOBauteil* decoder = b.Place("TBTSeg7Decoder", 800, -20);

    // The clock to the counter's "|CK"; every other counter input stays open and reads HIGH (count up,
    // enabled, no reset).
    b.Net(clock, 0, {{counter, 0}}, 260);
    // "Q0" (the last output, at the top) .. "Q3" face "S0" .. "S3" on the same rows.
    for (int bit = 0; bit < 4; ++bit)
        b.Straight(counter, 4 - bit, decoder, bit);
    // Segment "a" (the decoder's last output, at the top) .. "g" face the digit's inputs "a" .. "g".
    TIOBauteil* digit = b.Attach("TBT7Segment", 1200, decoder, 6, 0);
    for (int segment = 1; segment < 7; ++segment)
        b.Straight(decoder, 6 - segment, digit, segment);
    sheet.SelectAll(false);
    return b.Links();
}

void WriteCounterProject(const QString& path, int language)
{
    ScopedLanguage scoped(language);
    PanelProject project(language);
    BuildCounterCircuit(project.Sheet(), language);
    project.Label({"Zählerstand", "Count", "Comptage"}, QRect(20, 24, 120, 18));
    project.Show(FindFirst<TBT7Segment>(project.Sheet()), QRect(20, 48, 0, 0));
    project.Save(path, QRect(80, 80, 300, 200));
}

} // namespace mx::test
