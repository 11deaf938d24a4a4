#pragma once
// A port's pins laid out anew (a count, function, letter or card type chosen on the device's page, or the
// layout a stored record names) keep what belongs to the pins that stay. A pin stays when the new layout has a
// pin with its label (pins of one label are matched in order): it is the same pin object again, with its
// description, value, scaling and driver settings, and with the range and direction the pins dialog gave it
// where the new layout still lets the user set them. What the layout defines (kind, raw range, driver flags,
// and range and direction where the user does not set them) comes from the new layout, and what reached the
// hardware through the pin counts as unknown. So a page left without a change, and a project read back, give
// exactly the pins there were.

#include <functional>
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

} // namespace mx
