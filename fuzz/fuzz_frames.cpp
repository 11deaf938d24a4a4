// Frames from the outside: meter frames (the first byte picks the model), the collectors that cut them out
// of the byte stream, the TCP link's packets and SNMP replies.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drivers/instruments/decoders/code_frame_decoders.h"
#include "drivers/instruments/decoders/meter_decoders.h"
#include "drivers/instruments/decoders/meter_framing.h"
#include "net/link_packet.h"
#include "net/snmp/snmp_ber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const auto formats = mx::MeterFormats();
    const mx::MeterFormat& format = formats[data[0] % formats.size()];
    const mx::AnsiString frame(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<double> values(std::size_t(format.channels), 0.0);
    mx::AnsiString display;
    mx::DecodeMeterFrame(format, frame).ApplyTo(values, display);

    mx::LineFrameCollector lines;
    for (const mx::AnsiString& line : lines.Append(mx::TextOfRead(frame)))
        mx::DecodeMeterFrame(format, line);
    mx::StxFrameCollector stx;
    if (auto f = stx.Append(frame))
        mx::DecodeMeterFrame(format, *f);

    // The HID meters' own frames and the VC 608's bracketed pairs.
    mx::DecodeM3890dFrame(frame);
    mx::Vc1008State vc1008;
    mx::DecodeVc1008Frame(frame, vc1008);
    mx::AnsiString collected = frame, pairs;
    if (mx::CutVc608Frame(collected, pairs)) {
        mx::Vc608Memory memory;
        mx::DecodeVc608Frame(mx::Vc608BytesOfPairs(pairs), memory);
    }

    if (size - 1 >= mx::kLinkPacketSize)
        mx::DecodeLinkPacket(data + 1);

    mx::SnmpMessage reply;
    if (mx::DecodeSnmpMessage(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), reply)) {
        QByteArray again;
        mx::EncodeSnmpMessage(reply, again);
    }
    return 0;
}
