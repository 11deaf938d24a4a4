/*
 * Ties one hardware device to a circuit component and keeps both in step while loading, editing,
 * drawing and running. Once SetDevice or LoadFromStream has brought the device in, adoptDevicePins
 * gives the component its pins. ScanDevices and then ResetRun prepare a run, Calculate carries pin
 * values through the device at every step, and StopRun ends it. What a driver throws in these
 * calls ends in fail, whose Failed flag keeps Calculate from the hardware until the next ResetRun.
 * Component outputs count the device inputs backwards, and naming, ResetRun and Calculate have to
 * agree on that.
 */
#include "io/hardware_component.h"

#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTHardware)

namespace {

constexpr TColor kHardwareBodyLeft = 0x909090;
constexpr TColor kHardwareBodyRight = 0xD0D0D0;
constexpr int kGeneralHardwareHelp = 221;
constexpr int kPlaceholderHelp = 35500;

// Shortens texts for the symbol: 10 characters for the prefix and the pin names, 40 for the
// caption. With n = 10 a text of 12 characters loses its last two.
AnsiString cut(const AnsiString& s, std::size_t n)
{
    return s.size() > n ? s.substr(0, n) : s;
}

// Throws EClassError both for a name that yields no object and for a class that is not a device.
std::unique_ptr<TIOInterface> createDevice(const std::string& className)
{
    std::unique_ptr<TPersistent> obj = CreateObjectByName(className);
    auto* device = dynamic_cast<TIOInterface*>(obj.get());
    if (!device)
        throw EClassError("Klasse " + className + " nicht gefunden");
    // Ownership is given up after the cast has succeeded; until then `obj` still deletes an object
    // of the wrong class when the throw leaves the function.
    obj.release();
    return std::unique_ptr<TIOInterface>(device);
}

} // namespace

const std::vector<std::pair<const char*, const char*>>& LegacyHardwareTable()
{
    static const std::vector<std::pair<const char*, const char*>> table = {
        {"TBTRelaiskarte", "TRelaiskarte"},
        {"TBTRelaisSeriell", "TSerRelais"},
        {"TBTHardware", ""},
        {"TBTUSBDMM", "THID_DMM"},
        {"TBTCompuLab", "TCompuLab"},
        {"TBTSIOS", "TSios"},
        {"TBTPIO32", "TPIO32"},
        {"TBTELV_Analyzer", "TELVAnalyser"},
        {"TBTLPT", "TLPTInterface"},
        {"TBTChip8255", "T8255Interface"},
        {"TBTCSI7001", "TCSI7001"},
        {"TBTCSI7002", "TCSI7002"},
        {"TBTELVInterface", "TELVInterface"},
        {"TBTCOMD", "TCOM_D"},
        {"TBTMemPIO", "TBMCMEMPIO"},
        {"TBTAD12", "TAD12LC"},
        {"TBTHygroTec", "THygrotecInterface"},
        {"TBTOpto_3", "TOpto3"},
        {"TBTDAC4", "TDAC4"},
        {"TBTADGVT", "TADGVT"},
        {"TBTPCI_Analog", "TPCIAnalogkarte"},
        {"TBTPCI_Digital", "TPCIDigitalkarte"},
        {"TBTPort_W", "TwPort"},
        {"TBTPort_R", "TrPort"},
        {"TBTPort16_R", "TrPort16"},
        {"TBTPort16_W", "TwPort16"},
        {"TBTSartorius", "TSartoriusInterface"},
        {"TBTConrad8", "T8KanalInterface"},
        {"TBTConrad8_API", "T8KanalInterface_API"},
        {"TBTCOM_SendByte", "TComByteSenden"},
        {"TBTCOM_SendText", "TComBytefolgeSenden"},
        {"TBTCOM_SendValue", "TComZahlSenden"},
        {"TBTCOM_ReceiveByte", "TComByteEmpfangen"},
        {"TBTCOM_ReceiveValue", "TComZahlEmpfangen"},
        {"TBTSERAI18", "TSerai18"},
        {"TBTSERAI18API", "TSerai18_API"},
        {"TBTSERAI610", "TSerai610"},
        {"TBTSERAI610API", "TSerai610_API"},
        {"TBTSERAI812", "TSerai812"},
        {"TBTSERAI812API", "TSerai812_API"},
        {"TBTVModul", "TVModul"},
        {"TBTM232", "TM232"},
        {"TBTADS12", "TADS12"},
        {"TBTADS12_API", "TADS12_API"},
        {"TBTADA8", "TADA8"},
        {"TBTADA16_2", "TADA162"},
        {"TBTCounter1", "TCounter1"},
        {"TBTVModulAD", "TVModulAD"},
        {"TBTDAC416", "TDAC416"},
        {"TBTWetter", "TWettersensor"},
        {"TBTVModulUSB", "TVModulUSB"},
        {"TBTxcomUSB", "TxcomUSB"},
        {"TBTVModulADUSB", "TVModulADUSB"},
        {"TBTP500", "TP500"},
        {"TBTHT_Feuchte", "THT_Feuchte"},
        {"TBTHT_Temp16", "THT_Temp16"},
        {"TBTUSB_Counter", "TMini_Counter"},
        {"TBT_USB_DAC", "TMini_DAC"},
        {"TBT_USB_IO", "TMini_IO"},
        {"TBT_USB_Proto", "TMini_Proto"},
        {"TBT_USB_AD", "TMini_AD"},
        {"TBTJoystick", "TJoystick"},
        {"TBTDMM", "TDMMInterface"},
        {"TBTWatchdogRelaiskarte", "TWatchdogRel"},
        {"TBT_USB_Opto4_In", "TOpto4In"},
        {"TBT_USB_Opto4_Out", "TOpto4Out"},
        {"TBTBMC_PC20", "TBMC_PC20"},
        {"TBTSerai812USB", "TSerai812_USB"},
        {"TBTCompuLabUSB", "TCompulab_USB"},
        {"TBTMotech300", "TMotech_LPS305"},
        {"TBTVoltcraft_MXG9810A", "TVoltcraft_MXG9810A"},
        {"TBTVoltcraft_DIGI_35_CPU", "TVoltcraft_Digi35CPU"},
        {"TBTLabJack_U12", "TLabJack_U12"},
        {"TBTIntelligent", "TFT_Intelligent"},
        {"TBTIntelligentExtension", "TFT_IntelligentExtension"},
    };
    return table;
}

// The two empty answers differ: an empty string is a known name without a device, nullopt an
// unknown name. So "tbtlpt" gives "TLPTInterface", "TBTHardware" gives "", and CreateForClass
// throws on nullopt alone.
std::optional<std::string> LegacyHardwareClass(const std::string& componentClass)
{
    for (const auto& [legacy, device] : LegacyHardwareTable())
        if (AnsiSameText(componentClass, legacy))
            return std::string(device);
    return std::nullopt;
}

// ---- construction
// -------------------------------------------------------------------------------------------

TBTHardware::~TBTHardware() = default;

void TBTHardware::Create()
{
    inherited::Create();
    BodyColorLeft = kHardwareBodyLeft;
    BodyColorRight = kHardwareBodyRight;
    HasPropertyPage = true;
    // Holds until a device arrives; SetDevice and LoadFromStream then put the general or the
    // device's own help topic in its place.
    HelpContext = kPlaceholderHelp;
}

std::unique_ptr<TBTHardware> TBTHardware::CreateForClass(const std::string& name)
{
    auto hw = NewObject<TBTHardware>();
    const std::optional<std::string> cls = LegacyHardwareClass(name);
    if (!cls)
        throw EClassError("Klasse " + name + " nicht gefunden");
    // For the placeholder name the component leaves here without a device, and LoadFromStream
    // later creates one from the class name in the stream.
    if (!cls->empty())
        hw->SetDevice(createDevice(*cls));
    return hw;
}

void TBTHardware::SetDevice(std::unique_ptr<TIOInterface> device)
{
    // The previous device is destroyed here. Passing null leaves the component without a device
    // but with the texts and pins it had.
    Device = std::move(device);
    if (!Device)
        return;
    ShortName = cut(Device->Praefix(), 10);
    Caption = cut(Device->Beschriftung(), 40);
    adoptDevicePins();
    HelpContext = Device->GeneralHelpTopic ? kGeneralHardwareHelp : Device->HelpContext;
}

// The flat list is rebuilt first and the driver then raises the count for a clock input, so that the counts
// the component takes are the device's own whenever it asks: the same device always gets the same pins, and
// OK on a page that changed nothing keeps the pins a run holds.
void TBTHardware::adoptDevicePins()
{
    // Read before PrepareComponentInputs, which may change the device's counts. The counts then
    // cross over: a device with 8 outputs and 2 inputs gives a component with 8 inputs and 2
    // outputs.
    const int deviceInputs = Device->InputCount();
    Device->PrepareComponentInputs();
    SetInputCount(Device->OutputCount);
    SetOutputCount(deviceInputs);
    NameInputs();
    NameOutputs();
}

// ---- texts and symbol
// -----------------------------------------------------------------------------------------

AnsiString TBTHardware::GetDisplayName() const
{
    return Device ? Device->BiboName() : AnsiString("Hardware");
}
AnsiString TBTHardware::GetLabel() const
{
    return Device ? Device->Name : AnsiString("Hardware");
}

// Without a device the text is also kept in m_storedLabel, because LoadFromStream meets the label
// before it knows the device class and hands it on afterwards.
void TBTHardware::SetLabel(const AnsiString& text)
{
    if (Device)
        Device->Name = text;
    else
        m_storedLabel = text;
    inherited::SetLabel(text);
}

AnsiString TBTHardware::GetInfoText() const
{
    AnsiString text = inherited::GetInfoText();
    if (Device) {
        const std::uint32_t base = std::uint32_t(Device->BaseAddress);
        text += "\rPort " + WordToHex4(base) + "h ( " + std::to_string(Device->BaseAddress) + " )";
        // Adds the drops counted by the device itself to those of its ports; ResetRun sets all
        // these counters to zero, so the figure belongs to the latest run.
        std::uint32_t drops = Device->ReceiveDrops;
        for (const auto& port : Device->Ports)
            drops += port->ReceiveDrops;
        if (drops > 0)
            text += "\r" + LangText("Empfang ohne Endezeichen verworfen: ", "Receive without terminator dropped: ",
                                     "Réception sans terminateur rejetée : ") +
                    std::to_string(drops);
    }
    return text;
}

void TBTHardware::NameInputs()
{
    if (!Device)
        return;
    Device->PrepareComponentInputs();
    // Bounded by both counts, since the component may have a different number of inputs from the
    // device's outputs when this is called outside adoptDevicePins.
    for (int i = 0; i < InputCount && i < Device->OutputCount; ++i)
        Inputs[i]->Name = cut(Device->GetOutputPinLabel(i), 10);
    // The clock input is named on its own because its index need not fall within the loop above; a
    // negative index means the device has none.
    const int clock = Device->ClockInputIndex();
    if (clock >= 0 && clock < InputCount)
        Inputs[clock]->Name = cut(Device->GetOutputPinLabel(clock), 10);
}

void TBTHardware::NameOutputs()
{
    if (!Device)
        return;
    const int y = OutputCount;
    // With 8 outputs, output 0 takes the label of device input 7 and output 7 that of input 0, the
    // same mirroring that Calculate uses for the values.
    for (int i = 0; i < y; ++i)
        Outputs[i]->Name = cut(Device->GetInputPinLabel(y - 1 - i), 10);
}

void TBTHardware::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    if (!Device)
        return;
    // Fetched again at each painting, so a caption that changed in the device shows without
    // another SetDevice.
    Caption = cut(Device->Beschriftung(), 40);
    DrawVerticalCaption(canvas, *this, Caption, GradientsEnabled() ? kClWhite : kClBlack);
}

void TBTHardware::PaintPinLine(QPainter& canvas, const TBauteilPin& pin, bool isInput, bool high)
{
    if (ShowLevels)
        inherited::PaintPinLine(canvas, pin, isInput, high);
    PaintPinState(canvas, pin, isInput, high);
}

// ---- stream
// ---------------------------------------------------------------------------------------------------

void TBTHardware::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    if (!Device) {
        // A component that never got a device is written as carrying an empty one, so the file stays
        // readable.
        auto empty = NewObject<TIOInterface>();
        // The class name goes ahead of the device's data because LoadFromStream needs it to create
        // the object that reads the rest.
        writer.WriteString(empty->ClassName());
        empty->writeToStream(writer);
        return;
    }
    writer.WriteString(Device->ClassName());
    Device->writeToStream(writer);
}

void TBTHardware::LoadFromStream(TReader& reader, int version)
{
    // Cleared before the base class reads, so that a label left from earlier cannot be taken for
    // the one in this stream.
    m_storedLabel.clear();
    inherited::LoadFromStream(reader, version);
    // A component made by CreateForClass already has its device; its stream is then read without a
    // class name, straight into that device.
    if (!Device) {
        Device = createDevice(reader.ReadString());
        ShortName = cut(Device->Praefix(), 10);
        Caption = cut(Device->Beschriftung(), 40);
        // The label in the component block is the device's name as the user left it; without this a renamed
        // device would fall back to its constructor's name on every load. Libraries keep the constructor's.
        if (version >= 40 && !LibraryReading() && !m_storedLabel.empty())
            Device->Name = m_storedLabel;
    }
    m_storedLabel.clear();
    // The pins are adopted after this read, so counts and labels come from the device as loaded
    // and not as constructed.
    Device->readFromStream(reader);
    adoptDevicePins();
    HelpContext = Device->GeneralHelpTopic ? kGeneralHardwareHelp : Device->HelpContext;
}

// ---- properties
// -----------------------------------------------------------------------------------------------

int TBTHardware::EditProperties()
{
    if (!Device)
        return kPropCancel;
    TIOInterface& dev = *Device;
    // Both flags are set before the page is created, so CreateConfigDialog and the later calls
    // find the mode they run in.
    dev.EditCompiled = IsRuntimeMode();
    dev.EditRunning = mx::RunActive();
    std::unique_ptr<TPropPage> page = dev.CreateConfigDialog();
    dev.Dialog = page.get();
    // Declared after `page`, so it is destroyed before it: the device drops its Dialog pointer
    // while the page still exists, also when an exception leaves the function.
    struct DialogScope {
        TIOInterface& dev;
        ~DialogScope()
        {
            dev.Dialog = nullptr;
            // No pins-and-ports handler or port may outlive the device dialog.
            PinEditor().DeviceDialogClosed();
        }
    } scope{dev};
    // A layout the page passes through takes no pin away from the layout it is left with.
    const PagePins pagePins(dev);
    PinEditor().LayoutFixed = dev.LayoutFixed();

    dev.getKonfigData();
    // Offered at design time with no run active; in runtime mode or during a run the user cannot
    // change this permission.
    if (!dev.EditCompiled && !dev.EditRunning)
        page->AddCheckRow(TranslateU("Zur Laufzeit einstellbar"), AdjustableAtRunTime);
    if (!dev.EditCompiled)
        page->HelpContext = dev.HelpContext;
    const int result = dev.ShowConfigDialog();
    if (result == kPropOk) {
        dev.ApplyConfig();
        // The confirmed settings may have changed the device's pin counts, so the component's pins
        // follow them before anything is named.
        adoptDevicePins();
    } else {
        dev.RestoreConfig();
    }
    // Repeated for both outcomes, so that after a cancel the names match the configuration
    // RestoreConfig brought back.
    NameInputs();
    NameOutputs();
    return result;
}

// ---- run
// ------------------------------------------------------------------------------------------------------

void TBTHardware::fail(const char* where, const char* what)
{
    if (!Device)
        return;
    // Told once a run for each call that failed, without holding the run (a failed device leaves its hardware
    // alone until the next start).
    ShowRunMessage({.text = QString::fromUtf8(what),
                    .caption = AnsiToQ(Device->Name),
                    .flags = MB_ICONERROR,
                    .cause = MessageCause(this, where)});
    // From here on Calculate skips MachEsJetzt; ResetRun takes the flag back. `where` names the
    // call, so the stored text reads like "SimStart: " followed by the exception's text.
    Device->Failed = true;
    Device->FailureText = Utf8ToAnsi(std::string(where) + ": " + what); // exception texts are UTF-8
}

void TBTHardware::SetIdleCallback(std::function<void()> callback)
{
    if (!Device)
        return;
    Device->OnIdle = callback;
    // Reaches the ports that exist at this moment; one added to the device later has no callback
    // until this is called again.
    for (auto& port : Device->Ports)
        port->OnIdle = callback;
}

// Keeps a failure for later instead of reporting it, because ResetRun starts by clearing Failed
// and FailureText and would wipe it out.
void TBTHardware::ScanDevices()
{
    if (!Device)
        return;
    m_scanFailure.clear();
    try {
        Device->ScanDevices();
    } catch (const std::exception& e) {
        m_scanFailure = e.what();
    } catch (...) {
        m_scanFailure = "unknown failure";
    }
}

void TBTHardware::ResetRun()
{
    if (!Device)
        return;
    Device->Failed = false;
    Device->FailureText.clear();
    Device->ReceiveDrops = 0;
    for (auto& port : Device->Ports)
        port->ReceiveDrops = 0;
    // Reported after the clearing above, so the flag stays set for this run; the stored text is
    // then emptied so that the next run does not report it again.
    if (!m_scanFailure.empty()) {
        fail("ScanDevices", m_scanFailure.c_str());
        m_scanFailure.clear();
    }
    // Taken before the loops below overwrite the pin usage; StopRun puts the records back.
    Device->KeepPinRecords();
    try {
        for (int i = 0; i < InputCount; ++i)
            Device->SetOutputPinUsed(i, Inputs[i]->Connected);
        // The usage flags are mirrored like the values: with 4 outputs, a wire at output 0 marks
        // device input 3 as used.
        for (int i = 0; i < OutputCount; ++i)
            Device->SetInputPinUsed(OutputCount - 1 - i, Outputs[i]->Connected);
        Device->SimStart();
    } catch (const std::exception& e) {
        fail("SimStart", e.what());
    } catch (...) {
        fail("SimStart", "unknown failure");
    }
}

void TBTHardware::Calculate()
{
    if (!Device)
        return;
    TIOInterface& dev = *Device;
    // One try covers the pin exchange as well, so an exception there is also reported as
    // "MachEsJetzt", and outputs not yet written keep their previous values for this step.
    try {
        for (int i = 0; i < InputCount; ++i) {
            // A text pin passes its level and its string; other pins pass the level alone.
            dev.SetPinValue(i, ReadInputLevel(i));
            if (Inputs[i]->IsTextPin())
                dev.SetPinString(i, ReadInputString(i));
        }
        // A failed device keeps exchanging pin values but no longer talks to its hardware.
        if (!dev.Inert && !dev.Failed)
            dev.MachEsJetzt();
        const int y = OutputCount;
        for (int i = 0; i < y; ++i) {
            WriteOutputLevel(i, dev.GetInputValue(y - 1 - i));
            if (Outputs[i]->IsTextPin())
                WriteOutputString(i, dev.getStringInput(y - 1 - i));
        }
    } catch (const std::exception& e) {
        fail("MachEsJetzt", e.what());
    } catch (...) {
        fail("MachEsJetzt", "unknown failure");
    }
}

void TBTHardware::StopRun()
{
    if (!Device)
        return;
    try {
        Device->SimStop();
    } catch (const std::exception& e) {
        fail("SimStop", e.what());
    } catch (...) {
        fail("SimStop", "unknown failure");
    }
    // Outside the try, so the pin records come back even when SimStop threw.
    Device->RestorePinRecords();
}

} // namespace mx
