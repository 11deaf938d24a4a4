#pragma once
// Typed value stream: every persistent structure is a sequence of values, each preceded by a one-byte tag,
// with a few raw blocks. There are no names, lengths or end markers: readers mirror writers exactly.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/types.h"

class QIODevice;

namespace mx {

enum ValueTag : std::uint8_t {
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaFalse = 8,
    vaTrue = 9,
    vaLString = 12,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// A read or write error aborts the whole read or write.
class EStreamError : public std::runtime_error {
public:
    enum Kind { InvalidValue, ReadError, WriteError };
    EStreamError(Kind kind, const std::string& message)
        : std::runtime_error(message), m_kind(kind), m_base(message)
    {
    }
    Kind kind() const { return m_kind; }

    // "Ungültiger Eigenschaftswert" for a field whose value this version does not know; the message names the
    // field as its page shows it and the value read ("…: Stil = 7"). Texts are the model's (Windows-1252).
    static EStreamError UnknownValue(const AnsiString& field, const AnsiString& value);
    // The same error naming the object it was read for ("…: LED1, Stil = 7"); an error that names an object
    // already gets the outer one in front ("M1 / LED1, …"): the object inside a macro is found through it.
    EStreamError ForObject(const AnsiString& object) const;

private:
    EStreamError(Kind kind, std::string base, std::string detail, bool named);
    Kind m_kind;
    std::string m_base;   // UTF-8: the message's first words
    std::string m_detail; // UTF-8: the object and the field after them
    bool m_named = false;
};

// The three messages, exactly as users see them.
extern const char* const kInvalidPropertyValue; // "Ungültiger Eigenschaftswert"
extern const char* const kStreamReadError;      // "Stream-Lesefehler"
extern const char* const kStreamWriteError;     // "Stream-Schreibfehler"

constexpr int kFileBufferSize = 2000;

class TWriter {
public:
    TWriter(QIODevice& stream, int bufferSize);
    ~TWriter(); // writes what is left in the buffer (errors are swallowed here; call FlushBuffer to see them)
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    void WriteInteger(std::int32_t value);
    void WriteInteger(std::int64_t value);
    void WriteBoolean(bool value);
    void WriteFloat(Extended value);
    void WriteString(const AnsiString& text);
    void WriteChar(char c);
    void Write(const void* bytes, std::size_t n);
    void WriteExtendedRaw(Extended value); // 10 untagged bytes

    std::int64_t GetPosition() const;
    void SetPosition(std::int64_t p);
    void FlushBuffer();
    QIODevice& Stream() const { return m_stream; }

private:
    void writeTag(std::uint8_t tag) { Write(&tag, 1); }
    QIODevice& m_stream;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_pos = 0;     // write position in the buffer
    std::size_t m_len = 0;     // bytes filled (beyond m_pos after SetPosition moved back inside the buffer)
    std::int64_t m_origin = 0; // stream position of m_buffer[0]
};

class TReader {
public:
    TReader(QIODevice& stream, int bufferSize);
    ~TReader(); // moves the stream back over bytes read ahead but not consumed
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    std::uint8_t ReadValue();
    std::uint8_t NextValue();
    std::int32_t ReadInteger();
    std::int64_t ReadInt64();
    bool ReadBoolean();
    Extended ReadFloat();
    AnsiString ReadString();
    char ReadChar();
    void Read(void* bytes, std::size_t n);
    Extended ReadExtendedRaw(); // 10 untagged bytes

    std::int64_t GetPosition() const;
    void SetPosition(std::int64_t p);
    QIODevice& Stream() const { return m_stream; }
    // True when the underlying stream is a file (some trailers exist only in files).
    bool IsFileStream() const;

private:
    void fill();
    std::int64_t readLength();
    // n bytes; refused before allocating when the stream cannot hold them.
    std::string readBlock(std::int64_t n);
    QIODevice& m_stream;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_pos = 0; // next byte to consume
    std::size_t m_end = 0; // bytes valid in buffer
};

// A list of texts: an Integer count, then the texts. A negative count is "Ungültiger Eigenschaftswert"; a count
// beyond the stream ends in "Stream-Lesefehler".
void WriteStringList(TWriter& writer, const std::vector<AnsiString>& lines);
void ReadStringList(TReader& reader, std::vector<AnsiString>& lines);

// A stored choice: a field the user picks from a list (an index into a page's list, an enumeration). Every
// reader of one reads it here, so that a value this version does not know (a newer version's file, a hand
// edit) is never taken for another entry in silence:
// - Keep: the value comes back as read; the class holds it in a field wide enough, writes it back unchanged,
//   lays out no pins by it (those read stay, with their wires), its page shows no entry and a run does what
//   is safe without it. Where pins, wires or a user's data hang on the choice.
// - Refuse: the read ends with "Ungültiger Eigenschaftswert", naming the field as the page shows it and the
//   value (the sheet reader names the object). Where the value cannot be run.
// The known values are first..last.
enum class UnknownChoice { Keep, Refuse };
std::int32_t ReadChoice(TReader& reader, int first, int last, UnknownChoice rule, const AnsiString& field);
// The same rule on a value read otherwise (a raw byte, a bit field).
std::int32_t StoredChoice(std::int64_t value, int first, int last, UnknownChoice rule,
                          const AnsiString& field);
// The known values are 0..count-1.
inline std::int32_t ReadChoice(TReader& reader, int count, UnknownChoice rule, const AnsiString& field)
{
    return ReadChoice(reader, 0, count - 1, rule, field);
}
// Keep, for a list another object holds (an element's actions, a device's table).
std::int32_t ReadKeptChoice(TReader& reader);
inline bool KnownChoice(std::int64_t value, int count)
{
    return value >= 0 && value < count;
}

} // namespace mx
