/*
 * Places components at fixed sheet coordinates, wires them through a SheetBuilder and saves the
 * result as a project with a front panel. WriteGatesProject lets BuildGatesCircuit fill the
 * project's sheet first, because it then finds the LEDs for the panel by walking the sheet's
 * objects. It drops the returned links, which serve callers that check the wiring.
 * AddStopAndByteWriter works on a sheet of the caller's and puts its parts at y 2000 and below,
 * clear of the gates.
 */
#include "app/gates_project.h"

#include <algorithm>

#include "app/panel_project.h"
#include "components/analog/analog_arith.h"
#include "components/analog/bt_formula.h"
#include "components/analog/signal_blocks.h"
#include "components/files/file_components.h"
#include "core/component.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "shell/main_window.h"

namespace mx::test {

std::vector<ExpectedLink> BuildGatesCircuit(TPlatine& sheet, int language)
{
    // The labels and prefixes of the example's language whatever language the caller runs in.
    ScopedLanguage scoped(language);
    SheetBuilder b(sheet);
    TIOBauteil* vcc = b.Place("TBTVcc", 0, 200);
    TIOBauteil* gnd = b.Place("TBTMasse", 0, 600);
    TIOBauteil* exor = b.Place("TBTExor", 400, 320);
    TIOBauteil* gate = b.Place("TBTAnd", 800, 320);
    TIOBauteil* inverter = b.Place("TBTInverter", 400, 1000);
    TIOBauteil* counter = b.Place("TBTCNT16", 1300, 320);
    // The gates' outputs on LEDs above them.
    TIOBauteil* exorLed = b.Place("TBTLed", 720, 0);
    TIOBauteil* gateLed = b.Place("TBTLed", 1220, 0);

    b.Net(vcc, 0, {{exor, 0}}, exor->Inputs[0]->Position.x() - 100);
    b.Net(gnd, 0, {{exor, 1}}, exor->Inputs[1]->Position.x() - 60);
    b.Net(exor, 0, {{gate, 0}, {exorLed, 0}}, gate->Inputs[0]->Position.x() - 100);
    // The AND's second input stays open and reads HIGH; its output enables counting ("/ENT").
    b.Net(gate, 0, {{counter, 3}, {gateLed, 0}}, counter->Inputs[3]->Position.x() - 100);

    // The inverter's output goes back to its input over the top, and on to the counter's clock underneath.
    const QPoint out = inverter->Outputs[0]->Position;
    const QPoint in = inverter->Inputs[0]->Position;
    const QPoint node(out.x() + 60, out.y());
    const int top = inverter->Y - 100;
    // From the output 60 to the right, up to 100 above the inverter, back to 60 left of the input
    // and down into it.
    b.Wire({out, node, QPoint(node.x(), top), QPoint(in.x() - 60, top), QPoint(in.x() - 60, in.y()), in});
    const QPoint clock = counter->Inputs[0]->Position;
    // Starts at the corner the feedback wire already has, so both wires share one net and the
    // clock sees the inverter's output.
    b.Wire({node, QPoint(node.x(), out.y() + 200), QPoint(clock.x() - 180, out.y() + 200),
            QPoint(clock.x() - 180, clock.y()), clock});
    // Wire gets bare points and no pins, so these two links are listed by hand; the builder's own
    // follow below.
    std::vector<ExpectedLink> links = {{inverter->Designator(), 0, inverter->Designator(), 0},
                                       {inverter->Designator(), 0, counter->Designator(), 0}};

    // "Q13", "Q11" and "Q9" on LEDs.
    for (int output : {3, 5, 7})
        b.Attach("TBTLed", 1700, counter, output);
    sheet.SelectAll(false);
    for (const ExpectedLink& l : b.Links())
        links.push_back(l);
    return links;
}

void AddStopAndByteWriter(TPlatine& sheet)
{
    ScopedLanguage german(0);
    SheetBuilder b(sheet);
    auto* count = dynamic_cast<TBTFormel*>(b.Place("TBTFormel", 200, 2000));
    count->Formula = "E0+1";
    auto* limit = dynamic_cast<TBTFest*>(b.Place("TBTFest", 200, 2400));
    limit->Value = 20;
    TIOBauteil* compare = b.Place("TBTAnalogVgl", 800, 2000);
    TIOBauteil* stop = b.Place("TBTStop", 1400, 2000);
    TIOBauteil* writer = b.Place("TBTFileWrite", 1400, 2400);
    const QPoint node = b.FeedBack(count);
    const QPoint in = compare->Inputs[0]->Position;
    // The smaller y comes first, so the riser is drawn downward whichever of the node and the
    // input lies higher.
    b.Wire({QPoint(node.x(), std::min(node.y(), in.y())), QPoint(node.x(), std::max(node.y(), in.y()))});
    b.Wire({QPoint(node.x(), in.y()), in});
    b.Net(limit, 0, {{compare, 1}}, 700);
    // The count on input 0 is compared with 20 on input 1: "less" holds for 1 to 19 and drops at
    // 20, and that falling edge stops the run.
    b.Net(compare, TBTAnalogVgl::kLess, {{stop, 0}, {writer, TBTFileWrite::kClk}}, 1300);
    sheet.SelectAll(false);
}

void WriteGatesProject(const QString& path, int language)
{
    ScopedLanguage scoped(language);
    PanelProject project(language);
    BuildGatesCircuit(project.Sheet(), language);
    project.Label("EXOR", QRect(20, 24, 40, 18));
    project.Label({"UND", "AND", "ET"}, QRect(64, 24, 40, 18));
    project.Label("Q13 Q11 Q9", QRect(120, 24, 120, 18));
    // The LEDs in object order: the EXOR's, the AND's, then the counter's bits.
    const int xs[] = {20, 64, 120, 156, 192};
    // Position and LED pair up by placement order alone: a LED placed earlier in BuildGatesCircuit
    // would shift the rest under the wrong labels. The limit of 5 keeps the index inside xs.
    std::size_t led = 0;
    for (const auto& obj : project.Sheet().Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->ClassName() == "TBTLed" && led < 5)
            project.Show(c, QRect(xs[led++], 48, 0, 0));
    project.Save(path, QRect(80, 80, 300, 140));
}

} // namespace mx::test
