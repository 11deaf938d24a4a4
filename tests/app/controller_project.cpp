#include "app/controller_project.h"

#include "components/control/converters.h"
#include "components/control/measure.h"
#include "app/panel_project.h"
#include "core/project_file.h"
#include "instruments/bt_graf.h"
#include "instruments/yt_recorder.h"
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

std::vector<ExpectedLink> BuildControllerCircuit(TPlatine& sheet, int language)
{
    // The labels and prefixes of the example's language whatever language the caller runs in.
    ScopedLanguage scoped(language);
    SheetBuilder b(sheet);
    TIOBauteil* setPoint = PlaceConstant(b, 0, 0, kControllerSetPoint);
    TIOBauteil* gain = PlaceConstant(b, 0, 600, 1);
    TIOBauteil* pi = b.Place("TBT_PI_Regler", 400, 0);
    TIOBauteil* pt1 = b.Place("TBTPT1", 1000, 400);
    auto* mean = dynamic_cast<TBTMittelwert*>(b.Place("TBTMittelwert", 1600, 400));
    mean->SampleCount = 10;
    mean->SetSampleInterval(0.1L);
    // On the front panel: the lag's output drawn from the run's start (the power-on reset's falling edge
    // starts the recorder), and its mean in numbers.
    TIOBauteil* recorder = b.Place("TBTGraf", 2100, 700);
    TIOBauteil* powerOn = b.Place("TBTPowerOnReset", 1800, 700);

    b.Net(setPoint, 0, {{pi, 0}}, 260);
    b.Net(gain, 0, {{pi, 2}, {pi, 3}, {pt1, 1}, {pt1, 2}}, 320);
    b.Net(pi, 0, {{pt1, 0}}, 940);
    b.Net(pt1, 0, {{mean, 0}, {recorder, 2}}, 1500);
    b.Straight(powerOn, 0, recorder, 0);
    b.Attach("TBTNumDisplay", 2100, mean, 0);
    // Feedback under the circuit and back up to "X-"; wires that only cross do not connect.
    const int out = pt1->Outputs[0]->Position.y();
    const int xMinus = pi->Inputs[1]->Position.y();
    b.Route(pt1, 0, {{1460, out}, {1460, 1100}, {300, 1100}, {300, xMinus}}, pi, 1);
    sheet.SelectAll(false);
    return b.Links();
}

void WriteControllerProject(const QString& path, int language)
{
    ScopedLanguage scoped(language);
    PanelProject project(language);
    BuildControllerCircuit(project.Sheet(), language);
    TPlatine& sheet = project.Sheet();
    project.Label({"Istwert (Sollwert 3)", "Actual value (set point 3)", "Valeur réelle (consigne 3)"},
                  QRect(20, 32, 200, 18));
    // Ten seconds of 0 .. 4 at 100 ms a sample: the rise and the settling.
    auto* graf = static_cast<TFPGraf*>(project.Show(FindFirst<TBTGraf>(sheet), QRect(20, 52, 453, 220)));
    graf->TimebaseIndex = 6;
    graf->TimeWindow = 10;
    graf->yRangeLow = 0;
    graf->yRangeHigh = 4;
    graf->yRangeUnit = "";
    project.Label({"Mittelwert", "Mean value", "Valeur moyenne"}, QRect(20, 284, 120, 18));
    for (const auto& obj : sheet.Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->ClassName() == "TBTNumDisplay")
            project.Show(c, QRect(20, 304, 0, 0));
    project.Save(path, QRect(80, 80, 500, 400));
}

} // namespace mx::test
