/*
 * Reads and writes field groups that several recorder records share. Each writer has a reader that
 * takes the same fields in the same order, and the stream carries no field names, so both halves
 * of a pair have to change together.
 */
#include "instruments/record_fields.h"

#include "core/stream.h"
#include "instruments/chart.h"
#include "platform/real48.h"

namespace mx {

void WriteRawReal48(TWriter& w, Extended v)
{
    // The bytes go out without a type marker, so the reader has to know that a real stands here.
    const Real48Bytes b = EncodeReal48(v);
    w.Write(b.data(), b.size());
}

Extended ReadRawReal48(TReader& r)
{
    Real48Bytes b{};
    r.Read(b.data(), b.size());
    return DecodeReal48(b);
}

void WriteChartPrintSettings(TWriter& w, const TGraf& chart)
{
    w.WriteInteger(std::int32_t(chart.PrintOffset.x()));
    w.WriteInteger(std::int32_t(chart.PrintOffset.y()));
    w.WriteInteger(std::int32_t(chart.PreviewOffset.x()));
    w.WriteInteger(std::int32_t(chart.PreviewOffset.y()));
    w.WriteInteger(std::int32_t(chart.PrintSizePosition));
    w.WriteFloat(chart.PrintSize);
    w.WriteString(chart.Title);
    w.WriteBoolean(chart.PrintBlackWhite);
    w.WriteBoolean(chart.PrintCentered);
    w.WriteBoolean(chart.PrintBackground);
    w.WriteInteger(std::int32_t(chart.PrinterIndex));
    w.WriteInteger(std::int32_t(chart.PrintOrientation));
    WriteStringList(w, chart.CommentLines);
}

void ReadChartPrintSettings(TReader& r, TGraf& chart)
{
    // Separate statements fix the order x, then y; as arguments of the QPoint constructor the two
    // reads could run in either order.
    const int px = r.ReadInteger(), py = r.ReadInteger();
    chart.PrintOffset = QPoint(px, py);
    const int vx = r.ReadInteger(), vy = r.ReadInteger();
    chart.PreviewOffset = QPoint(vx, vy);
    chart.PrintSizePosition = r.ReadInteger();
    // WriteFloat and ReadFloat work on the stream's float type, so the value is narrowed back to
    // double here.
    chart.PrintSize = double(r.ReadFloat());
    chart.Title = r.ReadString();
    chart.PrintBlackWhite = r.ReadBoolean();
    chart.PrintCentered = r.ReadBoolean();
    chart.PrintBackground = r.ReadBoolean();
    chart.PrinterIndex = r.ReadInteger();
    chart.PrintOrientation = r.ReadInteger();
    ReadStringList(r, chart.CommentLines);
}

} // namespace mx
