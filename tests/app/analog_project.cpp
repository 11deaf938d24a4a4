#include "app/analog_project.h"

#include "components/analog/analog_arith.h"
#include "components/analog/bt_formula.h"
#include "components/analog/correction.h"
#include "components/analog/signal_blocks.h"
#include "app/panel_project.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "shell/main_window.h"

namespace mx::test {

std::vector<ExpectedLink> BuildAnalogCircuit(TPlatine& sheet, int language)
{
    // The labels and prefixes of the example's language whatever language the caller runs in.
    ScopedLanguage scoped(language);
    SheetBuilder b(sheet);
    auto* formula = dynamic_cast<TBTFormel*>(b.Place("TBTFormel", 200, 0));
    formula->Formula = "E0+1";
    TIOBauteil* limiter = b.Place("TBTLimiter", 700, 0);
    auto* table = dynamic_cast<TBTKorrekturtabelle*>(b.Place("TBTKorrekturtabelle", 1200, 0));
    table->Points.Clear();
    table->Points.AddPoint(0, 0);
    table->Points.AddPoint(10, 100);
    TIOBauteil* comparator = b.Place("TBTAnalogVgl", 1700, 0);
    TIOBauteil* hold = b.Place("TBTSample", 2300, 300);
    auto* limit = dynamic_cast<TBTFest*>(b.Place("TBTFest", 400, 400));
    limit->Value = 10;
    auto* full = dynamic_cast<TBTFest*>(b.Place("TBTFest", 1300, 400));
    full->Value = 100;
    // On the front panel while the run goes on: the table's output and the held value.
    TIOBauteil* scaled = b.Place("TBTNumDisplay", 2300, 900);

    // The formula's output back to its own input over the top, and on to the limiter's "IN".
    const QPoint out = formula->Outputs[0]->Position;
    const QPoint in = formula->Inputs[0]->Position;
    const QPoint node(out.x() + 60, out.y());
    const int top = formula->Body.Top - 60;
    b.Wire({out, node, QPoint(node.x(), top), QPoint(in.x() - 60, top), QPoint(in.x() - 60, in.y()), in});
    const QPoint limiterIn = limiter->Inputs[TBTLimiter::kIn]->Position;
    b.Wire({node, QPoint(node.x(), limiterIn.y()), limiterIn});
    std::vector<ExpectedLink> links = {{formula->Designator(), 0, formula->Designator(), 0},
                                       {formula->Designator(), 0, limiter->Designator(), TBTLimiter::kIn}};

    // "EN" and "LiL" stay open: enabled, lower limit 0.
    b.Net(limit, 0, {{limiter, TBTLimiter::kLimitHigh}}, 650);
    b.Net(limiter, TBTLimiter::kOut, {{table, 0}}, 1100);
    b.Net(table, 0, {{comparator, 0}, {hold, 0}, {scaled, 0}}, 1600);
    b.Net(full, 0, {{comparator, 1}}, 1650);
    b.Net(comparator, TBTAnalogVgl::kLess, {{hold, 1}}, 2150);
    b.Attach("TBTNumDisplay", 2800, hold, 0);
    sheet.SelectAll(false);
    for (const ExpectedLink& l : b.Links())
        links.push_back(l);
    return links;
}

void WriteAnalogProject(const QString& path, int language)
{
    ScopedLanguage scoped(language);
    PanelProject project(language);
    BuildAnalogCircuit(project.Sheet(), language);
    // The displays in object order: the table's output, then the held value.
    std::vector<TIOBauteil*> displays;
    for (const auto& obj : project.Sheet().Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->ClassName() == "TBTNumDisplay")
            displays.push_back(c);
    project.Label({"Tabelle (Zählerstand × 10)", "Table (count × 10)", "Table (comptage × 10)"},
                  QRect(20, 40, 200, 18));
    project.Show(displays.at(0), QRect(20, 60, 0, 0));
    project.Label({"Gehalten (Schritt davor)", "Held (step before)", "Maintenu (pas précédent)"},
                  QRect(20, 120, 200, 18));
    project.Show(displays.at(1), QRect(20, 140, 0, 0));
    project.Save(path, QRect(80, 80, 300, 240));
}

} // namespace mx::test
