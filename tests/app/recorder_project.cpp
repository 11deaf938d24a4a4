/*
 * Builds a small counting circuit on the caller's sheet and returns its recorder. Components go
 * down first, because the wires are drawn from the pin positions those components then report. The
 * nets come last, and the selection is cleared at the end.
 */
#include "app/recorder_project.h"

#include <utility>
#include <vector>

#include "app/sheet_builder.h"
#include "components/analog/analog_arith.h"
#include "components/analog/bt_formula.h"
#include "components/analog/signal_blocks.h"
#include "components/files/recorder.h"

namespace mx::test {

TBTMesswertRecorder* BuildRecorderCircuit(TPlatine& sheet, int channels)
{
    SheetBuilder b(sheet);
    auto* formula = dynamic_cast<TBTFormel*>(b.Place("TBTFormel", 200, 0));
    formula->Formula = "E0+1";
    auto* limit = dynamic_cast<TBTFest*>(b.Place("TBTFest", 200, 400));
    limit->Value = 3;
    TIOBauteil* comparator = b.Place("TBTAnalogVgl", 800, 0);
    auto* recorder = dynamic_cast<TBTMesswertRecorder*>(b.Place("TBTMesswertRecorder", 1400, 800));
    recorder->ChannelCount = channels;
    // Inputs 0 to channels - 1 take the constant, input `channels` takes the comparator, and one
    // more stays open: 2 channels make 4 inputs, with number 3 unwired.
    recorder->SetInputCount(channels + 2);
    b.Relayout(recorder);
    TIOBauteil* stop = b.Place("TBTStop", 1400, 1300 + 200 * (channels - 1));

    const QPoint out = formula->Outputs[0]->Position;
    const QPoint in = formula->Inputs[0]->Position;
    const QPoint node(out.x() + 60, out.y());
    const int top = formula->Body.Top - 60;
    // Leads the output over the top of the body back to the formula's own input, so "E0+1" adds to
    // its last result.
    b.Wire({out, node, QPoint(node.x(), top), QPoint(in.x() - 60, top), QPoint(in.x() - 60, in.y()), in});
    const QPoint compareIn = comparator->Inputs[0]->Position;
    b.Wire({node, QPoint(node.x(), compareIn.y()), compareIn});
    std::vector<std::pair<TIOBauteil*, int>> fed = {{comparator, 1}};
    for (int i = 0; i < channels; ++i)
        fed.emplace_back(recorder, i);
    b.Net(limit, 0, fed, 700);
    b.Net(comparator, TBTAnalogVgl::kLess, {{recorder, channels}, {stop, 0}}, 1300);
    sheet.SelectAll(false);
    return recorder;
}

} // namespace mx::test
