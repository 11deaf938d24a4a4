#include "app/controller_project.h"

#include "components/control/converters.h"
#include "components/control/measure.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "shell/main_window.h"

namespace mx::test {

namespace {

// A D/A converter of two bits whose open inputs give its maximum.
TIOBauteil* PlaceConstant(SheetBuilder& b, int x, int y, Extended value)
{
    auto* dac = dynamic_cast<TBTDAC*>(b.Place("TBTDAC", x, y));
    dac->SetInputCount(2);
    dac->Range.Minimum = 0;
    dac->Range.Maximum = value;
    b.Relayout(dac);
    return dac;
}

} // namespace

std::vector<ExpectedLink> BuildControllerCircuit(TPlatine& sheet)
{
    ScopedLanguage german(0);
    SheetBuilder b(sheet);
    TIOBauteil* setPoint = PlaceConstant(b, 0, 0, kControllerSetPoint);
    TIOBauteil* gain = PlaceConstant(b, 0, 600, 1);
    TIOBauteil* pi = b.Place("TBT_PI_Regler", 400, 0);
    TIOBauteil* pt1 = b.Place("TBTPT1", 1000, 400);
    auto* mean = dynamic_cast<TBTMittelwert*>(b.Place("TBTMittelwert", 1600, 400));
    mean->SampleCount = 10;
    mean->SetSampleInterval(0.1L);

    b.Net(setPoint, 0, {{pi, 0}}, 260);
    b.Net(gain, 0, {{pi, 2}, {pi, 3}, {pt1, 1}, {pt1, 2}}, 320);
    b.Net(pi, 0, {{pt1, 0}}, 940);
    b.Net(pt1, 0, {{mean, 0}}, 1500);
    // Feedback under the circuit and back up to "X-"; wires that only cross do not connect.
    const int out = pt1->Outputs[0]->Position.y();
    const int xMinus = pi->Inputs[1]->Position.y();
    b.Route(pt1, 0, {{1460, out}, {1460, 1100}, {300, 1100}, {300, xMinus}}, pi, 1);
    sheet.SelectAll(false);
    return b.Links();
}

void WriteControllerProject(const QString& path)
{
    RegisterComponentClasses();
    TProject project;
    BuildControllerCircuit(*project.MainSheet());
    project.SaveProject(path);
}

} // namespace mx::test
