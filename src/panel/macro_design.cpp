#include "panel/macro_design.h"

#include <memory>

#include "core/macro.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "panel/design.h"

namespace mx {

namespace {

std::unique_ptr<TDesign> newDesign()
{
    return NewObject<TDesign>();
}

// Appends the design to the containing design and links it with the macro.
TDesign* attach(TMakro& macro, std::unique_ptr<TDesign> design, TDesign& containing, int activePanel)
{
    TDesign* d = design.release();
    containing.AdoptElement(d);
    d->SetFrontplattenNR(activePanel);
    macro.Design = d;
    macro.OuterDesign = &containing;
    d->SetElementDesignator(macro.DesignCaption());
    return d;
}

} // namespace

TDesign* DesignOf(const TMakro& macro)
{
    return dynamic_cast<TDesign*>(macro.Design);
}

TDesign* ReadMacroContents(TMakro& macro, TReader& reader, int version, const MacroDesignContext& context)
{
    if (!context.containing)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    RemoveMacroDesign(macro);
    std::unique_ptr<TDesign> design = newDesign();
    // The inner sheet's panel components bind their elements to the fresh design while it is read.
    macro.Design = design.get();
    macro.OuterDesign = context.containing;
    try {
        if (context.prepareSheet)
            context.prepareSheet(*macro.InnerSheet());
        macro.ReadInnerSheet(reader, version);
        const bool ended = reader.GetPosition() >= reader.Stream().size();
        if (!(context.panelBlockOptional && ended))
            design->ReadPanelStream(reader, version);
    } catch (...) {
        // The inner components let go of their elements (and nested macros of their designs) while the
        // fresh design still holds them.
        macro.ClearInnerSheet();
        macro.Design = nullptr;
        macro.OuterDesign = nullptr;
        throw;
    }
    if (context.dropDesign) {
        macro.Design = nullptr;
        macro.OuterDesign = nullptr;
        return nullptr;
    }
    const QRect bounds = design->GetElementsBounds();
    design->resize(bounds.right() + 1 + 12, bounds.bottom() + 1 + 12);
    design->RestackById();
    TDesign* d = attach(macro, std::move(design), *context.containing, context.activePanel);
    RefreshMacroDesignVisibility(*d);
    return d;
}

void ReadMacroDesign(TMakro& macro, TReader& reader, int version, const MacroDesignContext& context)
{
    if (!context.containing)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    TDesign& containing = *context.containing;
    const TMacroDesignHeader h = ReadMacroDesignHeader(reader, containing.ElementCount());
    TDesign* d = ReadMacroContents(macro, reader, version, context);
    macro.DesignHeader = h;
    if (!d)
        return;
    if (h.Form != TMacroDesignHeader::kFormLegacy) {
        d->ElementId = h.ElementNumber;
        containing.RestackById();
    }
    d->SetBisteTransparent(h.Transparent);
    if (reader.IsFileStream())
        d->SetFrontplattenNR(h.PanelNumber);
    d->setGeometry(h.Left, h.Top, h.Width, h.Height);
    d->RefreshTransparentElements();
}

void WriteMacroDesign(TMakro& macro, TWriter& writer)
{
    TDesign* d = DesignOf(macro);
    if (!d) {
        WriteMacroDesignHeader(writer, macro.DesignHeader);
        macro.WriteInnerSheet(writer);
        newDesign()->WritePanelStream(writer);
        return;
    }
    d->RenumberElements();
    // Its place even while it is selected, or shown on its own in the panel window: writing leaves the screen
    // alone, and the project stores the same whichever design the window shows.
    const QRect place = d->BoundsInOwner();
    TMacroDesignHeader h;
    h.ElementNumber = d->ElementId;
    h.Transparent = d->GetBisteTransparent();
    h.Left = place.x();
    h.Top = place.y();
    h.Width = place.width();
    h.Height = place.height();
    h.PanelNumber = d->FrontplattenNR();
    WriteMacroDesignHeader(writer, h);
    macro.WriteInnerSheet(writer);
    d->WritePanelStream(writer);
}

TDesign* AttachNewMacroDesign(TMakro& macro, TDesign& containing, int activePanel)
{
    RemoveMacroDesign(macro);
    TDesign* d = attach(macro, newDesign(), containing, activePanel);
    RefreshMacroDesignVisibility(*d);
    return d;
}

void RemoveMacroDesign(TMakro& macro)
{
    TDesign* d = DesignOf(macro);
    macro.Design = nullptr;
    macro.OuterDesign = nullptr;
    if (!d)
        return;
    if (d->OwnerDesign && d->OwnerDesign->IndexOfElement(d) >= 0)
        d->OwnerDesign->RemoveElement(d);
    else
        delete d;
}

void RefreshMacroDesignVisibility(TDesign& design)
{
    design.SetisVisible(!design.ContainsOnlyDesigns());
}

} // namespace mx
