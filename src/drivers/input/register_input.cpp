/*
 * Enters the joystick, game pad and three MIDI device classes in the class registry, but not the
 * port classes.
 */
#include "drivers/input/register_input.h"

#include "core/registry.h"
#include "drivers/input/joystick.h"
#include "drivers/input/midi.h"

namespace mx {

void RegisterInputDevices()
{
    RegisterClass<TJoystick>();
    RegisterClass<TGamePad>();
    RegisterClass<TMIDIInterface>();
    RegisterClass<TMIDIReceiveInterface>();
    RegisterClass<TMIDIThruInterface>();
}

} // namespace mx
