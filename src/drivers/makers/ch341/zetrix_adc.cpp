/*
 * Scans the ADC channels over I2C and turns the readings into voltages or PT100 temperatures.
 * SimStart opens the device; each step then asks Paced whether the request delay has passed and
 * calls Acquire, which requests the next channel and files the answer under the one requested
 * before. Mode, Polarity, Reading and Current live in the port and carry this state from call to
 * call. The voltage device does one acquisition per step, the PT100 device a burst of them,
 * pairing two channels per sensor.
 */
#include "drivers/makers/ch341/zetrix_adc.h"

#include <cmath>
#include <cstdlib>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/ch341/ch341_binding.h"
#include "drivers/makers/ch341/ch341_device_base.h"
#include "io/pin_edit.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TZetrix_ADC_Port)
MX_CLASS_IMPL(TZetrix_ADC_PT100_Port)
MX_CLASS_IMPL(TZetrix_ADC)
MX_CLASS_IMPL(TZetrix_ADC_PT100)

namespace {

constexpr const char* kAdcCaption = "USB ADC";
constexpr const char* kPt100Caption = "USB ADC(PT100)";
constexpr std::uint8_t kRangeHigh = 8;
constexpr std::uint8_t kNegative = 0x40;
constexpr int kPt100Acquisitions = 13;
constexpr Extended kPt100Failed = 10000;

bool disabledPin(const TPin& pin)
{
    return pin.DriverData[zadc::dataDisabled] != 0;
}

void installPinPage(bool pt100)
{
    // Replaces the handler set before, so each device kind installs its own page whenever its
    // configuration is opened.
    PinEditor().OnConfigure = [pt100](TPinEdit& editor) {
        if (TPin* pin = editor.CurrentPin())
            EditZetrixAdcPin(*pin, pt100);
    };
}

void addOptionRows(TIOInterface& device, std::int32_t* reference, std::int32_t& delay)
{
    if (!device.Dialog)
        return;
    device.Dialog->AddCaptionRow(Translate("Optionen"));
    // The PT100 device passes null: its temperature rests on the ratio of two readings, in which
    // the reference voltage cancels out.
    if (reference)
        device.Dialog->AddSpinRow("REFCMP [mV]", *reference, 1, 5200, 60);
    device.Dialog->AddSpinRow("Request Delay [ms]", delay, 0, 1000, 60);
}

} // namespace

std::uint8_t ZetrixAdcCommand(int channel, std::uint8_t mode, std::uint8_t polarity)
{
    static constexpr std::uint8_t kSingle[8] = {0x80, 0xC0, 0x90, 0xD0, 0xA0, 0xE0, 0xB0, 0xF0};
    static constexpr std::uint8_t kDifferential[4] = {0x00, 0x10, 0x20, 0x30};
    // Polarity counts for the differential channels alone. Channel 1 in mode 8 gives 0xC0 + 8 =
    // 0xC8; channel 9 in mode 8 with polarity 0x40 gives 0x10 + 8 + 0x40 = 0x58.
    if (channel < 8)
        return std::uint8_t(mode + kSingle[channel]);
    return std::uint8_t(mode + polarity + kDifferential[channel - 8]);
}

Extended ZetrixPt100Temperature(std::int32_t high, std::int32_t low, Extended shunt)
{
    if (low == 0)
        return kPt100Failed;
    // The sensor's resistance follows from the voltage divider: high 3200, low 2200 and a shunt of
    // 220 give 100 ohms. The rest solves the quadratic resistance curve for its smaller root,
    // which is 0 °C at 100 ohms.
    const Extended r = (Extended(high) / Extended(low) - 1) * shunt;
    const Extended a = 0.00011604L;
    const Extended radicand = 0.152726203204L / (a * a) - (r - 100) / 0.00005802L;
    // Above about 758 ohms the curve has no real solution and the radicand turns negative. The
    // negated comparison also catches NaN.
    if (!(radicand >= 0) || !std::isfinite(double(radicand)))
        return kPt100Failed;
    return 0.390802L / a - std::sqrt(radicand);
}

int EditZetrixAdcPin(TPin& pin, bool pt100, const std::function<int(TPropPage&)>& interact)
{
    TPropPage page;
    page.Caption = pin.Name;
    page.HelpContext = 0;
    page.ShowPinBtn = false;
    // The page edits copies, so leaving it with anything but OK keeps the pin's settings.
    bool disabled = disabledPin(pin);
    int shunt = pin.DriverData[zadc::dataShunt];
    page.AddCheckRow(TranslateU("Kanal deaktivieren"), disabled);
    if (pt100)
        page.AddSpinRow("R shunt [OHM]", shunt, 10, 1000, 60);
    const int result = interact ? page.Run(interact) : page.ShowModal();
    if (result == kPropOk) {
        pin.DriverData[zadc::dataDisabled] = disabled ? 1 : 0;
        if (pt100)
            pin.DriverData[zadc::dataShunt] = shunt;
    }
    return result;
}

// ---- port and acquisition

void TZetrix_ADC_Port::Create()
{
    inherited::Create();
    Name = "ADC";
    SetIsInput(true);
    // Pins are added in channel order, single-ended 0..7 and then differential 8..11, because
    // ChannelPin and Disabled use the channel number as the pin index.
    for (int n = 0; n < 8; ++n)
        AddPin("Single ended CH" + std::to_string(n), "CH" + std::to_string(n), -2.047L, 4.095L, true);
    for (int n = 0; n < 8; n += 2)
        AddPin("Differential CH" + std::to_string(n) + "-CH" + std::to_string(n + 1),
               "DIF" + std::to_string(n) + std::to_string(n + 1), -4.095L, 4.095L, true);
}

TPin* TZetrix_ADC_Port::ChannelPin(int channel)
{
    return channel >= 0 && channel < int(Pins.size()) ? &Pin(channel) : nullptr;
}

bool TZetrix_ADC_Port::Disabled(int channel) const
{
    return channel >= 0 && channel < int(Pins.size()) && disabledPin(Pin(channel));
}

bool TZetrix_ADC_Port::Paced(int delayMs)
{
    const std::int64_t now = GetClock().PerformanceCounter();
    // A counter that ran backwards would block acquisitions until it caught up again, so the
    // interval restarts from now.
    if (now < Stamp)
        Stamp = now;
    const std::int64_t frequency = PerfFrequency();
    // Comparing products avoids a rounding division: at 10,000,000 counts per second a delay of 60
    // ms means 600,000 counts. A delay of 0 lets each call through.
    if (frequency > 0 && (now - Stamp) * 1000 < std::int64_t(delayMs) * frequency)
        return false;
    Stamp = now;
    return true;
}

std::int32_t TZetrix_ADC_Port::convert(int channel)
{
    const auto streamI2C = CH341().StreamI2C;
    if (!streamI2C)
        return 0;
    std::uint8_t out[2] = {0x10, ZetrixAdcCommand(channel, Mode[std::size_t(channel)],
                                                  channel >= 8 ? Polarity[std::size_t(channel - 8)] : 0)};
    std::uint8_t in[2] = {0, 0};
    // A failed transfer reads as 0.
    if (streamI2C(std::uint32_t(BaseAddress), 2, out, 2, in) == 0)
        return 0;
    // The 12-bit result sits left-aligned in the two bytes: 0x7D 0x00 becomes 0x7D0, which is
    // 2000.
    return ((std::int32_t(in[0]) << 8) + in[1]) >> 4;
}

void TZetrix_ADC_Port::Acquire(bool channelsOnly8)
{
    const int limit = channelsOnly8 ? 8 : zadc::kChannels;
    int found = -1;
    // Looks for the next enabled channel up to the end of the range, without wrapping within the
    // call. If none is left, nothing is requested, Current stays and the next call starts at 0.
    // With channelsOnly8 a pass therefore takes nine calls: eight requests and one that runs over
    // 8..11.
    while (ScanPos < zadc::kChannels) {
        const int c = ScanPos++;
        if (c < limit && !Disabled(c)) {
            found = c;
            break;
        }
    }
    if (found >= 0) {
        const int i = found;
        const int k = std::clamp(Current, 0, zadc::kChannels - 1);
        // Requests channel i, but the value returned answers the earlier request for channel k, so
        // everything below works on k's mode, polarity and reading.
        std::int32_t r = convert(i);
        if (Disabled(k) || k >= limit)
            r = 0;
        std::uint8_t& mode = Mode[std::size_t(k)];
        // If i and k are the same channel, the request just sent still used the old range.
        // Repeating it makes the next answer match the new mode; other channels pick up their new
        // mode at their next turn.
        auto again = [&] {
            if (i == k)
                convert(i);
        };
        // Maps 12 bits onto -2047..2047 in mode 0: 0x800 gives -2047 and 0x7FF gives 2047.
        auto fold = [](std::int32_t x) { return x & 0x800 ? (x & 0x7FF) - 2047 : x; };
        if (k < 8) {
            // The limits 500 and 1500 leave a gap so that a channel does not flip between ranges:
            // 1600 moves it to the high range, where it stays until a reading falls below 500. A 0
            // in the high range, which is also what a failed transfer returns, is not stored but
            // does switch back.
            if (mode == kRangeHigh) {
                if (r != 0)
                    Reading[std::size_t(k)] = r;
                if (r < 500) {
                    mode = 0;
                    again();
                }
            } else {
                r = fold(r);
                // Full scale is not stored, as the true value may lie beyond it, but it still
                // switches to the high range below.
                if (r != 2047)
                    Reading[std::size_t(k)] = r;
                if (r > 1500) {
                    mode = kRangeHigh;
                    again();
                }
            }
        } else {
            std::uint8_t& polarity = Polarity[std::size_t(k - 8)];
            if (mode == kRangeHigh) {
                // Taken before the polarity is reset, since r was measured with the old one. The
                // sign is applied only after the limit test; negated earlier, each negative
                // channel would count as below 500.
                const bool negative = polarity == kNegative;
                if (r < 500) {
                    mode = 0;
                    polarity = 0;
                    again();
                }
                if (negative)
                    r = -r;
                if (r != 0)
                    Reading[std::size_t(k)] = r;
            } else {
                r = fold(r);
                if (r != 2047 && r != -2046)
                    Reading[std::size_t(k)] = r;
                if (std::abs(r) > 1500) {
                    mode = kRangeHigh;
                    // The sign seen in mode 0 picks the polarity for the high range: -1600 selects
                    // kNegative, and later readings arrive positive and are negated.
                    polarity = r < 0 ? kNegative : 0;
                    again();
                }
            }
        }
    }
    if (ScanPos >= zadc::kChannels)
        ScanPos = 0;
    if (found >= 0)
        Current = found;
}

void TZetrix_ADC_PT100_Port::Create()
{
    // Skips TZetrix_ADC_Port::Create on purpose, which would add the twelve voltage pins.
    TIOPort::Create();
    Name = "TEMP";
    SetIsInput(true);
    for (int s = 1; s <= 4; ++s) {
        TPin& pin = AddPin("T" + std::to_string(s) + " [\xB0" "C] (CH" + std::to_string(2 * s - 2) + ",CH" +
                               std::to_string(2 * s - 1) + ")",
                           "T" + std::to_string(s), -80, 900, true);
        pin.DriverFlags[2] = 2;
        pin.DriverData[zadc::dataShunt] = 220;
    }
}

// ---- ADC device

void TZetrix_ADC::Create()
{
    inherited::Create();
    LoadCH341Library();
    Name = "USB ADC";
    Port = AddPort<TZetrix_ADC_Port>();
    BuildFlatPinList();
}

void TZetrix_ADC::MachEsJetzt()
{
    if (!CH341Loaded() || !Running || !Port->Paced(RequestDelay))
        return;
    Port->Acquire(false);
    // Current is now the channel just requested, so with several channels enabled its pin shows
    // the reading from the previous pass. A reading of 2000 gives 2.0 V at a reference of 4095 mV
    // and about 2.44 V at 5000 mV.
    if (TPin* pin = Port->ChannelPin(Port->Current))
        pin->SetValue(Extended(Port->Reading[std::size_t(Port->Current)]) / 1000 * (Extended(Reference) / 4095));
}

void TZetrix_ADC::getKonfigData()
{
    inherited::getKonfigData();
    CheckCH341Driver(LoadCH341Library, kAdcCaption);
    AddCH341DeviceRows(*this, 255);
    addOptionRows(*this, &Reference, RequestDelay);
    installPinPage(false);
}

void TZetrix_ADC::ApplyConfig()
{
    inherited::ApplyConfig();
    ApplyCH341DeviceIndex(*this);
}

void TZetrix_ADC::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    // readFromStream takes the two values in this same order.
    writer.WriteInteger(Reference);
    writer.WriteInteger(RequestDelay);
}

void TZetrix_ADC::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    Reference = reader.ReadInteger();
    RequestDelay = reader.ReadInteger();
}

void TZetrix_ADC::SimStart()
{
    if (!OpenCH341Device(*this, kAdcCaption))
        return;
    if (CH341().SetStream)
        CH341().SetStream(std::uint32_t(BaseAddress), 2);
    inherited::SimStart();
    // Acquire skips disabled channels, so their pins would otherwise keep a value from an earlier
    // run.
    for (auto& pin : Port->Pins)
        if (disabledPin(*pin))
            pin->SetValue(0);
}

void TZetrix_ADC::SimStop()
{
    CloseCH341Device(*this);
}

// ---- PT100 device

void TZetrix_ADC_PT100::Create()
{
    inherited::Create();
    LoadCH341Library();
    Name = "USB ADC (PT100)";
    Port = AddPort<TZetrix_ADC_PT100_Port>();
    BuildFlatPinList();
}

void TZetrix_ADC_PT100::MachEsJetzt()
{
    if (!CH341Loaded() || !Running || !Port->Paced(RequestDelay))
        return;
    // Thirteen calls cover more than the nine of a full pass, so each sensor is computed at least
    // once per step.
    for (int n = 0; n < kPt100Acquisitions; ++n) {
        Port->Acquire(true);
        const int k = Port->Current;
        // Only an odd channel completes a pair. When it is requested, the even channel's answer
        // has just arrived, while its own reading dates from the pass before; while that is still
        // 0, the temperature comes out as 10000. Channel 3 belongs to pin 1, T2.
        if (k % 2 == 0 || k >= 8)
            continue;
        TPin& pin = Port->Pin((k - 1) / 2);
        pin.Configurable = true;
        pin.SetValue(ZetrixPt100Temperature(Port->Reading[std::size_t(k - 1)], Port->Reading[std::size_t(k)],
                                            Extended(pin.DriverData[zadc::dataShunt])));
    }
}

void TZetrix_ADC_PT100::getKonfigData()
{
    inherited::getKonfigData();
    CheckCH341Driver(LoadCH341Library, kPt100Caption);
    AddCH341DeviceRows(*this, 255);
    addOptionRows(*this, nullptr, RequestDelay);
    installPinPage(true);
}

void TZetrix_ADC_PT100::ApplyConfig()
{
    inherited::ApplyConfig();
    ApplyCH341DeviceIndex(*this);
}

void TZetrix_ADC_PT100::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteInteger(Reference);
    writer.WriteInteger(RequestDelay);
}

void TZetrix_ADC_PT100::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    Reference = reader.ReadInteger();
    RequestDelay = reader.ReadInteger();
}

void TZetrix_ADC_PT100::SimStart()
{
    if (!OpenCH341Device(*this, kPt100Caption))
        return;
    if (CH341().SetStream)
        CH341().SetStream(std::uint32_t(BaseAddress), 2);
    inherited::SimStart();
    for (auto& pin : Port->Pins) {
        pin->SetValue(0);
        pin->HistoryDepth = 99;
    }
}

void TZetrix_ADC_PT100::SimStop()
{
    CloseCH341Device(*this);
}

} // namespace mx
