#include "core/sheet.h"

#include <algorithm>

#include "core/front_services.h"
#include "core/macro.h"
#include "core/pin_store.h"
#include "core/segment.h"
#include "core/stream.h"

namespace mx {

HardwareClassHooks& HardwareHooks()
{
    static HardwareClassHooks hooks;
    return hooks;
}

TPlatine::TPlatine() { SheetPath = "MAIN"; }

TPlatine::~TPlatine()
{
    // The pin table refers to pins of this sheet and its macro sheets: give it up while they exist.
    ReleasePinStore();
    // Components first would leave stubs pointing at freed pins; free in reverse order of creation.
    while (!m_objects.empty())
        m_objects.pop_back();
}

int TPlatine::IndexOf(const TBauteil* obj) const
{
    for (int i = 0; i < int(m_objects.size()); ++i)
        if (m_objects[i].get() == obj)
            return i;
    return -1;
}

void TPlatine::installComponentHooks(TIOBauteil* c)
{
    // Pins are recreated when a count changes: the stubs follow and the wires at the old and new pin ends are
    // normalised. Nothing needs to happen before the change (a change to the same count changes nothing).
    c->OnChanging = nullptr;
    c->OnChanged = [this](TIOBauteil* comp) {
        RecreatePinStubs(comp);
        NormalizeWires();
    };
}

TBauteil* TPlatine::Add(std::unique_ptr<TBauteil> obj)
{
    TBauteil* raw = obj.get();
    if (auto* macro = dynamic_cast<TMakro*>(raw)) {
        macro->InnerSheet()->Parent = this;
        macro->InnerSheet()->OwnerMacro = macro;
    } else {
        raw->Sheet = this;
    }
    m_objects.push_back(std::move(obj));
    if (auto* comp = dynamic_cast<TIOBauteil*>(raw)) {
        CreatePinStubs(comp);
        // New stubs come selected (a read or pasted object is selected); here they follow their component.
        for (auto* list : {&comp->Inputs, &comp->Outputs})
            for (auto& pin : *list)
                if (pin->Segment)
                    static_cast<TBauteil*>(pin->Segment)->Selected = comp->Selected;
        numberAppended(comp);
        installComponentHooks(comp);
        if (dynamic_cast<TMakro*>(raw))
            UpdateSheetPath();
    }
    return raw;
}

std::unique_ptr<TBauteil> TPlatine::Take(TBauteil* obj)
{
    const int i = IndexOf(obj);
    if (i < 0)
        return nullptr;
    if (auto* comp = dynamic_cast<TIOBauteil*>(obj))
        RemovePinStubs(comp);
    const int j = IndexOf(obj); // stubs before it may have moved it
    std::unique_ptr<TBauteil> owned = std::move(m_objects[j]);
    m_objects.erase(m_objects.begin() + j);
    if (LastAddedSegment == obj)
        LastAddedSegment = nullptr;
    if (auto* comp = dynamic_cast<TIOBauteil*>(obj)) {
        comp->OnChanged = nullptr;
        comp->OnChanging = nullptr;
        RenumberClass(comp->ClassInfo());
    }
    return owned;
}

void TPlatine::Remove(TBauteil* obj)
{
    if (OnComponentDeleted)
        OnComponentDeleted(obj);
    auto owned = Take(obj);
}

void TPlatine::Clear()
{
    for (auto& obj : m_objects)
        if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get())) {
            comp->OnChanged = nullptr;
            comp->OnChanging = nullptr;
            for (auto* list : {&comp->Inputs, &comp->Outputs})
                for (auto& pin : *list)
                    pin->Segment = nullptr;
        }
    m_objects.clear();
    m_classCounts.clear();
    LastAddedSegment = nullptr;
}

void TPlatine::numberAppended(TIOBauteil* comp)
{
    // Appended last: its number is the count of its class; the others keep theirs.
    comp->SetNumber(++m_classCounts[&comp->ClassInfo()]);
    if (comp->FrontElement)
        comp->FrontElement->SetElementDesignator(comp->Designator());
}

void TPlatine::RenumberClass(const TClassInfo& cls)
{
    int n = 0;
    for (auto& obj : m_objects) {
        if (&obj->ClassInfo() != &cls)
            continue;
        auto* comp = static_cast<TIOBauteil*>(obj.get());
        comp->SetNumber(++n);
        if (comp->FrontElement)
            comp->FrontElement->SetElementDesignator(comp->Designator());
    }
    m_classCounts[&cls] = n;
}

void TPlatine::RenumberAll()
{
    std::vector<const TClassInfo*> seen;
    for (auto& obj : m_objects) {
        if (!dynamic_cast<TIOBauteil*>(obj.get()))
            continue;
        const TClassInfo* c = &obj->ClassInfo();
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) {
            seen.push_back(c);
            RenumberClass(*c);
        }
    }
}

void TPlatine::SelectAll(bool selected)
{
    for (auto& obj : m_objects)
        obj->SetSelected(selected);
}

std::vector<TBauteil*> TPlatine::Selection() const
{
    std::vector<TBauteil*> out;
    for (auto& obj : m_objects)
        if (obj->GetSelected())
            out.push_back(obj.get());
    return out;
}

void TPlatine::UpdateSheetPath()
{
    if (IsTop())
        SheetPath = "MAIN";
    else if (OwnerMacro)
        SheetPath = Parent->SheetPath + "_" + OwnerMacro->Designator();
    for (auto& obj : m_objects)
        if (auto* macro = dynamic_cast<TMakro*>(obj.get()))
            macro->InnerSheet()->UpdateSheetPath();
}

void TPlatine::CopySelection()
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter writer(buf, kFileBufferSize);
        WriteSheet(buf, writer, true);
    }
    m_clipboard = buf.data();
    if (OnChanged)
        OnChanged();
}

} // namespace mx
