#include "io/pin_layout.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "io/io_interface.h"

namespace mx {

using PinList = std::vector<std::unique_ptr<TPin>>;

struct PagePins::Opened {
    // A port of the device as the page found it, or one a layout of the page made.
    struct Port {
        const TIOPort* object = nullptr; // null once a rebuild of the device's ports let it go
        std::string className;
        std::vector<const TPin*> pins; // its pins then, and those a layout of the page made in it since
        PinList aside;                 // those of them no port holds now
        // Ports that stood for one another through the page's layouts (a type whose port is of another class)
        // share a lineage: a pin one of them set aside may come back into any other.
        int lineage = 0;
    };
    const TIOInterface* device = nullptr;
    std::deque<Port> ports; // a deque: a port added while a rebuild runs leaves the others where they are
};

namespace {

using OpenedPort = PagePins::Opened::Port;

std::vector<PagePins::Opened*>& openPages()
{
    static std::vector<PagePins::Opened*> pages;
    return pages;
}

int newLineage()
{
    static int last = 0;
    return ++last;
}

// The pins dialog sets a pin's direction only where the layout marks it so, and its range only on a pin
// with a range.
bool userDirection(const TPin& pin)
{
    return pin.DriverFlags[2] == 1;
}

// The old pin takes the new layout's definition of it and keeps what is its own.
void takeLayout(TPin& kept, const TPin& fresh)
{
    if (!(userDirection(kept) && userDirection(fresh)))
        kept.IsOutput = fresh.IsOutput;
    if (!(kept.Configurable && fresh.Configurable)) {
        kept.Min = fresh.Min;
        kept.Max = fresh.Max;
    }
    kept.Configurable = fresh.Configurable;
    kept.RawMin = fresh.RawMin;
    kept.RawMax = fresh.RawMax;
    kept.DriverFlags = fresh.DriverFlags;
    kept.PortIndex = fresh.PortIndex;
    // The pin may go elsewhere now: what reached the hardware through it is unknown.
    kept.ForgetSent();
}

// The first pin of the list with the label, taken out of it.
std::unique_ptr<TPin> takeLabelled(PinList& pins, const AnsiString& label)
{
    for (auto it = pins.begin(); it != pins.end(); ++it)
        if (*it && (*it)->Label == label) {
            std::unique_ptr<TPin> pin = std::move(*it);
            pins.erase(it);
            return pin;
        }
    return nullptr;
}

// The open pages' ports that were this port object when they opened.
std::vector<OpenedPort*> openedAs(const TIOPort& port)
{
    std::vector<OpenedPort*> found;
    for (PagePins::Opened* page : openPages())
        for (OpenedPort& p : page->ports)
            if (p.object == &port && p.className == port.ClassName())
                found.push_back(&p);
    return found;
}

// The entries that stand for the port (`opened`), then the others of their lineage that are no other port
// now: what those set aside comes back into the port before any pin new to the page.
void addLineage(std::vector<OpenedPort*>& opened, const TIOPort& port)
{
    const std::size_t direct = opened.size();
    for (PagePins::Opened* page : openPages())
        for (OpenedPort& p : page->ports) {
            if (p.object && p.object != &port)
                continue;
            if (std::find(opened.begin(), opened.end(), &p) != opened.end())
                continue;
            if (std::any_of(opened.begin(), opened.begin() + std::ptrdiff_t(direct),
                            [&](const OpenedPort* o) { return o->lineage == p.lineage; }))
                opened.push_back(&p);
        }
}

// Pins no port holds any more: one that a device had when its open page opened waits there for a later
// layout of the page; the others go.
void setAside(PinList& left)
{
    for (std::unique_ptr<TPin>& pin : left)
        for (PagePins::Opened* page : openPages())
            for (OpenedPort& p : page->ports)
                if (pin && std::find(p.pins.begin(), p.pins.end(), pin.get()) != p.pins.end())
                    p.aside.push_back(std::move(pin));
    left.clear();
}

// The open page's port that is this port object now (null: none).
OpenedPort* homeOf(const TIOPort& port, const std::vector<OpenedPort*>& opened)
{
    for (OpenedPort* p : opened)
        if (p->object == &port)
            return p;
    return nullptr;
}

// The new pins of the ports, each taking a pin of its label from what its port had (`from`, in order, the
// lists `left` names), else, once all ports took theirs and the rest is set aside, one held aside for its
// port since the page opened (`opened`). A pin that is new to the page is held by its port's page entry from
// now on, so a later layout that drops it sets it aside as well.
void relayout(const std::vector<TIOPort*>& ports, const std::vector<PinList*>& from,
              const std::vector<std::vector<OpenedPort*>>& opened, const std::vector<PinList*>& left)
{
    std::vector<std::vector<bool>> fresh(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        PinList& pins = ports[i]->Pins;
        fresh[i].assign(pins.size(), true);
        for (std::size_t k = 0; k < pins.size() && from[i]; ++k)
            if (std::unique_ptr<TPin> kept = takeLabelled(*from[i], pins[k]->Label)) {
                takeLayout(*kept, *pins[k]);
                pins[k] = std::move(kept);
                fresh[i][k] = false;
            }
    }
    for (PinList* list : left)
        setAside(*list);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        PinList& pins = ports[i]->Pins;
        OpenedPort* home = homeOf(*ports[i], opened[i]);
        for (std::size_t k = 0; k < pins.size(); ++k) {
            for (std::size_t j = 0; j < opened[i].size() && fresh[i][k]; ++j)
                if (std::unique_ptr<TPin> kept = takeLabelled(opened[i][j]->aside, pins[k]->Label)) {
                    takeLayout(*kept, *pins[k]);
                    pins[k] = std::move(kept);
                    fresh[i][k] = false;
                }
            if (fresh[i][k] && home)
                home->pins.push_back(pins[k].get());
            pins[k]->PinIndex = int(k);
        }
    }
}

// For each new port (by class) the earlier port that stands for it: the first of its class not yet taken, in
// order; else the one in its place when that is not taken; -1 for none.
std::vector<int> correspond(const std::vector<std::string>& now, const std::vector<std::string>& before)
{
    std::vector<int> link(now.size(), -1);
    std::vector<bool> taken(before.size(), false);
    for (std::size_t i = 0; i < now.size(); ++i)
        for (std::size_t j = 0; j < before.size(); ++j)
            if (!taken[j] && before[j] == now[i]) {
                link[i] = int(j);
                taken[j] = true;
                break;
            }
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i)
        if (link[i] < 0 && !taken[i]) {
            link[i] = int(i);
            taken[i] = true;
        }
    return link;
}

std::vector<std::string> classesOf(const std::vector<std::unique_ptr<TIOPort>>& ports)
{
    std::vector<std::string> classes;
    for (const auto& port : ports)
        classes.emplace_back(port->ClassName());
    return classes;
}

} // namespace

void RebuildPins(const std::vector<TIOPort*>& ports, const std::function<void()>& build)
{
    PinList old;
    for (TIOPort* port : ports) {
        for (auto& pin : port->Pins)
            old.push_back(std::move(pin));
        port->Pins.clear();
    }
    build();
    // A pin may come back into any of the ports, as it may move between them.
    std::vector<OpenedPort*> opened;
    for (TIOPort* port : ports)
        for (OpenedPort* p : openedAs(*port))
            opened.push_back(p);
    for (TIOPort* port : ports)
        addLineage(opened, *port);
    relayout(ports, std::vector<PinList*>(ports.size(), &old), std::vector(ports.size(), opened), {&old});
}

void RebuildPins(TIOPort& port, const std::function<void()>& build)
{
    RebuildPins(std::vector<TIOPort*>{&port}, build);
}

void RebuildPorts(TIOInterface& device, const std::function<void()>& build)
{
    std::vector<std::unique_ptr<TIOPort>> old = std::move(device.Ports);
    device.Ports.clear();
    build();
    std::vector<TIOPort*> ports;
    for (auto& port : device.Ports)
        ports.push_back(port.get());
    const std::vector<std::string> classes = classesOf(device.Ports);
    const std::vector<int> link = correspond(classes, classesOf(old));
    std::vector<PinList*> from(ports.size(), nullptr);
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (link[i] >= 0)
            from[i] = &old[std::size_t(link[i])]->Pins;
    std::vector<PinList*> left;
    for (auto& port : old)
        left.push_back(&port->Pins);

    // The ports the device's open page opened with stand for the new ones by the same rule.
    std::vector<std::vector<OpenedPort*>> opened(ports.size());
    const auto page = std::find_if(openPages().begin(), openPages().end(),
                                   [&](const PagePins::Opened* p) { return p->device == &device; });
    if (page != openPages().end()) {
        std::vector<std::string> openedClasses;
        for (const OpenedPort& p : (*page)->ports)
            openedClasses.push_back(p.className);
        const std::vector<int> openedLink = correspond(classes, openedClasses);
        for (std::size_t i = 0; i < ports.size(); ++i)
            if (openedLink[i] >= 0)
                opened[i].push_back(&(*page)->ports[std::size_t(openedLink[i])]);
        // The entry of the old port each new one takes its pins from.
        std::vector<OpenedPort*> previous(ports.size(), nullptr);
        for (std::size_t i = 0; i < ports.size(); ++i)
            for (OpenedPort& p : (*page)->ports)
                if (link[i] >= 0 && p.object && p.object == old[std::size_t(link[i])].get())
                    previous[i] = &p;
        // Its ports are these objects now: a later rebuild of one of them finds what it held aside.
        for (OpenedPort& p : (*page)->ports)
            for (auto& port : old)
                if (p.object == port.get())
                    p.object = nullptr;
        for (std::size_t i = 0; i < ports.size(); ++i)
            if (!opened[i].empty() && opened[i].front()->className == classes[i])
                opened[i].front()->object = ports[i];
        // A port of a class the page did not open with gets an entry of its own, which holds the pins the
        // page makes in it.
        for (std::size_t i = 0; i < ports.size(); ++i)
            if (!homeOf(*ports[i], opened[i])) {
                OpenedPort& added = (*page)->ports.emplace_back();
                added.object = ports[i];
                added.className = classes[i];
                added.lineage = newLineage();
                opened[i].push_back(&added);
            }
        // The new port, the entries that stand for it and the old port it took its pins from are one lineage.
        for (std::size_t i = 0; i < ports.size(); ++i) {
            std::vector<OpenedPort*> joined = opened[i];
            if (previous[i])
                joined.push_back(previous[i]);
            std::vector<int> merged;
            for (const OpenedPort* p : joined)
                merged.push_back(p->lineage);
            const int lineage = *std::min_element(merged.begin(), merged.end());
            for (OpenedPort& p : (*page)->ports)
                if (std::find(merged.begin(), merged.end(), p.lineage) != merged.end())
                    p.lineage = lineage;
        }
        for (std::size_t i = 0; i < ports.size(); ++i)
            addLineage(opened[i], *ports[i]);
    }
    relayout(ports, from, opened, left);
    device.BuildFlatPinList();
}

void ResizePins(TIOPort& port, int count, const std::function<void(int)>& add)
{
    count = std::max(count, 0);
    PinList left;
    while (int(port.Pins.size()) > count) {
        left.push_back(std::move(port.Pins.back()));
        port.Pins.pop_back();
    }
    setAside(left);
    const std::vector<OpenedPort*> opened = openedAs(port);
    while (int(port.Pins.size()) < count) {
        const std::size_t k = port.Pins.size();
        add(int(k));
        if (port.Pins.size() != k + 1)
            break;
        bool taken = false;
        for (OpenedPort* p : opened)
            if (std::unique_ptr<TPin> kept = takeLabelled(p->aside, port.Pins[k]->Label)) {
                // The series' pin k is what it was; only what went out through it is unknown now.
                kept->ForgetSent();
                kept->PinIndex = int(k);
                port.Pins[k] = std::move(kept);
                taken = true;
                break;
            }
        if (!taken && !opened.empty())
            opened.front()->pins.push_back(port.Pins[k].get());
    }
}

PagePins::PagePins(TIOInterface& device) : m_opened(std::make_unique<Opened>())
{
    m_opened->device = &device;
    for (const auto& port : device.Ports) {
        Opened::Port p;
        p.object = port.get();
        p.className = port->ClassName();
        p.lineage = newLineage();
        for (const auto& pin : port->Pins)
            p.pins.push_back(pin.get());
        m_opened->ports.push_back(std::move(p));
    }
    openPages().push_back(m_opened.get());
}

PagePins::~PagePins()
{
    auto& pages = openPages();
    pages.erase(std::remove(pages.begin(), pages.end(), m_opened.get()), pages.end());
}

} // namespace mx
