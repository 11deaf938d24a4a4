#pragma once

namespace mx {

// Registers the joystick, game pad and MIDI devices (idempotent).
void RegisterInputDevices();

} // namespace mx
