#pragma once
// Registration of the switch and lamp elements and their components.

namespace mx {

// Registers the element classes TSchalter and TPLampe, the components TBTSchalter, TBTTaster,
// TBTAnalogSchalter, TBTAnalogTaster, TBTAnalogSchalter2, TBTAnalogTaster2 and TBTLampe, and the binding
// set-up that turns the element of the three push-button components into a push button.
void RegisterSwitchClasses();

} // namespace mx
