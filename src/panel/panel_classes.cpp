/*
 * Enters the panel's element and component classes in the class registry, which lets a component's
 * element be created from a class name alone.
 */
#include "panel/panel_classes.h"

#include "core/registry.h"
#include "panel/bt_leds.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/leds.h"

namespace mx {

void RegisterPanelElementClasses()
{
    RegisterClass<TPLED>();
    RegisterClass<TDuoLED>();
    RegisterClass<TRGBLED>();
    RegisterClass<TBeschriftung>();
    RegisterClass<TLogo>();
    RegisterClass<TRahmen>();
    RegisterClass<TFlaeche>();
    RegisterClass<TSkale>();
    // RegisterPanelClasses registers TDesign too, before it calls this function.
    RegisterClass<TDesign>();
}

void RegisterPanelComponentClasses()
{
    RegisterClass<TBTLed>();
    RegisterClass<TBTDuoLED>();
    RegisterClass<TBTRGB_LED>();
}

} // namespace mx
