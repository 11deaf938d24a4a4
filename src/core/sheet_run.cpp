// The run side of a sheet: run lists, net numbering across the macro hierarchy, driver binding, shorted
// outputs, the step, the tick and the end of a run.
#include <cmath>
#include <deque>
#include <unordered_map>

#include "core/macro.h"
#include "core/pin_store.h"
#include "core/run_links.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

std::uint64_t pointKey(QPoint p)
{
    return (std::uint64_t(std::uint32_t(p.x())) << 32) | std::uint32_t(p.y());
}

// Segments of one sheet by end point, built once per run preparation. Segments join only at exactly equal end
// points, so a net is the set of segments reachable through shared end points.
struct EndIndex {
    std::unordered_map<std::uint64_t, std::vector<TSegment*>> byEnd;
    explicit EndIndex(const std::vector<TSegment*>& segments)
    {
        byEnd.reserve(segments.size() * 2);
        for (TSegment* s : segments) {
            byEnd[pointKey(s->P1)].push_back(s);
            if (s->P2 != s->P1)
                byEnd[pointKey(s->P2)].push_back(s);
        }
    }
};

TBTPin* macroPinNumbered(TPlatine* inner, int k)
{
    for (auto& obj : inner->Objects())
        if (auto* pin = dynamic_cast<TBTPin*>(obj.get()); pin && pin->Number == k)
            return pin;
    return nullptr;
}

TSegment* stubOf(const TBauteilPin& pin) { return pin.Segment; }

// Numbering state of one preparation: the end-point index of every sheet, made on first use.
struct NetNumbering {
    std::unordered_map<TPlatine*, std::unique_ptr<EndIndex>> indexes;
    EndIndex& indexOf(TPlatine* sheet)
    {
        auto& slot = indexes[sheet];
        if (!slot)
            slot = std::make_unique<EndIndex>(sheet->RunSegments);
        return *slot;
    }

    // Gives net c to every segment connected to `start`, within its sheet and across macro boundaries.
    void flood(TPlatine* sheet, TSegment* start, int c)
    {
        std::deque<std::pair<TPlatine*, TSegment*>> work;
        start->Net = c;
        work.emplace_back(sheet, start);
        while (!work.empty()) {
            auto [sh, q] = work.front();
            work.pop_front();
            EndIndex& idx = indexOf(sh);
            for (QPoint end : {q->P1, q->P2}) {
                auto it = idx.byEnd.find(pointKey(end));
                if (it == idx.byEnd.end())
                    continue;
                for (TSegment* t : it->second)
                    if (t->Net != c) {
                        t->Net = c;
                        work.emplace_back(sh, t);
                    }
            }
            if (!q->Owner)
                continue;
            // Into a macro: the outer pin's stub continues in the macro pin numbered like the pin.
            if (auto* macro = dynamic_cast<TMakro*>(q->Owner)) {
                const int k = q->IsInputStub ? q->PinIndex + 1 : macro->InputCount + q->PinIndex + 1;
                if (TBTPin* inner = macroPinNumbered(macro->InnerSheet(), k))
                    if (TSegment* s = stubOf(*inner->Inputs[0]); s && s->Net == 0) {
                        s->Net = c;
                        work.emplace_back(macro->InnerSheet(), s);
                    }
            }
            // Out of a macro: a macro pin's net continues on the macro's outer pin.
            if (auto* pin = dynamic_cast<TBTPin*>(q->Owner); pin && sh->OwnerMacro) {
                TMakro* macro = sh->OwnerMacro;
                const int k = pin->Number;
                TBauteilPin* outer = nullptr;
                if (k >= 1 && k <= macro->InputCount)
                    outer = macro->Inputs[k - 1];
                else if (k > macro->InputCount && k - 1 - macro->InputCount < macro->OutputCount)
                    outer = macro->Outputs[k - 1 - macro->InputCount];
                if (outer)
                    if (TSegment* s = stubOf(*outer); s && s->Net == 0) {
                        s->Net = c;
                        work.emplace_back(sh->Parent, s);
                    }
            }
        }
    }
};

// The first output of the hierarchy (collection order) on each net.
struct DriverIndex {
    std::unordered_map<int, TBauteilPin*> first;
    explicit DriverIndex(const std::vector<TIOBauteil*>& components)
    {
        for (TIOBauteil* c : components)
            for (auto& out : c->Outputs)
                if (out->Segment && out->Segment->Net != 0)
                    first.emplace(out->Segment->Net, out);
    }
    TBauteilPin* find(int net) const
    {
        auto it = first.find(net);
        return it == first.end() ? nullptr : it->second;
    }
    TBauteilPin* findFor(const TBauteilPin& pin) const { return pin.Segment ? find(pin.Segment->Net) : nullptr; }
};

// The idle callback of every device and port of the sheet and its macro sheets (nullptr: none).
void setIdleCallbacks(TPlatine& sheet, const std::function<void()>& callback)
{
    for (const auto& obj : sheet.Objects()) {
        if (auto* hw = dynamic_cast<IHardwareComponent*>(obj.get()))
            hw->SetIdleCallback(callback);
        else if (auto* macro = dynamic_cast<TMakro*>(obj.get()))
            setIdleCallbacks(*macro->InnerSheet(), callback);
    }
}

const char* preparingCaption()
{
    switch (LanguageIndex()) {
    case 1:
        return "Preparing... ";
    case 2:
        return "Pr\xE9paration... ";
    default:
        return "Schaltung vorbereiten... ";
    }
}

} // namespace

// ---- run lists ------------------------------------------------------------------------------------------------

void TPlatine::buildRunLists()
{
    for (auto& obj : m_objects)
        if (auto* seg = dynamic_cast<TSegment*>(obj.get()))
            seg->Net = 0;
    RunList.clear();
    TickList.clear();
    MacroList.clear();
    RunSegments.clear();
    const bool levels = TopSheet()->ShowLevelColors;
    const bool states = TopSheet()->ShowLiveStates;
    std::vector<IHardwareComponent*> hardware;
    for (auto& obj : m_objects) {
        TBauteil* o = obj.get();
        if (auto* hw = dynamic_cast<IHardwareComponent*>(o))
            hardware.push_back(hw);
        if (auto* comp = dynamic_cast<TIOBauteil*>(o)) {
            RunList.push_back(comp);
            ScopedReporter at(comp);
            comp->PrepareRun();
        }
        if (o->WantsTick)
            TickList.push_back(o);
        if (auto* macro = dynamic_cast<TMakro*>(o)) {
            MacroList.push_back(macro);
            macro->InputDrivers.assign(macro->InputCount, nullptr);
            macro->OutputDrivers.assign(macro->OutputCount, nullptr);
        }
        if (auto* seg = dynamic_cast<TSegment*>(o)) {
            RunSegments.push_back(seg);
            seg->Driver = nullptr;
        }
        // Objects placed or read since the views were switched take them here.
        o->ShowLevels = levels;
        o->LevelsDirty = false;
        o->ShowStates = states;
        o->StatesDirty = false;
    }
    for (IHardwareComponent* hw : hardware) {
        ScopedReporter at(dynamic_cast<TIOBauteil*>(hw));
        hw->ScanDevices();
    }
    for (TMakro* macro : MacroList)
        macro->InnerSheet()->buildRunLists();
}

void TPlatine::collectInto(std::vector<TIOBauteil*>& out)
{
    for (auto& obj : m_objects) {
        if (auto* macro = dynamic_cast<TMakro*>(obj.get())) {
            macro->InnerSheet()->collectInto(out);
            continue;
        }
        if (dynamic_cast<TBTPin*>(obj.get()))
            continue;
        if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get()))
            out.push_back(comp);
    }
}

void TPlatine::collectStepOrder(std::vector<TIOBauteil*>& out)
{
    m_stepFirst = out.size();
    out.insert(out.end(), RunList.begin(), RunList.end());
    for (TMakro* macro : MacroList)
        macro->InnerSheet()->collectStepOrder(out);
}

void TPlatine::bindStepRecords(StepRecord* records)
{
    m_steps = records ? records + m_stepFirst : nullptr;
    for (TMakro* macro : MacroList)
        macro->InnerSheet()->bindStepRecords(records);
}

void TPlatine::ReleasePinStore()
{
    if (m_pinStore) {
        bindStepRecords(nullptr);
        m_pinStore->Release();
        m_pinStore.reset();
    }
}

void TPlatine::CollectComponents(std::vector<TIOBauteil*>& out) { TopSheet()->collectInto(out); }

TBauteilPin* TPlatine::FindNetDriver(int net)
{
    if (net == 0)
        return nullptr;
    std::vector<TIOBauteil*> all;
    CollectComponents(all);
    for (TIOBauteil* c : all)
        for (auto& out : c->Outputs)
            if (out->Segment && out->Segment->Net == net)
                return out;
    return nullptr;
}

void TPlatine::clearShorted()
{
    for (auto& obj : m_objects) {
        if (auto* macro = dynamic_cast<TMakro*>(obj.get())) {
            macro->InnerSheet()->clearShorted();
            continue;
        }
        if (dynamic_cast<TBTPin*>(obj.get()))
            continue;
        if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get()))
            for (auto& out : comp->Outputs) {
                out->Shorted.clear();
                out->Drive = 0; // a member that has not written since run start contributes 0
            }
    }
}

void TPlatine::linkShortedOutputs()
{
    std::vector<TIOBauteil*> all;
    CollectComponents(all);
    // Every output of a net, in collection order; each member gets the whole list, itself included.
    std::unordered_map<int, std::vector<TBauteilPin*>> byNet;
    for (TIOBauteil* c : all)
        for (auto& out : c->Outputs)
            if (out->Segment && out->Segment->Net != 0)
                byNet[out->Segment->Net].push_back(out);
    for (auto& [net, members] : byNet)
        for (TBauteilPin* m : members)
            m->Shorted = members;
}

void TPlatine::PrepareSimulation()
{
    if (Host)
        Host->SheetProgress(0, QStringLiteral("Start..."));
    SelectAll(false);
    ReleasePinStore();
    buildRunLists();

    // Nets 1, 2, ... across the whole hierarchy: the top sheet's segments in object order first, then each
    // macro's inner sheet in order; a flood follows wires through macro pins in both directions.
    NetNumbering numbering;
    int counter = 0;
    std::function<void(TPlatine*)> numberSheet = [&](TPlatine* sheet) {
        for (TSegment* s : sheet->RunSegments)
            if (s->Net == 0)
                numbering.flood(sheet, s, ++counter);
        for (TMakro* macro : sheet->MacroList)
            numberSheet(macro->InnerSheet());
    };
    numberSheet(this);

    std::vector<TIOBauteil*> all;
    CollectComponents(all);
    const DriverIndex drivers(all);
    std::function<void(TPlatine*)> bind = [&](TPlatine* sheet) {
        if (Host)
            Host->SheetProgress(0, caption(sheet));
        for (auto& obj : sheet->m_objects) {
            if (auto* macro = dynamic_cast<TMakro*>(obj.get())) {
                for (int i = 0; i < macro->InputCount; ++i)
                    macro->InputDrivers[i] = drivers.findFor(*macro->Inputs[i]);
                for (int i = 0; i < macro->OutputCount; ++i)
                    macro->OutputDrivers[i] = drivers.findFor(*macro->Outputs[i]);
                continue;
            }
            if (dynamic_cast<TBTPin*>(obj.get()))
                continue;
            if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get()))
                for (auto& in : comp->Inputs)
                    in->BindSource(drivers.findFor(*in));
        }
        const int n = int(sheet->RunSegments.size());
        for (int i = 0; i < n; ++i) {
            TSegment* s = sheet->RunSegments[i];
            if (Host && n > 0 && (i & 1023) == 0)
                Host->SheetProgress(int(RoundEven(Extended(i) / n * 100)), caption(sheet));
            if (!s->Driver)
                s->Driver = drivers.find(s->Net);
        }
        for (TMakro* macro : sheet->MacroList)
            bind(macro->InnerSheet());
    };
    bind(this);
    CallRunLinks(*this);

    clearShorted();
    linkShortedOutputs();
    // The pin table in step order; from here on the components read and write through it.
    std::vector<TIOBauteil*> order;
    collectStepOrder(order);
    m_pinStore = std::make_unique<PinStore>(order);
    bindStepRecords(m_pinStore->Records());
    ResetAll();
    // Only now may a waiting device step the circuit: a wait inside a device's start would otherwise step the
    // devices after it before their own start.
    TPlatine* top = TopSheet();
    setIdleCallbacks(*this, [top] { top->StepSheet(); });
    if (Host)
        Host->SheetProgress(-1, QString());
}


QString TPlatine::caption(TPlatine* sheet)
{
    QString text = AnsiToQ(preparingCaption());
    if (sheet->OwnerMacro)
        text += AnsiToQ(sheet->OwnerMacro->GetDisplayName());
    return text;
}

void TPlatine::ResetAll()
{
    for (TIOBauteil* c : RunList) {
        ScopedReporter at(c);
        c->ResetRun();
    }
    for (TMakro* macro : MacroList)
        macro->InnerSheet()->ResetAll();
}

// ---- step -------------------------------------------------------------------------------------------------------

void TPlatine::StepSheet()
{
    const bool top = IsTop();
    // Each component called names itself the reporter; the one at work before the step is again after it.
    const void* const outerReporter = ReporterAtWork();
    if (top) {
        // A waiting device steps the circuit from inside a step; bound how deep that may go.
        if (m_stepDepth >= kMaxNestedSteps)
            return;
        ++m_stepDepth;
        ++StepCounter;
    }
    if (StepRecord* r = m_steps) {
        for (StepRecord* const end = r + RunList.size(); r != end; ++r)
            r->Step(*r);
    } else {
        for (TIOBauteil* c : RunList) {
            detail::g_reporter = c;
            c->Calculate();
        }
    }
    for (TMakro* macro : MacroList)
        macro->InnerSheet()->StepSheet();
    if (top) {
        --m_stepDepth;
        detail::g_reporter = outerReporter;
    }
}

void TPlatine::TickSheet()
{
    for (TBauteil* o : TickList) {
        ScopedReporter at(o);
        o->TimerTick();
    }
    for (TMakro* macro : MacroList)
        macro->InnerSheet()->TickSheet();
}

void TPlatine::RedrawLive()
{
    // Never from the step: a redraw there would let painting pace the circuit.
    for (TMakro* macro : MacroList)
        macro->InnerSheet()->RedrawLive();
    if (Visible) {
        if (TopSheet()->ShowLevelColors)
            redrawLevels();
        if (TopSheet()->ShowLiveStates)
            redrawStates();
    }
}

void TPlatine::redrawLevels()
{
    for (TSegment* s : RunSegments) {
        const bool level = !s->Driver || s->Driver->Value >= kThreshold;
        if (level == s->LastLevel)
            continue;
        s->LastLevel = level;
        if (OnRepaintObject)
            OnRepaintObject(s);
        if (s->Owner) {
            s->Owner->LevelsDirty = true;
            s->Owner->StatesDirty = true;
        }
    }
    for (TIOBauteil* c : RunList)
        if (c->LevelsDirty) {
            if (OnRepaintObject)
                OnRepaintObject(c);
            c->LevelsDirty = false;
        }
    if (Host)
        Host->SheetLevelsRedrawn(*this);
}

void TPlatine::redrawStates()
{
    for (TIOBauteil* c : RunList) {
        if (OnRepaintObject)
            OnRepaintObject(c);
        c->StatesDirty = false;
    }
    if (Host)
        Host->SheetStatesRedrawn(*this);
}

void TPlatine::FinishSimulation()
{
    // A device waiting in its stop steps nothing: the devices before it have stopped already.
    if (IsTop())
        setIdleCallbacks(*this, nullptr);
    for (auto& obj : m_objects)
        if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get())) {
            ScopedReporter at(comp);
            comp->StopRun();
        }
    for (auto& obj : m_objects)
        if (auto* macro = dynamic_cast<TMakro*>(obj.get()))
            macro->InnerSheet()->FinishSimulation();
    if (IsTop()) {
        ReleasePinStore();
        CallRunReleases(*this);
    }
}

namespace {

// Every component of the sheet and its macro sheets in object order, a macro's inside at the macro's place,
// with the sheet that holds it.
template <class F> void forEachStateComponent(TPlatine& sheet, const F& fn)
{
    for (const auto& obj : sheet.Objects()) {
        if (auto* macro = dynamic_cast<TMakro*>(obj.get()))
            forEachStateComponent(*macro->InnerSheet(), fn);
        else if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get()))
            fn(*comp, sheet);
    }
}

// A component reads and writes its state in the section of its present name; the file holds it under the
// name its note gives. So the component works on a file of its own section only.
QString presentSection(const TIOBauteil& comp, const TPlatine& sheet)
{
    return AnsiToQ(sheet.SheetPath + "." + comp.Designator());
}

} // namespace

void TPlatine::SaveStates(IniFile& file)
{
    std::vector<StateHolder> holders;
    CollectStateHolders(holders);
    MoveStateSections(file, holders, TopSheet()->DroppedStates, StateTarget::Current);
    IniFile own{QString()};
    forEachStateComponent(*this, [&](TIOBauteil& comp, TPlatine& sheet) {
        const QString present = presentSection(comp, sheet);
        own.EraseSection(present);
        ScopedReporter at(&comp);
        comp.SaveState(own, sheet.SheetPath);
        CopySection(own, present, file, comp.StateNote.Held);
    });
}

void TPlatine::LoadStates(IniFile& file)
{
    IniFile own{QString()};
    forEachStateComponent(*this, [&](TIOBauteil& comp, TPlatine& sheet) {
        const QString present = presentSection(comp, sheet);
        own.EraseSection(present);
        if (!comp.StateNote.Held.isEmpty())
            CopySection(file, comp.StateNote.Held, own, present);
        ScopedReporter at(&comp);
        comp.LoadState(own, sheet.SheetPath, 0);
    });
}

} // namespace mx
