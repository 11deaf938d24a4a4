#include "app/gates_project.h"

#include "app/panel_project.h"
#include "app/sheet_builder.h"

#include <vector>

#include "core/component.h"
#include "core/project_file.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "shell/main_window.h"

namespace mx::test {

namespace {

TIOBauteil* place(TPlatine& sheet, const char* className, int x, int y)
{
    std::unique_ptr<TPersistent> obj = CreateObjectByName(className);
    auto* component = dynamic_cast<TIOBauteil*>(obj.get());
    if (!component)
        throw std::runtime_error(std::string("not a component: ") + className);
    obj.release();
    component->X = x;
    component->Y = y;
    sheet.Add(std::unique_ptr<TBauteil>(component));
    component->DoLayout();
    sheet.RecreatePinStubs(component);
    return component;
}

void wire(TPlatine& sheet, const std::vector<QPoint>& points)
{
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (points[i] == points[i + 1])
            continue;
        TSegment* segment = sheet.AddSegment(points[i], points[i + 1]);
        sheet.NormalizeWires(segment);
    }
}

// From an output to an input: right to `midX`, vertically to the input's height, on to the input.
void connect(TPlatine& sheet, const TBauteilPin& out, const TBauteilPin& in, int midX)
{
    const QPoint a = out.Position;
    const QPoint b = in.Position;
    wire(sheet, {a, QPoint(midX, a.y()), QPoint(midX, b.y()), b});
}

} // namespace

void BuildGatesCircuit(TPlatine& sheet)
{
    TIOBauteil* vcc = place(sheet, "TBTVcc", 0, 0);
    TIOBauteil* gnd = place(sheet, "TBTMasse", 0, 400);
    TIOBauteil* exor = place(sheet, "TBTExor", 400, 120);
    TIOBauteil* gate = place(sheet, "TBTAnd", 800, 120);
    TIOBauteil* inverter = place(sheet, "TBTInverter", 400, 800);
    TIOBauteil* counter = place(sheet, "TBTCNT16", 1300, 120);
    TIOBauteil* stop = place(sheet, "TBTStop", 2000, 120);

    connect(sheet, *vcc->Outputs[0], *exor->Inputs[0], exor->Inputs[0]->Position.x() - 100);
    connect(sheet, *gnd->Outputs[0], *exor->Inputs[1], exor->Inputs[1]->Position.x() - 60);
    connect(sheet, *exor->Outputs[0], *gate->Inputs[0], gate->Inputs[0]->Position.x() - 100);
    // The AND's second input stays open and reads HIGH; its output enables counting ("/ENT").
    connect(sheet, *gate->Outputs[0], *counter->Inputs[3], counter->Inputs[3]->Position.x() - 100);

    // The inverter's output goes back to its input and on to the counter's clock.
    const QPoint out = inverter->Outputs[0]->Position;
    const QPoint in = inverter->Inputs[0]->Position;
    const QPoint node(out.x() + 60, out.y());
    const int top = inverter->Y - 100;
    wire(sheet,
         {out, node, QPoint(node.x(), top), QPoint(in.x() - 60, top), QPoint(in.x() - 60, in.y()), in});
    const QPoint clock = counter->Inputs[0]->Position;
    wire(sheet, {node, QPoint(node.x(), out.y() + 200), QPoint(clock.x() - 180, out.y() + 200),
                 QPoint(clock.x() - 180, clock.y()), clock});

    // The counter's top bit ("Q15", the first value output) ends the run on its falling edge.
    connect(sheet, *counter->Outputs[1], *stop->Inputs[0], stop->Inputs[0]->Position.x() - 100);
    // "Q13", "Q11" and "Q9" on LEDs.
    SheetBuilder b(sheet);
    for (int output : {3, 5, 7})
        b.Attach("TBTLed", 1700, counter, output);
    sheet.SelectAll(false);
}

void WriteGatesProject(const QString& path)
{
    PanelProject project;
    BuildGatesCircuit(project.Sheet());
    project.ShowInRow(20, 48, 36);
    project.Save(path, QRect(80, 80, 300, 140));
}

} // namespace mx::test
