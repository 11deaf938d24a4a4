/*
 * Joins an in-memory project to a panel window through hooks, so that work on the circuit's sheets
 * reaches the panel's root design. The constructor makes the panel first, because the project's
 * file hooks and the sheet bindings both refer to it. After that a caller opens or fills the
 * circuit, places elements and labels, and saves; PanelNumbers reads the displayed values back
 * from a sheet alone.
 */
#include "app/panel_project.h"

#include "core/component.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "panel/decorations.h"
#include "panel/bt_displays.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/num_display.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "platform/text.h"
#include "shell/main_window.h"

namespace mx::test {

PanelProject::PanelProject(int language) : m_language(language)
{
    // The project's language whatever language the caller runs in, and the translation table as the program
    // builds it at its start: the file must depend on neither.
    ScopedLanguage scoped(language);
    if (!TranslationTableBuilt())
        BuildTranslationTable();
    RegisterComponentClasses();
    m_panel = std::make_unique<TFrontplatte>();
    m_panel->NewProject();
    m_project.Panel = m_panel->FileHooks();
    PanelSheetBinding binding;
    TFrontplatte* panel = m_panel.get();
    // The hooks hold a plain pointer to the panel. It stays valid for them because m_panel is
    // declared before m_project and so is destroyed after it.
    binding.designOf = [panel](TPlatine*) { return panel->RootDesign(); };
    binding.activePanel = [panel] { return panel->RootDesign()->AktiveFrontplatte(); };
    binding.elementsChanged = [panel] { panel->CheckeFrontplattenNummern(); };
    InstallPanelHooks(*m_project.MainSheet(), binding);
    // The main sheet exists already and got its hooks above; this gives sheets created later the
    // same binding.
    m_project.OnSheetCreated = [binding](TPlatine& sheet) { InstallPanelHooks(sheet, binding); };
}

PanelProject::~PanelProject()
{
    // The elements go before the components that point to them.
    m_panel->ClearElements();
}

TFP_Element* PanelProject::Show(TIOBauteil* component, const QRect& place)
{
    TFP_Element* element = ElementOf(*component);
    if (!element)
        element = BindFrontElement(*m_panel->RootDesign(), *component);
    if (!element)
        return nullptr;
    // Both sizes must be positive: 80 x 0 only moves the element.
    if (place.width() > 0 && place.height() > 0)
        element->setGeometry(place);
    else
        element->move(place.topLeft());
    return element;
}

void PanelProject::ShowInRow(int x, int y, int step)
{
    for (const auto& obj : Sheet().Objects()) {
        auto* component = dynamic_cast<TIOBauteil*>(obj.get());
        // Skipped objects take no step: with x = 10 and step = 50, a shown, a skipped and a shown
        // component give 10 and 60.
        if (!component || component->ElementClassName.empty() || ElementOf(*component))
            continue;
        Show(component, QRect(x, y, 0, 0));
        x += step;
    }
}

void PanelProject::Label(const char* text, const QRect& place)
{
    auto* label = static_cast<TBeschriftung*>(m_panel->RootDesign()->AddElement("TBeschriftung"));
    label->Text = QToAnsi(QString::fromUtf8(text));
    label->setGeometry(place);
}

void PanelProject::Save(const QString& path, const QRect& bounds)
{
    // Nothing of the machine that wrote the file: the companion program's path is the program-relative one.
    m_panel->WebServerPath = "MxWebServer\\MxWebServer10.exe";
    m_panel->SetBounds(bounds);
    m_project.SaveProject(path);
}

std::vector<double> PanelNumbers(const TPlatine& sheet)
{
    std::vector<double> numbers;
    // A display without a panel element adds no number, so positions in the result can differ from
    // positions among the displays.
    for (const auto& obj : sheet.Objects())
        if (auto* display = dynamic_cast<TBTNumDisplay*>(obj.get()); display && display->Display())
            numbers.push_back(display->Display()->NDValue());
    return numbers;
}

} // namespace mx::test
