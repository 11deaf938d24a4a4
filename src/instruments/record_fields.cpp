#include "instruments/record_fields.h"

#include "core/stream.h"
#include "platform/real48.h"

namespace mx {

void WriteRawReal48(TWriter& w, Extended v)
{
    const Real48Bytes b = EncodeReal48(v);
    w.Write(b.data(), b.size());
}

Extended ReadRawReal48(TReader& r)
{
    Real48Bytes b{};
    r.Read(b.data(), b.size());
    return DecodeReal48(b);
}

} // namespace mx
