/*
 * Drives a two-channel DAC and an eight-relay module by shifting serial data out on the CH341's
 * lines. In each step the device reads its pins and hands the value to a SentRecord, which calls
 * the sending code when a write is due. The DAC sends its bits as one prepared SPI stream, the
 * relay module as single SetOutput calls with pauses between them. SimStart forgets the last
 * value, so the first step of a run writes the outputs.
 */
#include "drivers/makers/ch341/zetrix_outputs.h"

#include "drivers/makers/ch341/ch341_binding.h"
#include "drivers/makers/ch341/ch341_device_base.h"
#include "io/io_services.h"

namespace mx {

MX_CLASS_IMPL(TZetrix_DAC_Port)
MX_CLASS_IMPL(TZetrix_DAC)
MX_CLASS_IMPL(TZetrix_Tresk_Port)
MX_CLASS_IMPL(TZetrix_Tresk)

namespace {

constexpr const char* kDacCaption = "USB DAC";
constexpr const char* kTreskCaption = "USB Tresk";
constexpr int kTreskPauseMs = 5;

} // namespace

void BuildDacBitStream(std::uint32_t word, std::vector<std::uint8_t>& out)
{
    // Each byte is one state of the lines: 0x10 carries the data, 0x04 the clock. Every bit,
    // highest first, is set with the clock low and held while it goes high. Bit 0 stays low during
    // the word and rises at the end, which makes 50 bytes per word.
    out.push_back(0x00);
    for (int bit = 23; bit >= 0; --bit) {
        const std::uint8_t d = (word >> bit) & 1 ? 0x10 : 0x00;
        out.push_back(d);
        out.push_back(d | 0x04);
    }
    out.push_back(0x01);
}

std::vector<std::uint8_t> DacBitStream(std::uint16_t a, std::uint16_t b)
{
    std::vector<std::uint8_t> stream;
    stream.reserve(100);
    // Multiplying by 16 left-aligns the 12-bit value below the top byte: b = 1000 gives 0x213E80.
    // Values above 4095 would spill into the top byte.
    BuildDacBitStream((0x00u << 16) + a * 16u, stream);
    BuildDacBitStream((0x21u << 16) + b * 16u, stream);
    return stream;
}

std::vector<TreskWord> TreskSequence(std::uint8_t v)
{
    // Produces 29 words: two idle ones, three per bit and three for the closing pulse on 0x01.
    // Data is on 0x20 and the clock on 0x08, so a set bit gives 0x20, 0x28, 0x20. The pause before
    // each falling edge holds the pulse; nine pauses of 5 ms make a write last at least 45 ms.
    std::vector<TreskWord> seq{{0x00, false}, {0x00, false}};
    for (int bit = 7; bit >= 0; --bit) {
        const std::uint8_t d = (v >> bit) & 1 ? 0x20 : 0x00;
        seq.push_back({d, false});
        seq.push_back({std::uint8_t(d | 0x08), false});
        seq.push_back({d, true});
    }
    seq.push_back({0x00, false});
    seq.push_back({0x01, false});
    seq.push_back({0x00, true});
    return seq;
}

// ---- DAC

void TZetrix_DAC_Port::Create()
{
    inherited::Create();
    Name = "DAC";
    SetIsInput(false);
    for (const char* ch : {"A", "B"}) {
        TPin& pin = AddPin(AnsiString("DAC ") + ch, ch, 0, 4.095L, true);
        pin.RawMax = 4095;
    }
}

void TZetrix_DAC::Create()
{
    inherited::Create();
    LoadCH341Library();
    Name = "USB DAC";
    Port = AddPort<TZetrix_DAC_Port>();
    BuildFlatPinList();
}

void TZetrix_DAC::MachEsJetzt()
{
    if (!CH341Loaded() || !Running)
        return;
    const std::uint16_t a = Port->Pin(0).GetRawValue();
    const std::uint16_t b = Port->Pin(1).GetRawValue();
    // A stream the library refuses (module unplugged) counts as not written and goes out again next step.
    Port->Sent.Update(std::uint32_t(a) << 16 | b, [&](std::uint32_t) {
        std::vector<std::uint8_t> stream = DacBitStream(a, b);
        const auto write = CH341().BitStreamSPI;
        return write && write(std::uint32_t(BaseAddress), std::uint32_t(stream.size()), stream.data()) != 0;
    });
}

void TZetrix_DAC::getKonfigData()
{
    inherited::getKonfigData();
    CheckCH341Driver(LoadCH341Library, kDacCaption);
    AddCH341DeviceRows(*this, 255);
}

void TZetrix_DAC::ApplyConfig()
{
    inherited::ApplyConfig();
    ApplyCH341DeviceIndex(*this);
}

void TZetrix_DAC::SimStart()
{
    if (!OpenCH341Device(*this, kDacCaption))
        return;
    inherited::SimStart();
    // Makes D0..D5 outputs and sets them to 0x01, the level on which each DAC word ends.
    if (CH341().Set_D5_D0)
        CH341().Set_D5_D0(std::uint32_t(BaseAddress), 0x3F, 1);
    Port->Sent.Forget();
}

void TZetrix_DAC::SimStop()
{
    CloseCH341Device(*this);
}

// ---- Tresk

void TZetrix_Tresk_Port::Create()
{
    inherited::Create();
    Name = "REL";
    SetIsInput(false);
    for (int n = 1; n <= 8; ++n)
        AddPin("REL" + std::to_string(n), "REL" + std::to_string(n), 0, kHigh, false);
}

void TZetrix_Tresk::Create()
{
    inherited::Create();
    LoadCH341Library();
    Name = "USB Tresk";
    Port = AddPort<TZetrix_Tresk_Port>();
    BuildFlatPinList();
}

void TZetrix_Tresk::MachEsJetzt()
{
    if (!CH341Loaded() || !Running)
        return;
    const auto v = std::uint8_t(Port->ReadWord16() & 0xFF);
    // The whole sequence is shifted out; a call the library refuses leaves the byte unwritten for the next step.
    Sent.Update(v, [&](std::uint8_t) {
        const auto setOutput = CH341().SetOutput;
        bool took = setOutput != nullptr;
        // A refused word does not break off the loop; the remaining words still go out, and the
        // next step repeats the byte from its first bit.
        for (const TreskWord& w : TreskSequence(v)) {
            if (w.pauseBefore)
                SleepMs(kTreskPauseMs);
            if (setOutput && setOutput(std::uint32_t(BaseAddress), 0x3F, 0x3F, w.data) == 0)
                took = false;
        }
        return took;
    });
}

void TZetrix_Tresk::getKonfigData()
{
    inherited::getKonfigData();
    CheckCH341Driver(LoadCH341Library, kTreskCaption);
    AddCH341DeviceRows(*this, 255);
}

void TZetrix_Tresk::ApplyConfig()
{
    inherited::ApplyConfig();
    ApplyCH341DeviceIndex(*this);
}

void TZetrix_Tresk::SimStart()
{
    if (!OpenCH341Device(*this, kTreskCaption))
        return;
    inherited::SimStart();
    Sent.Forget();
}

void TZetrix_Tresk::SimStop()
{
    CloseCH341Device(*this);
}

} // namespace mx
