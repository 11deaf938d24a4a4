/*
 * Helpers for control-based cards: one creates a control and sets a Boolean property on it, one
 * paces periodic calls, one adds the card number row.
 */
#include "drivers/makers/bmc/bmc_common.h"

#include "core/property_page.h"
#include "core/translation.h"
#include "platform/clock.h"

namespace mx {

std::unique_ptr<ControlObject> CreateBmcControl(const char* name, const char* classId, int disableErrors)
{
    std::unique_ptr<ControlObject> control = CreateControl(name, classId);
    if (control && disableErrors >= 0) {
        try {
            control->Put(disableErrors, {CtlBool(true)});
        } catch (const ControlError&) {
            // The caller sees a null pointer, just as when the control could not be created.
            control.reset();
        }
    }
    return control;
}

bool PeriodicCallDue(std::uint32_t& stamp)
{
    const std::uint32_t now = GetClock().TickCount();
    if (now < stamp)
        stamp = now;
    // With a stamp of 1000, tick 1050 is not yet due and 1051 is.
    if (now - stamp > 50) {
        stamp = now;
        return true;
    }
    return false;
}

void AddHexCardRow(TIOInterface& device)
{
    if (device.Dialog)
        device.Dialog->AddEditRow(TranslateU("Gerät") + " [hex]", device.BaseText, 4, 50);
}

} // namespace mx
