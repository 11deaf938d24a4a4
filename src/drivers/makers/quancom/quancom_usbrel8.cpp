#include "drivers/makers/quancom/quancom_usbrel8.h"

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/quancom/qlib_binding.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"

namespace mx {

MX_CLASS_IMPL(TQuancom_USBREL8_DOutPort)
MX_CLASS_IMPL(TQuancom_USBREL8)

namespace {

// One step of the port outside the circuit's run (the run is stopping): its wait lets messages through but
// runs no circuit steps.
void stepWithoutCircuit(TIOPort& port)
{
    std::function<void()> idle = std::move(port.OnIdle);
    port.OnIdle = nullptr;
    port.MachEsJetzt();
    port.OnIdle = std::move(idle);
}

} // namespace

int QuancomUsbModuleCardType(int moduleType)
{
    static const int ids[] = {64, 67, 65, 68};
    return moduleType >= 0 && moduleType <= 3 ? ids[moduleType] : -1;
}

void TQuancom_USBREL8_DOutPort::Create()
{
    inherited::Create();
    SetModuleType(0);
}

void TQuancom_USBREL8_DOutPort::SetModuleType(int type)
{
    ModuleType = type;
    if (QuancomUsbModuleCardType(type) < 0)
        return;
    RebuildPins(*this, [&] {
        if (type <= 1) {
            const AnsiString relay = Translate("Relais");
            Name = relay;
            SetIsInput(false);
            for (int n = 1; n <= 8; ++n)
                AddPin(relay + std::to_string(n), "R" + std::to_string(n), 0, kHigh, false);
        } else {
            Name = "Opto IN";
            SetIsInput(true);
            for (int n = 1; n <= 8; ++n)
                AddPin("Opto IN" + std::to_string(n), "IN" + std::to_string(n), 0, kHigh, false);
        }
    });
}

void TQuancom_USBREL8_DOutPort::MachEsJetzt()
{
    if (Handle == 0 || !QlibLoaded())
        return;
    const QlibApi& api = Qlib();
    if (ModuleType == 0 || ModuleType == 1) {
        // A pattern the library refused (a result other than 0) is written again at the next step.
        if (api.WriteDO8 &&
            Sent.Update(ReadWord16(), [&](std::uint16_t pattern) { return api.WriteDO8(Handle, 0, pattern, 0) == 0; }))
            WaitMs(kQlibPause);
    } else if (ModuleType == 2 || ModuleType == 3) {
        if (!api.ReadDI8)
            return;
        WriteWord16(std::uint16_t(api.ReadDI8(Handle, 0, 0)));
        WaitMs(kQlibPause);
    }
}

void TQuancom_USBREL8_DOutPort::ClearPins()
{
    if (Handle == 0)
        return;
    inherited::ClearPins();
    stepWithoutCircuit(*this);
}

void TQuancom_USBREL8::Create()
{
    inherited::Create();
    LoadQLib();
    Name = "Quancom";
    AddPort<TQuancom_USBREL8_DOutPort>();
    SetModuleType(0);
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
    HelpContext = 37000;
}

void TQuancom_USBREL8::SetModuleType(int type)
{
    ModuleType = type;
    Port().SetModuleType(type);
    BuildFlatPinList();
}

bool TQuancom_USBREL8::EnsureQLib()
{
    if (LoadQLib())
        return true;
    ShowDriverMissing("Quancom");
    return false;
}

int TQuancom_USBREL8::ShowConfigDialog()
{
    EnsureQLib();
    return inherited::ShowConfigDialog();
}

void TQuancom_USBREL8::getKonfigData()
{
    inherited::getKonfigData();
    if (CardList.empty())
        for (int n = 0; n <= 3; ++n)
            CardList.push_back(Translate("Karte") + " #" + std::to_string(n));
    if (TypeList.empty())
        TypeList = {"USBREL8", "USBREL8LC", "USBOPTO8", "USBOPTO8LC"};
    SetPortliste({&Port()});
    DialogType = ModuleType;
    if (!Dialog)
        return;
    Dialog->AddComboRow(Translate("Karte"), BaseEdit, CardList, 120);
    if (!LayoutFixed())
        Dialog->AddComboRow(Translate("Typ"), DialogType, TypeList, 120);
}

void TQuancom_USBREL8::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = BaseEdit;
    // The port takes the card at once, as a read of the connections gives it to it.
    UpdatePorts();
    SetModuleType(DialogType);
}

void TQuancom_USBREL8::writeToStream(TWriter& writer)
{
    const std::int32_t card = BaseAddress & 0xFF;
    BaseAddress = card + 256 * ModuleType;
    inherited::writeToStream(writer);
    BaseAddress = card;
}

void TQuancom_USBREL8::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    // The card in the low byte, the module type above it, as written back: a type the list lacks (a newer
    // version's module) keeps the pins read.
    SetModuleType(StoredChoice(BaseAddress >> 8, 0, 3, UnknownChoice::Keep, Translate("Typ")));
    BaseAddress &= 0xFF;
}

void TQuancom_USBREL8::SimStart()
{
    Handle = 0;
    // A module type no QLIB id stands for (only from a damaged record) opens nothing.
    const int id = QuancomUsbModuleCardType(ModuleType);
    if (EnsureQLib() && id >= 0 && Qlib().OpenCard)
        Handle = Qlib().OpenCard(std::uint32_t(id), std::uint32_t(BaseAddress));
    Port().Handle = Handle;
    Port().Sent.Forget(); // whatever the module holds, the first step writes the relays
    inherited::SimStart();
}

void TQuancom_USBREL8::SimStop()
{
    ClearPins();
    inherited::SimStop();
    if (QlibLoaded() && Handle != 0 && Qlib().CloseCard)
        Qlib().CloseCard(Handle);
    Handle = 0;
    Port().Handle = 0;
}

void TQuancom_USBREL8::SaveConnection(IniFile& file, const QString& section)
{
    SaveDeviceConnection(file, section, Name, BaseAddress);
}

void TQuancom_USBREL8::LoadConnection(IniFile& file, const QString& section)
{
    BaseAddress = LoadDeviceConnection(file, section);
}

} // namespace mx
