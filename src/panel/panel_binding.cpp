#include "panel/panel_binding.h"

#include <map>
#include <optional>
#include <utility>

#include "core/component.h"
#include "core/macro.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/macro_design.h"
#include "panel/panel_classes.h"

namespace mx {

namespace {

std::map<std::string, ElementSetup>& setups()
{
    static std::map<std::string, ElementSetup> s;
    return s;
}

} // namespace

void RegisterPanelClasses()
{
    RegisterClass<TFP_Element>();
    RegisterClass<TDesign>();
    RegisterPanelElementClasses();
    RegisterPanelComponentClasses();
}

void RegisterElementSetup(const std::string& componentClassName, ElementSetup setup)
{
    setups()[componentClassName] = std::move(setup);
}

TFP_Element* ElementOf(const TIOBauteil& component)
{
    return dynamic_cast<TFP_Element*>(component.FrontElement);
}

TFP_Element* BindFrontElement(TDesign& design, TIOBauteil& component)
{
    if (component.ElementClassName.empty() || component.FrontElement)
        return nullptr;
    TFP_Element* el = design.AddElement(component.ElementClassName);
    el->ElementName = component.Designator();
    el->OwnerDesign = &design;
    component.SetFrontElement(el);
    el->OwnerComponent = &component;
    const auto it = setups().find(component.ClassName());
    if (it != setups().end() && it->second)
        it->second(component, *el);
    return el;
}

void ReadComponentElement(TDesign& design, TIOBauteil& component, TReader& reader, int version,
                          int rootActivePanel)
{
    TFP_Element* el = ElementOf(component);
    if (!el)
        el = BindFrontElement(design, component);
    if (!el) // a component without an element class cannot carry a record
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    TDesign* owner = el->OwnerDesign ? el->OwnerDesign : &design;
    owner->IncomingPanel = rootActivePanel;
    owner->ReadElementStream(el, reader, version);
}

void WriteComponentElement(TIOBauteil& component, TWriter& writer)
{
    TFP_Element* el = ElementOf(component);
    if (!el) {
        // The sheet wrote "has element" already; an empty record would shift everything after it.
        throw EStreamError(EStreamError::WriteError, kStreamWriteError);
    }
    if (el->OwnerDesign && el->OwnerDesign->IndexOfElement(el) >= 0) {
        el->OwnerDesign->WriteElementStream(el, writer);
        return;
    }
    // An element outside any design list still writes a complete record.
    writer.WriteInteger(std::int32_t(el->x()));
    writer.WriteInteger(std::int32_t(el->y()));
    el->SaveElementData(writer);
}

void UnbindElement(TFP_Element& element)
{
    if (element.OwnerComponent && element.OwnerComponent->FrontElement == &element)
        element.OwnerComponent->SetFrontElement(nullptr);
    element.OwnerComponent = nullptr;
}

namespace {

// Any prefix names the element's section alike going and coming back.
constexpr const char* kShownPrefix = "Shown";

// The element's record holds its presets, not what it shows after a run: what it shows goes with the note of
// a component leaving the project (of a macro: of those inside), for a paste that takes the note back.
void keepShownSettings(TIOBauteil& component)
{
    if (auto* macro = dynamic_cast<TMakro*>(&component)) {
        for (const auto& obj : macro->InnerSheet()->Objects())
            if (auto* inner = dynamic_cast<TIOBauteil*>(obj.get()))
                keepShownSettings(*inner);
        return;
    }
    if (TFP_Element* el = ElementOf(component); el && !component.ElementStateNote.Empty())
        component.ElementStateNote.Shown = el->SettingsLines(kShownPrefix);
}

} // namespace

void ShowKeptSettings(TIOBauteil& component)
{
    const std::optional<QStringList> shown = std::exchange(component.ElementStateNote.Shown, std::nullopt);
    TFP_Element* el = ElementOf(component);
    if (!el || !shown)
        return;
    el->LoadSettingsLines(*shown, kShownPrefix);
    // A value the element cannot show between runs (a set list lists its files at the run start) is no edit
    // of the user's: the file keeps the kept state, and the next run starts with it.
    std::optional<QStringList>& unedited = component.ElementStateNote.Unedited;
    if (!unedited)
        return;
    auto keyOf = [](const QString& line) { return line.left(line.indexOf(QLatin1Char('=')) + 1); };
    for (const QString& line : el->SettingsLines(kShownPrefix)) {
        if (shown->contains(line))
            continue;
        unedited->removeIf([&](const QString& noted) { return noted.startsWith(keyOf(line)); });
        unedited->append(line);
    }
}

void RemoveComponentElement(TIOBauteil& component)
{
    keepShownSettings(component);
    if (auto* macro = dynamic_cast<TMakro*>(&component))
        RemoveMacroDesign(*macro);
    TFP_Element* el = ElementOf(component);
    if (!el)
        return;
    UnbindElement(*el);
    component.SetFrontElement(nullptr);
    if (el->OwnerDesign && el->OwnerDesign->IndexOfElement(el) >= 0)
        el->OwnerDesign->RemoveElement(el);
    else
        delete el;
}

void MirrorElementSelection(TIOBauteil& component, bool selected)
{
    TFP_Element* el = ElementOf(component);
    if (auto* macro = dynamic_cast<TMakro*>(&component))
        el = DesignOf(*macro);
    if (!el || !el->OwnerDesign)
        return;
    TDesign& d = *el->OwnerDesign;
    const int i = d.IndexOfElement(el);
    if (selected) {
        d.SelectElement(i);
    } else if (i >= 0) {
        d.DeselectByElement(el);
    } else {
        d.DeselectElement(-1);
    }
}

namespace {

// A sheet read in library mode, and every macro sheet inside one, carries no element records and gets no
// elements: its components may go with a failed read, and nothing on the panel may then point at them.
bool inLibraryMode(const TPlatine* sheet)
{
    for (; sheet; sheet = sheet->Parent)
        if (sheet->NoElements)
            return true;
    return false;
}

} // namespace

void InstallPanelHooks(TPlatine& sheet, PanelSheetBinding binding)
{
    auto b = std::make_shared<PanelSheetBinding>(std::move(binding));
    TPlatine* s = &sheet;
    sheet.OnReadElement = [b, s](TIOBauteil* comp, TReader& reader, int version) {
        TDesign* design = b->designOf ? b->designOf(s) : nullptr;
        if (!design)
            throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
        ReadComponentElement(*design, *comp, reader, version, b->activePanel ? b->activePanel() : 0);
        if (b->elementsChanged)
            b->elementsChanged();
    };
    sheet.OnWriteElement = [](TIOBauteil* comp, TWriter& writer) { WriteComponentElement(*comp, writer); };
    sheet.OnReadMacro = [b, s](TMakro* macro, TReader& reader, int version) {
        MacroDesignContext context;
        context.containing = b->designOf ? b->designOf(s) : nullptr;
        context.activePanel = b->activePanel ? b->activePanel() : 0;
        context.prepareSheet = b->prepareMacroSheet;
        context.dropDesign = inLibraryMode(s);
        ReadMacroDesign(*macro, reader, version, context);
    };
    sheet.OnWriteMacro = [](TMakro* macro, TWriter& writer) { WriteMacroDesign(*macro, writer); };
    auto previousLoaded = sheet.OnObjectLoaded;
    sheet.OnObjectLoaded = [b, s, previousLoaded](TBauteil* obj, int version) {
        auto* comp = dynamic_cast<TIOBauteil*>(obj);
        if (comp && !comp->FrontElement && !comp->ElementClassName.empty() && !LibraryReading() &&
            !inLibraryMode(s)) {
            if (TDesign* design = b->designOf ? b->designOf(s) : nullptr) {
                BindFrontElement(*design, *comp);
                if (b->elementsChanged)
                    b->elementsChanged();
            }
        }
        if (previousLoaded)
            previousLoaded(obj, version);
    };
    auto previousDeleted = sheet.OnComponentDeleted;
    sheet.OnComponentDeleted = [previousDeleted](TBauteil* obj) {
        if (auto* comp = dynamic_cast<TIOBauteil*>(obj))
            RemoveComponentElement(*comp);
        if (previousDeleted)
            previousDeleted(obj);
    };
}

} // namespace mx
