// The typed value reader on arbitrary bytes: the first byte picks the sequence of reads, the rest is the
// stream. Every read ends with a value or EStreamError.
#include <cstddef>
#include <cstdint>

#include <QBuffer>
#include <QByteArray>

#include "core/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::uint32_t pick = data[0];
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        mx::TReader r(buffer, 64); // a small buffer crosses its refill often
        for (int i = 0; i < 256; ++i) {
            switch ((pick + std::uint32_t(i)) % 9) {
            case 0:
                r.ReadInteger();
                break;
            case 1:
                r.ReadInt64();
                break;
            case 2:
                r.ReadBoolean();
                break;
            case 3:
                r.ReadFloat();
                break;
            case 4:
                r.ReadString();
                break;
            case 5:
                r.ReadChar();
                break;
            case 6:
                r.NextValue();
                r.ReadValue();
                break;
            case 7: {
                char b[11];
                r.Read(b, sizeof b);
                break;
            }
            default:
                r.ReadExtendedRaw();
                break;
            }
            pick = pick * 1103515245u + 12345u;
        }
    } catch (const mx::EStreamError&) {
    }
    return 0;
}
