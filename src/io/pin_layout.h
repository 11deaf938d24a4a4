#pragma once
// A port's pins laid out anew (a count, function, letter or card type chosen on the device's page, or the
// layout a stored record names) keep what belongs to the pins that stay. A pin stays when the new layout has
// a pin with its label (pins of one label are matched in order): it is the same pin object again, with its
// description, value, scaling and driver settings, and with the range and direction the pins dialog gave it
// where the new layout still lets the user set them. What the layout defines (kind, raw range, driver flags,
// and range and direction where the user does not set them) comes from the new layout, and what reached the
// hardware through the pin counts as unknown. So a page left without a change, and a project read back, give
// exactly the pins there were.
//
// While a device's page is open (`PagePins`), every pin the page has shown is held as well, those the device
// had when the page opened and those a layout chosen on the page made: one that a layout in between lacks is
// set aside, and a later layout of the same page that has its label again (in its port, the port of its class
// or in its place, or in a port that stood for one of these in a layout between: a message type whose port is
// of another class) takes it back. So a page that passes through such a layout (a card type chosen with the
// arrow keys) keeps what the user gave every pin, also one described in a layout the page chose.

#include <functional>
#include <memory>
#include <vector>

namespace mx {

class TIOInterface;
class TIOPort;

// Runs `build`, which fills the emptied port with its new layout, then puts the pins that stay back in.
void RebuildPins(TIOPort& port, const std::function<void()>& build);
// The same for ports whose pins move between them (a line that changes its direction): a pin stays when any
// of them has its label.
void RebuildPins(const std::vector<TIOPort*>& ports, const std::function<void()>& build);

// The same for a device whose ports `build` makes anew: a new port takes the pins that stay from the old port
// of its class (in order), or else from the old port in its place (a stored record read into the ports of
// another layout). The flat pin list is built again afterwards.
void RebuildPorts(TIOInterface& device, const std::function<void()>& build);

// A port whose pins are the first `count` of a series (a channel count): pins beyond the count leave, and
// `add`(k) appends pin k of the series where the port has fewer. The pins that stay are untouched; a pin of
// the series that left while the device's page is open comes back as it was.
void ResizePins(TIOPort& port, int count, const std::function<void(int)>& add);

// The pins a device's page has shown, held for as long as the page is open (the hardware component makes one
// around its device's page, Cancel's restore included).
class PagePins {
public:
    explicit PagePins(TIOInterface& device);
    ~PagePins();
    PagePins(const PagePins&) = delete;
    PagePins& operator=(const PagePins&) = delete;

    struct Opened;

private:
    std::unique_ptr<Opened> m_opened;
};

} // namespace mx
