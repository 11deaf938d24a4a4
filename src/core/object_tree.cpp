/*
 * Turns a sheet into the nodes of the object list by walking its objects and calling itself for
 * the inner sheet of each macro. Each call sorts the one vector it was handed, so every level of
 * the tree is ordered on its own. The nodes hold bare pointers to the sheet's objects and do not
 * keep them alive.
 */
#include "core/object_tree.h"

#include <algorithm>

#include "core/component.h"
#include "core/front_services.h"
#include "core/macro.h"
#include "core/sheet.h"
#include "platform/text.h"

namespace mx {

namespace {

QString labelled(const AnsiString& label, const AnsiString& designator)
{
    return AnsiToQ(label) + QStringLiteral(" (") + AnsiToQ(designator) + QLatin1Char(')');
}

// Alphabetical without regard to case; texts that differ only in case keep a fixed order.
bool before(const TObjectTreeNode& a, const TObjectTreeNode& b)
{
    // "adc" and "ADC" tie here, and the second comparison then puts "ADC" first; only identical
    // texts count as equal.
    const int c = a.Text.compare(b.Text, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.Text < b.Text;
}

} // namespace

void FillObjectTree(const TPlatine& sheet, std::vector<TObjectTreeNode>& nodes, const TClassInfo& cls,
                    bool running)
{
    const auto& objects = sheet.Objects();
    // The backward order shows in the result only between nodes with identical texts, which the
    // stable sort leaves as they were added.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        TBauteil* obj = it->get();
        // Macros are taken before the class test, so a macro of another class still becomes a
        // branch when something inside it matches.
        if (auto* macro = dynamic_cast<TMakro*>(obj)) {
            TObjectTreeNode branch{labelled(macro->Name, macro->Designator()), macro, nullptr, {}};
            if (const TPlatine* inner = macro->InnerSheet())
                FillObjectTree(*inner, branch.Children, cls, running);
            if (!branch.Children.empty())
                nodes.push_back(std::move(branch));
            continue;
        }
        auto* comp = dynamic_cast<TIOBauteil*>(obj);
        if (!comp || !obj->InheritsFrom(cls))
            continue;
        if (comp->HasPropertyPage && (!running || comp->AdjustableAtRunTime)) {
            const auto* pin = dynamic_cast<const TBTPin*>(comp);
            const QString text = pin ? QStringLiteral("Pin ") + labelled(pin->Name, comp->Designator())
                                     : labelled(comp->GetLabel(), comp->Designator());
            nodes.push_back(TObjectTreeNode{text, comp, nullptr, {}});
        }
        // Independent of the property page: one component can give two nodes, one or none.
        IFrontElement* element = comp->FrontElement;
        if (element && (!running || element->RunTimeAdjustable())) {
            const IFrontPanel* panel = FrontPanel();
            const QString tab = panel ? panel->PanelName(element->PanelNumber()) : QString();
            nodes.push_back(TObjectTreeNode{labelled(comp->GetLabel(), comp->Designator()) + QStringLiteral(" (") +
                                                tab + QStringLiteral("->") + AnsiToQ(element->ElementDesignator()) +
                                                QLatin1Char(')'),
                                            nullptr, element, {}});
        }
    }
    std::stable_sort(nodes.begin(), nodes.end(), before);
}

} // namespace mx
