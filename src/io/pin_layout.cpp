#include "io/pin_layout.h"

#include <memory>
#include <string>
#include <vector>

#include "io/io_interface.h"

namespace mx {

namespace {

using PinList = std::vector<std::unique_ptr<TPin>>;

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

// Each new pin of the ports with the label of a pin in `old` (the first not taken) is that pin again.
void keepStaying(const std::vector<TIOPort*>& ports, PinList& old)
{
    for (TIOPort* port : ports)
        for (std::size_t i = 0; i < port->Pins.size(); ++i) {
            std::unique_ptr<TPin>& fresh = port->Pins[i];
            for (std::unique_ptr<TPin>& before : old)
                if (before && before->Label == fresh->Label) {
                    takeLayout(*before, *fresh);
                    fresh = std::move(before);
                    break;
                }
            fresh->PinIndex = int(i);
        }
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
    keepStaying(ports, old);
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
    std::vector<bool> matched(device.Ports.size(), false);
    const auto match = [&](std::size_t i, std::unique_ptr<TIOPort>& before) {
        keepStaying({device.Ports[i].get()}, before->Pins);
        before.reset();
        matched[i] = true;
    };
    // A port of the same class, in order; else the old port in the same place.
    for (std::size_t i = 0; i < device.Ports.size(); ++i)
        for (std::unique_ptr<TIOPort>& before : old)
            if (before && std::string(before->ClassName()) == device.Ports[i]->ClassName()) {
                match(i, before);
                break;
            }
    for (std::size_t i = 0; i < device.Ports.size() && i < old.size(); ++i)
        if (!matched[i] && old[i])
            match(i, old[i]);
    device.BuildFlatPinList();
}

} // namespace mx
