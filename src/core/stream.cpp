/*
 * Turns integers, floats, booleans and text into a tagged binary stream over a QIODevice and back.
 * The writer puts a one-byte type tag before each value, except raw extended floats, and picks the
 * shortest form that fits; the reader chooses the decoding by that tag. Both keep a block buffer,
 * so while one is in use the device's own position differs from the logical one that GetPosition
 * reports. Failures surface as EStreamError, which callers can extend with object names on the way
 * out.
 */
#include "core/stream.h"

#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/extended.h"
#include "platform/text.h"

namespace mx {

const char* const kInvalidPropertyValue = "Ungültiger Eigenschaftswert";
const char* const kStreamReadError = "Stream-Lesefehler";
const char* const kStreamWriteError = "Stream-Schreibfehler";

namespace {

// No text in a project comes near this; a larger length can only come from a damaged stream.
constexpr std::int64_t kMaxTextBytes = 256 * 1024 * 1024;

// Marked noreturn, as are the two below, so a switch default can end in the call without a return
// after it.
[[noreturn]] void throwInvalidValue()
{
    throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
}
[[noreturn]] void throwReadError()
{
    throw EStreamError(EStreamError::ReadError, kStreamReadError);
}
[[noreturn]] void throwWriteError()
{
    throw EStreamError(EStreamError::WriteError, kStreamWriteError);
}

// Low byte first, whatever the machine's byte order: 300 in two bytes becomes 2C 01.
inline void putLE(std::uint8_t* p, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The result is not sign-extended; callers cast it to the signed type of the stored width, so FF
// FF becomes -1 only through int16_t.
inline std::uint64_t getLE(const std::uint8_t* p, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Encodes an integer with its tag into out; returns the number of bytes (2, 3, 5 or 9).
inline std::size_t encodeInteger(std::int64_t value, std::uint8_t* out)
{
    // The narrowest signed range that holds the value wins: 127 takes two bytes, 128 already needs
    // the 16-bit form and three.
    if (value >= -128 && value <= 127) {
        out[0] = vaInt8;
        out[1] = static_cast<std::uint8_t>(value);
        return 2;
    }
    if (value >= -32768 && value <= 32767) {
        out[0] = vaInt16;
        putLE(out + 1, static_cast<std::uint64_t>(value), 2);
        return 3;
    }
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
        out[0] = vaInt32;
        putLE(out + 1, static_cast<std::uint64_t>(value), 4);
        return 5;
    }
    out[0] = vaInt64;
    putLE(out + 1, static_cast<std::uint64_t>(value), 8);
    return 9;
}

// UTF-16LE bytes (tag 18) to Windows-1252; lone surrogates and characters the code page lacks become '?'.
AnsiString utf16leToAnsi(const std::string& bytes)
{
    // Left uninitialized because the loop sets every character. The bytes go through uint8_t since
    // a plain char may be signed, and a sign-extended low byte would overwrite the high one.
    QString text(static_cast<qsizetype>(bytes.size() / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                              (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8)));
    return QToAnsi(text);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// EStreamError

EStreamError::EStreamError(Kind kind, std::string base, std::string detail, bool named)
    : std::runtime_error(base + ": " + detail), m_kind(kind), m_base(std::move(base)),
      m_detail(std::move(detail)), m_named(named)
{
}

// Field and value arrive in the code page and are converted, as the detail text is UTF-8. Passing
// false for `named` makes the first ForObject join its name with a comma.
EStreamError EStreamError::UnknownValue(const AnsiString& field, const AnsiString& value)
{
    return EStreamError(InvalidValue, kInvalidPropertyValue, AnsiToUtf8(field) + " = " + AnsiToUtf8(value),
                        false);
}

// Returns a new error with the object put in front and leaves this one as it is. The innermost
// object is set off by a comma, outer ones by a slash: "Typ = 7" becomes "R1, Typ = 7", then "Main
// / R1, Typ = 7".
EStreamError EStreamError::ForObject(const AnsiString& object) const
{
    const std::string name = AnsiToUtf8(object);
    if (m_named)
        return EStreamError(m_kind, m_base, name + " / " + m_detail, true);
    return EStreamError(m_kind, m_base, m_detail.empty() ? name : name + ", " + m_detail, true);
}

// Both bounds are inclusive. The check runs on the 64-bit value before it is narrowed; otherwise
// 4294967297 would pass as 1. Under a rule other than Refuse the number is returned without a
// check, so the caller must cope with values outside the range.
std::int32_t StoredChoice(std::int64_t value, int first, int last, UnknownChoice rule,
                          const AnsiString& field)
{
    if (rule == UnknownChoice::Refuse && (value < first || value > last))
        throw EStreamError::UnknownValue(field, std::to_string(value));
    return std::int32_t(value);
}

std::int32_t ReadChoice(TReader& reader, int first, int last, UnknownChoice rule, const AnsiString& field)
{
    return StoredChoice(reader.ReadInteger(), first, last, rule, field);
}

// No range check here: the caller gets the stored number even when it matches no known choice.
std::int32_t ReadKeptChoice(TReader& reader)
{
    return reader.ReadInteger();
}

// ---------------------------------------------------------------------------------------------------------
// TWriter

TWriter::TWriter(QIODevice& stream, int bufferSize)
    : m_stream(stream), m_buffer(static_cast<std::size_t>(std::max(bufferSize, 1)))
{
    // The writer may start in the middle of a stream; its positions are absolute stream positions,
    // not counted from here.
    m_origin = m_stream.pos();
}

TWriter::~TWriter()
{
    try {
        FlushBuffer();
    } catch (const EStreamError&) {
        // A destructor must not throw; callers that care flush explicitly.
    }
}

void TWriter::Write(const void* bytes, std::size_t n)
{
    const auto* src = static_cast<const std::uint8_t*>(bytes);
    while (n > 0) {
        // A full buffer has m_pos and m_len both at its size, so the flush leaves m_pos at 0 and
        // the next chunk is at least one byte.
        if (m_pos == m_buffer.size())
            FlushBuffer();
        const std::size_t chunk = std::min(n, m_buffer.size() - m_pos);
        std::memcpy(m_buffer.data() + m_pos, src, chunk);
        m_pos += chunk;
        // m_len marks the end of the buffered bytes and may lie beyond m_pos after a move back;
        // patching there must not shorten it.
        m_len = std::max(m_len, m_pos);
        src += chunk;
        n -= chunk;
    }
}

void TWriter::WriteInteger(std::int32_t value)
{
    // Five bytes are the most a 32-bit value can take (tag and four), so with that much room it is
    // encoded in place. Otherwise it goes through Write, which splits it across a flush.
    if (m_buffer.size() - m_pos >= 5) {
        m_pos += encodeInteger(value, m_buffer.data() + m_pos);
        m_len = std::max(m_len, m_pos);
        return;
    }
    std::uint8_t out[9];
    Write(out, encodeInteger(value, out));
}

// Small values still get the short forms, so a reader of this field must accept all four integer
// tags, as ReadInt64 does.
void TWriter::WriteInteger(std::int64_t value)
{
    std::uint8_t out[9];
    Write(out, encodeInteger(value, out));
}

void TWriter::WriteBoolean(bool value)
{
    writeTag(value ? vaTrue : vaFalse);
}

// Always eleven bytes: the tag and the ten of the extended format.
void TWriter::WriteFloat(Extended value)
{
    std::uint8_t out[11];
    out[0] = vaExtended;
    const Extended10 bytes = EncodeExtended(value);
    std::memcpy(out + 1, bytes.data(), bytes.size());
    Write(out, sizeof out);
}

// Without a tag the reader cannot recognize the value; it must call ReadExtendedRaw at exactly
// this place.
void TWriter::WriteExtendedRaw(Extended value)
{
    const Extended10 bytes = EncodeExtended(value);
    Write(bytes.data(), bytes.size());
}

// Seven-bit text is stored as it is, with a one-byte length up to 255 bytes and a four-byte length
// above. Other text goes out as UTF-8 with a four-byte length, however short: "ü" has length 2,
// for C3 BC.
void TWriter::WriteString(const AnsiString& text)
{
    const bool ascii = IsSevenBit(text);
    const std::string utf8 = ascii ? std::string() : AnsiToUtf8(text);
    const std::string& payload = ascii ? text : utf8;
    // Checked on the converted bytes, since UTF-8 can be longer than the text, and the length is
    // read back as a signed 32-bit number.
    if (payload.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throwWriteError();

    std::uint8_t head[5];
    if (ascii && payload.size() <= 255) {
        head[0] = vaString;
        head[1] = static_cast<std::uint8_t>(payload.size());
        Write(head, 2);
    } else {
        head[0] = ascii ? vaLString : vaUTF8String;
        putLE(head + 1, payload.size(), 4);
        Write(head, 5);
    }
    Write(payload.data(), payload.size());
}

void TWriter::WriteChar(char c)
{
    WriteString(AnsiString(1, c));
}

std::int64_t TWriter::GetPosition() const
{
    return m_origin + static_cast<std::int64_t>(m_pos);
}

void TWriter::SetPosition(std::int64_t p)
{
    // Bytes already buffered beyond p stay and are written out later, so moving back to patch a field and
    // then forward again loses nothing.
    if (p >= m_origin && p <= m_origin + static_cast<std::int64_t>(m_len)) {
        m_pos = static_cast<std::size_t>(p - m_origin);
        return;
    }
    // Outside the buffered range the pending bytes must reach the stream at their old place before
    // m_origin changes. This happens even when the new position is then refused.
    FlushBuffer();
    if (p < 0 || !m_stream.seek(p))
        throwWriteError();
    m_origin = p;
}

void TWriter::FlushBuffer()
{
    if (m_len == 0)
        return;
    // Someone else may have moved the device since the last flush; m_origin says where the buffer
    // belongs.
    if (m_stream.pos() != m_origin && !m_stream.isSequential() && !m_stream.seek(m_origin))
        throwWriteError();
    const char* data = reinterpret_cast<const char*>(m_buffer.data());
    std::size_t done = 0;
    // A device may take fewer bytes than offered. Zero counts as failure too, or the loop would
    // never end.
    while (done < m_len) {
        const qint64 written = m_stream.write(data + done, static_cast<qint64>(m_len - done));
        if (written <= 0)
            throwWriteError();
        done += static_cast<std::size_t>(written);
    }
    // The stream now stands behind the written bytes; carry on at the logical position.
    const std::int64_t logical = m_origin + static_cast<std::int64_t>(m_pos);
    m_origin += static_cast<std::int64_t>(m_len);
    m_pos = 0;
    m_len = 0;
    // Differs only when the position was moved back inside the buffer. With origin 100, 50 bytes
    // buffered and m_pos 10, the stream stands at 150 and must return to 110.
    if (logical != m_origin) {
        if (!m_stream.seek(logical))
            throwWriteError();
        m_origin = logical;
    }
}

// ---------------------------------------------------------------------------------------------------------
// TReader

TReader::TReader(QIODevice& stream, int bufferSize)
    : m_stream(stream), m_buffer(static_cast<std::size_t>(std::max(bufferSize, 1)))
{
}

// The device has read ahead of what was consumed. Stepping back by the unread rest lets the next
// user of the stream continue right behind the last value read.
TReader::~TReader()
{
    if (m_end > m_pos && !m_stream.isSequential())
        m_stream.seek(m_stream.pos() - static_cast<qint64>(m_end - m_pos));
}

// Call it only with the buffer used up, as it overwrites the contents. Both marks are reset before
// the check, so the buffer is empty and not stale after a failure. The end of the stream is an
// error here as well.
void TReader::fill()
{
    const qint64 got =
        m_stream.read(reinterpret_cast<char*>(m_buffer.data()), static_cast<qint64>(m_buffer.size()));
    m_pos = 0;
    m_end = 0;
    if (got <= 0)
        throwReadError();
    m_end = static_cast<std::size_t>(got);
}

void TReader::Read(void* bytes, std::size_t n)
{
    auto* dst = static_cast<std::uint8_t*>(bytes);
    while (n > 0) {
        if (m_pos == m_end)
            fill();
        const std::size_t chunk = std::min(n, m_end - m_pos);
        std::memcpy(dst, m_buffer.data() + m_pos, chunk);
        m_pos += chunk;
        dst += chunk;
        n -= chunk;
    }
}

std::uint8_t TReader::ReadValue()
{
    if (m_pos == m_end)
        fill();
    return m_buffer[m_pos++];
}

// Peeks at the tag without consuming it, so a caller can choose a method that reads the tag
// itself. The buffer then holds at least that byte, which makes a following ++m_pos valid.
std::uint8_t TReader::NextValue()
{
    if (m_pos == m_end)
        fill();
    return m_buffer[m_pos];
}

std::int32_t TReader::ReadInteger()
{
    // Fast path: tag and payload are in the buffer.
    if (m_end - m_pos >= 5) {
        const std::uint8_t* p = m_buffer.data() + m_pos;
        switch (p[0]) {
        case vaInt8:
            m_pos += 2;
            return static_cast<std::int8_t>(p[1]);
        case vaInt16:
            m_pos += 3;
            return static_cast<std::int16_t>(getLE(p + 1, 2));
        case vaInt32:
            m_pos += 5;
            return static_cast<std::int32_t>(getLE(p + 1, 4));
        default:
            // A 64-bit tag ends here too, even for a small number. The tag stays unread, as in the
            // slow path below.
            throwInvalidValue();
        }
    }
    // Near the end of the buffer the payload may lie partly in the next block, so Read fetches it
    // across the boundary.
    std::uint8_t b[4];
    switch (NextValue()) {
    case vaInt8:
        ++m_pos;
        Read(b, 1);
        return static_cast<std::int8_t>(b[0]);
    case vaInt16:
        ++m_pos;
        Read(b, 2);
        return static_cast<std::int16_t>(getLE(b, 2));
    case vaInt32:
        ++m_pos;
        Read(b, 4);
        return static_cast<std::int32_t>(getLE(b, 4));
    default:
        throwInvalidValue();
    }
}

std::int64_t TReader::ReadInt64()
{
    if (NextValue() != vaInt64)
        return ReadInteger();
    ++m_pos;
    std::uint8_t b[8];
    Read(b, 8);
    return static_cast<std::int64_t>(getLE(b, 8));
}

bool TReader::ReadBoolean()
{
    // Only the tag byte is consumed, as a boolean has no payload; a tag other than vaTrue gives
    // false.
    return ReadValue() == vaTrue;
}

Extended TReader::ReadExtendedRaw()
{
    std::uint8_t b[10];
    Read(b, sizeof b);
    return DecodeExtended(b);
}

Extended TReader::ReadFloat()
{
    switch (NextValue()) {
    case vaExtended:
        ++m_pos;
        return ReadExtendedRaw();
    case vaDouble: {
        ++m_pos;
        std::uint8_t b[8];
        Read(b, sizeof b);
        return static_cast<Extended>(DecodeDouble(b));
    }
    default:
        // Integers are accepted for a float. The tag was only peeked at, so ReadInt64 still finds
        // it and refuses whatever is no integer.
        return static_cast<Extended>(ReadInt64());
    }
}

std::string TReader::readBlock(std::int64_t n)
{
    if (n < 0 || n > kMaxTextBytes)
        throwReadError();
    std::string out;
    if (!m_stream.isSequential()) {
        // Refuse before allocating: a damaged length must not cost memory.
        const std::int64_t remaining =
            static_cast<std::int64_t>(m_end - m_pos) + std::max<qint64>(0, m_stream.size() - m_stream.pos());
        if (n > remaining)
            throwReadError();
        out.resize(static_cast<std::size_t>(n));
        Read(out.data(), out.size());
        return out;
    }
    // A sequential stream cannot tell its size: grow only as bytes arrive.
    constexpr std::size_t kChunk = 64 * 1024;
    // At most 64 KiB are allocated ahead of the data: 150000 bytes arrive as 65536, 65536 and
    // 18928. If the stream ends early, Read throws.
    while (static_cast<std::int64_t>(out.size()) < n) {
        const std::size_t chunk = std::min<std::size_t>(kChunk, static_cast<std::size_t>(n) - out.size());
        const std::size_t at = out.size();
        out.resize(at + chunk);
        Read(out.data() + at, chunk);
    }
    return out;
}

std::int64_t TReader::readLength()
{
    std::uint8_t b[4];
    Read(b, sizeof b);
    // The cast to 32 bits keeps the sign, so FF FF FF FF becomes -1 and is refused by the callers'
    // range checks instead of passing as about 4 billion.
    return static_cast<std::int32_t>(getLE(b, 4));
}

AnsiString TReader::ReadString()
{
    switch (ReadValue()) {
    case vaString: {
        std::uint8_t n;
        Read(&n, 1);
        return readBlock(n);
    }
    case vaLString:
        return readBlock(readLength());
    case vaUTF8String:
        return Utf8ToAnsi(readBlock(readLength()));
    case vaWString: {
        const std::int64_t chars = readLength();
        // The length counts 16-bit units, so half the byte limit applies before doubling.
        if (chars < 0 || chars > kMaxTextBytes / 2)
            throwReadError();
        return utf16leToAnsi(readBlock(2 * chars));
    }
    default:
        throwInvalidValue();
    }
}

// Goes through ReadString, so it accepts each of the string tags; an empty string reads as the
// null character.
char TReader::ReadChar()
{
    const AnsiString text = ReadString();
    if (text.size() > 1)
        throwInvalidValue();
    return text.empty() ? '\0' : text[0];
}

// The device stands behind the whole buffer; with 4096 bytes read and 100 consumed, subtracting
// the other 3996 gives 100.
std::int64_t TReader::GetPosition() const
{
    return m_stream.pos() - static_cast<std::int64_t>(m_end - m_pos);
}

void TReader::SetPosition(std::int64_t p)
{
    // The read-ahead is dropped even for a target inside it, because the device moves and the
    // buffered bytes would no longer match its position.
    m_pos = 0;
    m_end = 0;
    if (p < 0 || !m_stream.seek(p))
        throwReadError();
}

bool TReader::IsFileStream() const
{
    return qobject_cast<const QFileDevice*>(&m_stream) != nullptr;
}

void WriteStringList(TWriter& writer, const std::vector<AnsiString>& lines)
{
    writer.WriteInteger(std::int32_t(lines.size()));
    for (const AnsiString& line : lines)
        writer.WriteString(line);
}

void ReadStringList(TReader& reader, std::vector<AnsiString>& lines)
{
    lines.clear();
    const std::int32_t n = reader.ReadInteger();
    // No memory is reserved from the count: one that is too large fails in ReadString at the end
    // of the stream. The list then holds the lines read so far.
    if (n < 0)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    for (std::int32_t i = 0; i < n; ++i)
        lines.push_back(reader.ReadString());
}

} // namespace mx
