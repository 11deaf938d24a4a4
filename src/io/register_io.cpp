#include "io/register_io.h"

#include "core/library_categories.h"
#include "core/library_file.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "io/hardware_component.h"

namespace mx {

void RegisterIoClasses()
{
    RegisterClass<TBTHardware>();
    // The placeholder device: a component saved before it got a device names this class.
    RegisterClass<TIOInterface>();
    HardwareClassHooks& hooks = HardwareHooks();
    hooks.createForLegacyName = [](const std::string& name) -> std::unique_ptr<TBauteil> {
        if (!LegacyHardwareClass(name))
            return nullptr;
        return TBTHardware::CreateForClass(name);
    };
    hooks.wrapDevice = [](std::unique_ptr<TPersistent> obj) -> std::unique_ptr<TBauteil> {
        auto* device = dynamic_cast<TIOInterface*>(obj.get());
        if (!device)
            return nullptr;
        obj.release();
        auto hw = NewObject<TBTHardware>();
        hw->SetDevice(std::unique_ptr<TIOInterface>(device));
        return hw;
    };
    // The quick search lists a hardware entry under its device's class.
    HardwareDeviceClassName() = [](const TBauteil* entry) -> std::string {
        auto* hw = dynamic_cast<const TBTHardware*>(entry);
        return hw && hw->Device ? hw->Device->ClassName() : std::string();
    };
    // A generic device (its help is the general hardware topic) is listed grey, last and without links.
    HardwareAvailability() = [](const TBauteil* entry) {
        auto* hw = dynamic_cast<const TBTHardware*>(entry);
        return !(hw && hw->Device && hw->Device->GeneralHelpTopic);
    };
}

} // namespace mx
