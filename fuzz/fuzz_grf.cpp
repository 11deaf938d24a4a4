// Recorder files (GRF): a damaged file ends with an error text, never a crash or a huge allocation.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "instruments/grf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    mx::TGrfDocument doc;
    QString error;
    if (mx::ReadGrf(bytes, 8, doc, error))
        (void)mx::WriteGrf(doc); // what was read can be written again
    return 0;
}
