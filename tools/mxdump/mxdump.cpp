// mxdump <file> [offset]: lists offset, tag and value of every value of a typed value stream from the offset
// on (default 0), and stops at the first byte that is no value tag. Raw blocks (a file header, say) are not
// tagged: give the offset behind them.

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/stream.h"
#include "platform/text.h"

namespace {

// nullptr marks a byte that is no known tag and stops the listing. A tag added here also needs a
// fitting read in main's switch, whose default reads an integer.
const char* tagName(std::uint8_t tag)
{
    switch (tag) {
    case mx::vaInt8:
        return "Int8";
    case mx::vaInt16:
        return "Int16";
    case mx::vaInt32:
        return "Int32";
    case mx::vaExtended:
        return "Extended";
    case mx::vaString:
        return "String";
    case mx::vaFalse:
        return "False";
    case mx::vaTrue:
        return "True";
    case mx::vaLString:
        return "LString";
    case mx::vaWString:
        return "WString";
    case mx::vaInt64:
        return "Int64";
    case mx::vaUTF8String:
        return "UTF8String";
    case mx::vaDouble:
        return "Double";
    default:
        return nullptr;
    }
}

// Text as a quoted UTF-8 line; control characters escaped.
std::string quoted(const mx::AnsiString& text)
{
    std::string out = "\"";
    // The text is converted before it is escaped, so bytes from 0x80 up pass through as parts of
    // UTF-8 characters, while a line feed becomes \x0A and the value stays on one line.
    for (char c : mx::AnsiToUtf8(text)) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mxdump <file> [offset]\n");
        return 1;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mxdump: cannot open %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    char* end = nullptr;
    // Base 0 accepts decimal, hexadecimal and octal: "64", "0x40" and "0100" are the same offset.
    const long long offset = argc == 3 ? std::strtoll(argv[2], &end, 0) : 0;
    // Refuses trailing characters as in "12k" and an argument without digits. An offset equal to
    // the file size is accepted and lists only the end line.
    if ((argc == 3 && (*end != '\0' || end == argv[2])) || offset < 0 || offset > file.size()) {
        std::fprintf(stderr, "mxdump: bad offset %s\n", argv[2]);
        return 1;
    }

    mx::TReader reader(file, mx::kFileBufferSize);
    reader.SetPosition(offset);
    // Start of the value being read; it moves on only after a complete read, so an error names the
    // value that failed.
    std::int64_t at = offset;
    try {
        while (at < file.size()) {
            const std::uint8_t tag = reader.NextValue();
            const char* name = tagName(tag);
            if (!name) {
                std::printf("%8lld  invalid tag %u (0x%02X), stop\n", static_cast<long long>(at), tag, tag);
                return 2;
            }
            std::printf("%8lld  %3u %-10s  ", static_cast<long long>(at), tag, name);
            switch (tag) {
            case mx::vaFalse:
            case mx::vaTrue:
                std::printf("%s\n", reader.ReadBoolean() ? "true" : "false");
                break;
            case mx::vaExtended:
            case mx::vaDouble:
                std::printf("%.19Lg\n", reader.ReadFloat());
                break;
            case mx::vaString:
            case mx::vaLString:
            case mx::vaWString:
            case mx::vaUTF8String:
                std::printf("%s\n", quoted(reader.ReadString()).c_str());
                break;
            // Only the integer tags get here: the others have their cases, and an unknown one has
            // returned above.
            default:
                std::printf("%lld\n", static_cast<long long>(reader.ReadInt64()));
                break;
            }
            at = reader.GetPosition();
        }
    } catch (const mx::EStreamError& e) {
        // The line begun with the tag's name is still open when reading its value fails, hence the
        // leading newline. Exit code 2 means the listing stopped early, 1 that it never began.
        std::printf("\n%8lld  %s\n", static_cast<long long>(at), e.what());
        return 2;
    }
    std::printf("%8lld  end\n", static_cast<long long>(at));
    return 0;
}
