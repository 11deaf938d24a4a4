/*
 * Runs Quancom cards as blocks, each device driving one library function through a single port. At
 * run start the device opens the card and copies the handle to its port; in each step the port
 * converts between pin values and the library's integers, and at run stop the card is closed and
 * both handles are zeroed. A zero handle turns the port's step into a no-op, so a missing library
 * or a failed open leaves an idle block. The function number picks the library entry and, for
 * digital ports, the pin count, so it is changed through SetFunction, which keeps device, port and
 * pins together.
 */
#include "drivers/makers/quancom/qlib_blocks.h"

#include <algorithm>
#include <cmath>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/quancom/qlib_binding.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TQuancomPort)
MX_CLASS_IMPL(TQuancom_DINPort)
MX_CLASS_IMPL(TQuancom_DOUTPort)
MX_CLASS_IMPL(TQuancom_DAPort)
MX_CLASS_IMPL(TQuancom_ADPort)
MX_CLASS_IMPL(TQuancom_SpecialPort)
MX_CLASS_IMPL(TQuancomInterface)
MX_CLASS_IMPL(TQuancom_ReadDI)
MX_CLASS_IMPL(TQuancom_WriteDO)
MX_CLASS_IMPL(TQuancom_WriteDA)
MX_CLASS_IMPL(TQuancom_ReadAD)
MX_CLASS_IMPL(TQuancom_SpecialFunc)

namespace {

// Lines per digital function: 1, 8, 16, 32, 64; 0 outside the list.
int digitalLines(int function)
{
    // Indexed by function number, in the order of the digital FunctionNames lists: function 2 is
    // ReadDI16 or WriteDO16 and gives 16 lines.
    static const int lines[] = {1, 8, 16, 32, 64};
    return function >= 0 && function <= 4 ? lines[function] : 0;
}

// A pin value to the nearest integer within 0..max (QLIB takes unsigned 32-bit arguments).
std::uint32_t toArgument(Extended value, Extended max)
{
    // Limiting comes before the cast because converting a negative or too large floating-point
    // value to an unsigned type is undefined; -3 becomes 0.
    return std::uint32_t(RoundEven(ClampValue(value, 0, max)));
}

void buildDigital(TIOPort& port, int function, const char* name, const char* label)
{
    const int lines = digitalLines(function);
    // An unknown function leaves the present pins untouched instead of emptying the port.
    if (lines == 0)
        return;
    RebuildPins(port, [&] {
        // Names count from 1 but bits from 0: DIN1 carries bit 0, DIN8 carries bit 7.
        for (int n = 1; n <= lines; ++n)
            port.AddPin(name + std::to_string(n), label + std::to_string(n), 0, kHigh, false);
    });
}

} // namespace

// ---- ports

void TQuancom_DINPort::Create()
{
    inherited::Create();
    Name = "DIN";
    SetIsInput(true);
}

void TQuancom_DINPort::BuildPins(int function)
{
    buildDigital(*this, function, "DIN", "IN");
}

void TQuancom_DINPort::MachEsJetzt()
{
    // The early exits also skip the pause at the end, so an idle port does not slow the run.
    if (Handle == 0 || !QlibLoaded())
        return;
    const QlibApi& api = Qlib();
    // The order must match functions 0 to 3. ReadDI64 returns a wider type, cannot join the array
    // and is handled as function 4.
    const QlibApi::ReadDIFn reads[] = {api.ReadDI1, api.ReadDI8, api.ReadDI16, api.ReadDI32};
    std::uint64_t value = 0;
    const auto ch = std::uint32_t(Channel), mode = std::uint32_t(Mode);
    if (Function >= 0 && Function <= 3) {
        if (!reads[Function])
            return;
        value = reads[Function](Handle, ch, mode);
    } else if (Function == 4) {
        if (!api.ReadDI64)
            return;
        value = api.ReadDI64(Handle, ch, mode);
    } else {
        return;
    }
    // The limit of 64 keeps the shift defined. A value of 5 (binary 101) sets DIN1 and DIN3 high
    // and all other pins low.
    for (int n = 0; n < int(Pins.size()) && n < 64; ++n)
        Pin(n).SetLogic(((value >> n) & 1U) != 0);
    WaitMs(kQlibPause);
}

void TQuancom_DOUTPort::Create()
{
    inherited::Create();
    Name = "DOUT";
    SetIsInput(false);
}

void TQuancom_DOUTPort::BuildPins(int function)
{
    buildDigital(*this, function, "DOUT", "DO");
}

void TQuancom_DOUTPort::SimStart()
{
    // The card is opened anew for each run, so the memory of the last pattern must go; otherwise
    // an equal first pattern could pass as already sent.
    Sent.Forget();
    inherited::SimStart();
}

void TQuancom_DOUTPort::MachEsJetzt()
{
    // The range test also guards the array access further down, where the function number is the
    // index.
    if (Handle == 0 || !QlibLoaded() || Function < 0 || Function > 4)
        return;
    const QlibApi& api = Qlib();
    std::uint64_t pattern = 0;
    // Pin n sets bit n: with DO1 and DO4 high the pattern is 1 + 8 = 9.
    for (int n = 0; n < int(Pins.size()) && n < 64; ++n)
        if (Pin(n).IsHigh())
            pattern |= std::uint64_t(1) << n;
    const auto ch = std::uint32_t(Channel), mode = std::uint32_t(Mode);
    const QlibApi::WriteDOFn writes[] = {api.WriteDO1, api.WriteDO8, api.WriteDO16, api.WriteDO32};
    // A pattern the library refused (a result other than 0) or could not write is written again at the next step.
    Sent.Update(pattern, [&](std::uint64_t p) {
        if (Function == 4)
            return api.WriteDO64 && api.WriteDO64(Handle, ch, p, mode) == 0;
        return writes[Function] && writes[Function](Handle, ch, std::uint32_t(p), mode) == 0;
    });
    // The pause also follows a step whose pattern did not change, so the pace does not depend on
    // the outputs.
    WaitMs(kQlibPause);
}

void TQuancom_DAPort::Create()
{
    inherited::Create();
    Name = "DA";
    SetIsInput(false);
    AddPin("DA", "DA", 0, kHigh, false);
}

void TQuancom_DAPort::SimStart()
{
    Sent.Forget();
    inherited::SimStart();
}

void TQuancom_DAPort::MachEsJetzt()
{
    if (Handle == 0 || !QlibLoaded())
        return;
    // Negative values pass through a signed cast first and reach the library as two's complement:
    // -1 arrives as 4294967295.
    const QlibApi& api = Qlib();
    // Values beyond the 32-bit range are limited to it rather than wrapped.
    const std::uint32_t value =
        std::uint32_t(std::int32_t(RoundEven(ClampValue(Pin(0).GetValue(), -2147483648.0L, 2147483647.0L))));
    if (api.WriteDA)
        Sent.Update(value, [&](std::uint32_t v) {
            if (api.WriteDA(Handle, std::uint32_t(Channel), v, std::uint32_t(Mode)) != 0)
                return false;
            // Only function 1 latches after the write. A library without LatchDA counts as done,
            // while a refused latch reports failure, so write and latch are both repeated.
            return Function != 1 || !api.LatchDA || api.LatchDA(Handle) == 0;
        });
    WaitMs(kQlibPause);
}

void TQuancom_ADPort::Create()
{
    inherited::Create();
    Name = "AD";
    SetIsInput(true);
    AddPin("AD", "AD", 0, kHigh, false);
}

void TQuancom_ADPort::MachEsJetzt()
{
    if (Handle == 0 || !QlibLoaded() || !Qlib().ReadAD)
        return;
    // The signed result goes to the pin as the library returns it, without scaling to a voltage.
    Pin(0).SetValue(Extended(Qlib().ReadAD(Handle, std::uint32_t(Channel), std::uint32_t(Mode))));
    WaitMs(kQlibPause);
}

void TQuancom_SpecialPort::Create()
{
    inherited::Create();
    Name = "Special Function";
    SetIsInput(false);
    // The step addresses these pins by position, 0 Job to 4 Result, so their order must stay.
    AddPin("Job", "JOB", 0, kHigh, false);
    AddPin("Param1", "P1", 0, kHigh, false);
    AddPin("Param2", "P2", 0, kHigh, false);
    AddPin("Clock", "|CLK", 0, kHigh, false);
    // The port as a whole is set up as an output; this pin alone gets the opposite direction
    // because it carries the answer back.
    AddPin("Result", "RES", 0, kHigh, false).IsOutput = false;
}

void TQuancom_SpecialPort::SimStart()
{
    // Forgets the clock level of the previous run, so it cannot form an edge with the first level
    // of this one.
    Clock.Reset();
    inherited::SimStart();
}

void TQuancom_SpecialPort::MachEsJetzt()
{
    if (Handle == 0 || !QlibLoaded())
        return;
    // The clock is fed before the entry is tested, so its level is tracked in every step with an
    // open card. The job runs once per pulse, when the clock goes from high to low.
    if (Clock.Feed(Pin(3).IsHigh()) != RunEdge::Falling || !Qlib().Special)
        return;
    // The arguments are unsigned but limited to the signed maximum: 3000000000 is passed as
    // 2147483647, a negative value as 0.
    constexpr Extended kMax = 2147483647.0L;
    const std::int32_t result =
        Qlib().Special(Handle, toArgument(Pin(0).GetValue(), kMax), toArgument(Pin(1).GetValue(), kMax),
                       toArgument(Pin(2).GetValue(), kMax));
    Pin(4).SetValue(Extended(result));
}

// ---- devices

void TQuancomInterface::Create()
{
    inherited::Create();
    // The result is ignored on purpose: a device can be created without the library, and the
    // dialog and the run start try again through EnsureQLib.
    LoadQLib();
    Name = "QLIB";
    HelpContext = 36014;
}

void TQuancomInterface::SetFunction(int function)
{
    Function = function;
    Port().Function = Function;
    Port().BuildPins(Function);
    // Comes last, because the flat list has to be collected from the pins just rebuilt.
    BuildFlatPinList();
}

bool TQuancomInterface::EnsureQLib()
{
    if (LoadQLib())
        return true;
    ShowDriverMissing("QLIB");
    return false;
}

int TQuancomInterface::ShowConfigDialog()
{
    // The dialog opens even if loading fails, so a block can be configured on a computer without
    // the library.
    EnsureQLib();
    return inherited::ShowConfigDialog();
}

void TQuancomInterface::baseRows()
{
    inherited::getKonfigData();
    // An entry's position equals its card id, so unused ids stay in the list as "RESERVED", from
    // "114 = RESERVED" on, instead of being skipped.
    if (CardList.empty())
        for (int n = 0; n <= 255; ++n)
            CardList.push_back(std::to_string(n) + " = " + QuancomCardName(n));
    if (DeviceList.empty())
        for (int n = 0; n <= 15; ++n)
            DeviceList.push_back("Device #" + std::to_string(n));
    if (FunctionList.empty())
        FunctionList = FunctionNames();
    if (Dialog)
        Dialog->AddCaptionRow("QUANCOM QLIB");
    SetPortliste({&Port()});
}

void TQuancomInterface::cardRows()
{
    // Needs a dialog; both callers test for one first.
    Dialog->AddComboRow("CardID", CardID, CardList, 200);
    Dialog->AddComboRow("DevNo", DevNo, DeviceList, 200);
}

void TQuancomInterface::getKonfigData()
{
    // The family's own class has no port (a record naming it can only come from a damaged file): it is
    // the plain device, with the plain device's page and record.
    if (Ports.empty())
        return inherited::getKonfigData();
    baseRows();
    // The dialog edits a copy, since a new function takes effect only together with new pins, in
    // ApplyConfig. The copy is made before the dialog test, so it is current even without a page
    // or a function row.
    DialogFunction = Function;
    if (!Dialog)
        return;
    if (!LayoutFixed())
        Dialog->AddComboRow(Translate("Funktion"), DialogFunction, FunctionList, 200);
    Dialog->AddCaptionRow(Translate("Parameter") + " (QLIB)");
    cardRows();
    Dialog->AddSpinRow("Channel", Port().Channel, 0, 255, 50);
    Dialog->AddSpinRow("Mode", Port().Mode, 0, 255, 50);
    Dialog->AddCaptionRow(Translate("Optionen"));
}

void TQuancomInterface::ApplyConfig()
{
    if (Ports.empty())
        return inherited::ApplyConfig();
    inherited::ApplyConfig();
    SetFunction(DialogFunction);
}

void TQuancomInterface::writeToStream(TWriter& writer)
{
    if (Ports.empty())
        return inherited::writeToStream(writer);
    inherited::writeToStream(writer);
    // The order is the record format and must match readFromStream: card, device, function, then
    // channel and mode for classes that store them.
    writer.WriteInteger(std::int32_t(CardID));
    writer.WriteInteger(std::int32_t(DevNo));
    writer.WriteInteger(std::int32_t(Function));
    if (!StoresChannel())
        return;
    writer.WriteInteger(std::int32_t(Port().Channel));
    writer.WriteInteger(std::int32_t(Port().Mode));
}

void TQuancomInterface::readFromStream(TReader& reader)
{
    if (Ports.empty())
        return inherited::readFromStream(reader);
    inherited::readFromStream(reader);
    CardID = reader.ReadInteger();
    DevNo = reader.ReadInteger();
    const int function =
        ReadChoice(reader, int(FunctionNames().size()), UnknownChoice::Keep, Translate("Funktion"));
    if (StoresChannel()) {
        Port().Channel = reader.ReadInteger();
        Port().Mode = reader.ReadInteger();
    }
    // Applied after the whole record is read, so the port already has its channel and mode when
    // the pins are rebuilt.
    SetFunction(function);
}

void TQuancomInterface::SimStart()
{
    // Cleared first, so a failed load or a missing OpenCard leaves 0 and not the handle of an
    // earlier run.
    Handle = 0;
    if (EnsureQLib() && Qlib().OpenCard)
        Handle = Qlib().OpenCard(std::uint32_t(CardID), std::uint32_t(DevNo));
    // Handed over before the inherited start, so whatever that starts already sees the open card.
    Port().Handle = Handle;
    inherited::SimStart();
}

void TQuancomInterface::SimStop()
{
    // The base stops while the card is still open; closing follows. Zeroing both copies afterwards
    // keeps a second stop from closing the same handle again.
    inherited::SimStop();
    if (QlibLoaded() && Handle != 0 && Qlib().CloseCard)
        Qlib().CloseCard(Handle);
    Handle = 0;
    Port().Handle = 0;
}

void TQuancomInterface::SaveConnection(IniFile& file, const QString& section)
{
    SaveDeviceConnection(file, section, Name, DevNo);
}

void TQuancomInterface::LoadConnection(IniFile& file, const QString& section)
{
    // A connection holds the device number only; card type, function and channel stay as they are.
    DevNo = LoadDeviceConnection(file, section);
}

void TQuancom_ReadDI::Create()
{
    inherited::Create();
    setUp<TQuancom_DINPort>("QLIB - Read Digital Inputs", 1);
}

std::vector<AnsiString> TQuancom_ReadDI::FunctionNames() const
{
    // The position is the function number kept in saved records and used to pick the reader, so
    // entries must not be reordered.
    return {"ReadDI1", "ReadDI8", "ReadDI16", "ReadDI32", "ReadDI64"};
}

void TQuancom_WriteDO::Create()
{
    inherited::Create();
    setUp<TQuancom_DOUTPort>("QLIB - Write Digital Outputs", 1);
}

std::vector<AnsiString> TQuancom_WriteDO::FunctionNames() const
{
    return {"WriteDO1", "WriteDO8", "WriteDO16", "WriteDO32", "WriteDO64"};
}

void TQuancom_WriteDA::Create()
{
    inherited::Create();
    setUp<TQuancom_DAPort>("QLIB - Write Analogue Output", 0);
}

std::vector<AnsiString> TQuancom_WriteDA::FunctionNames() const
{
    // The second entry is function 1, the value the port tests before it latches.
    return {"WriteDA", "WriteDA + LatchDA"};
}

void TQuancom_ReadAD::Create()
{
    inherited::Create();
    setUp<TQuancom_ADPort>("QLIB - Read Analogue Input", 0);
}

std::vector<AnsiString> TQuancom_ReadAD::FunctionNames() const
{
    return {"ReadAD"};
}

void TQuancom_SpecialFunc::Create()
{
    inherited::Create();
    setUp<TQuancom_SpecialPort>("QLIB - Special Function", 0);
}

void TQuancom_SpecialFunc::getKonfigData()
{
    // Goes past the family's own page straight to its building blocks, so no function, channel or
    // mode row appears.
    baseRows();
    if (Dialog)
        cardRows();
}

// Skips the family's version, which would apply DialogFunction, a copy this class's page does not
// refresh.
void TQuancom_SpecialFunc::ApplyConfig()
{
    // The rows wrote CardID and DevNo themselves; there is no function to take over.
    TIOInterface::ApplyConfig();
}

} // namespace mx
