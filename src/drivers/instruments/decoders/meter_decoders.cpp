/*
 * Turns one gathered frame of a serial meter into a MeterUpdate, and holds the table that gives
 * each type code its family, channel count and port settings. A caller gets a MeterFormat from
 * FindMeterFormat and hands it with the frame to DecodeMeterFrame, which picks the decoder by
 * family; ApplyTo then merges the result into the kept readings. The text decoders cut fixed
 * columns or words with the 1-based helpers of meter_text.h and read the number, scaling it by the
 * unit's prefix where the family calls for it. Nothing is remembered here between frames except
 * through the MeterMemory that the caller passes in.
 */
#include "drivers/instruments/decoders/meter_decoders.h"

#include <algorithm>
#include <array>

#include "drivers/instruments/decoders/code_frame_decoders.h"
#include "drivers/instruments/decoders/meter_text.h"

namespace mx {

using meter_text::Contains;
using meter_text::Copy;
using meter_text::Field;
using meter_text::Pos;

namespace {

// The casts give these constants the same char value a received byte has, whether char is signed
// or not, so comparing them with frame characters works.
constexpr char kDegree = static_cast<char>(0xB0);
constexpr char kCpDegree = static_cast<char>(0xF8); // the meters' code page 437/850
constexpr char kCpOhm = static_cast<char>(0xEA);
// Level of the overrange channel during overload, 0.0 otherwise. DecodeSartoriusFrame uses the
// same level for its second channel.
constexpr double kOverloadOn = 5.0;

// Reads the number and multiplies it by the factor of the unit's first letter: "-1.234" with "mV"
// gives -0.001234. A text that is no number gives 0 rather than an error, so a decoder that must
// refuse such text has to test it beforehand.
double Scaled(const AnsiString& number, const AnsiString& unit)
{
    return static_cast<double>(ReadMeterNumber(number) * UnitPrefixFactor(unit));
}

// Leaves all channels and the display empty, so ApplyTo changes nothing for a frame refused this
// way. The channel count is still the model's, which keeps the size of `values` the same as for a
// good frame.
MeterUpdate Refused(int channels, std::string reason)
{
    MeterUpdate u(channels);
    u.status = FrameStatus::Invalid;
    u.reason = std::move(reason);
    return u;
}

std::string LengthReason(std::size_t got, std::size_t expected)
{
    return "frame of " + std::to_string(got) + " characters, expected " + std::to_string(expected);
}

// The display keeps its text up to the ohm sign of the code page and spells the unit out.
void SpellOhm(AnsiString& display)
{
    const auto p = display.find(kCpOhm);
    if (p != AnsiString::npos)
        display = display.substr(0, p) + "Ohm";
}

void ReplaceFirst(AnsiString& text, char from, char to)
{
    const auto p = text.find(from);
    if (p != AnsiString::npos)
        text[p] = to;
}

} // namespace

// The clamp matters because a negative count cast to size_t would ask for a huge vector; it
// becomes zero channels instead.
MeterUpdate::MeterUpdate(int channelCount)
    : values(static_cast<std::size_t>(std::max(channelCount, 0))),
      units(static_cast<std::size_t>(std::max(channelCount, 0)))
{
}

// Only entries that hold a value are written, up to the shorter of the two lists. It does not look
// at the status, so an Invalid update still passes on what its decoder had set before refusing.
void MeterUpdate::ApplyTo(std::vector<double>& target, AnsiString& displayText) const
{
    for (std::size_t i = 0; i < values.size() && i < target.size(); ++i)
        if (values[i])
            target[i] = *values[i];
    if (display)
        displayText = *display;
}

// ---- Metex line frames ------------------------------------------------------------------------------------
//
// One line per measuring channel, 14 characters:
//   1-2   function ("DC", "AC", "OH", "TE", "TM", "DB", "FR", ...)
//   3-9   value, right-aligned, "O.L" or "OL" on overload
//   10-13 unit with prefix ("mV", "kOhm", "C", ...)
//   14    CR

MeterUpdate DecodeMetexFrame(const AnsiString& frame, int channels)
{
    // This check has to come first: with fewer than two channels the length below would be zero or
    // wrap around, and there would be no value channel beside the overrange one.
    if (channels < 2)
        return Refused(channels, "a Metex model has at least one value and the overrange channel");
    // The length must match exactly: 2 channels need 14 characters, 5 channels need 4 × 14 = 56.
    const auto expected = static_cast<std::size_t>(channels - 1) * 14;
    if (frame.size() != expected)
        return Refused(channels, LengthReason(frame.size(), expected));

    MeterUpdate u(channels);
    AnsiString display = frame.substr(0, 14);
    if (Contains(display, "TM") || Contains(display, "TE")) {
        // Pos counts from 1, so index c - 2 is the character just before the "C". It is
        // overwritten, not inserted, and the text keeps its 14 characters; c > 1 guards against a
        // "C" with nothing before it.
        const int c = Pos("C", display);
        if (c > 1)
            display[static_cast<std::size_t>(c - 2)] = kDegree;
    }
    // Each pass lowers the first "D" of the text, which need not be the one before the "B". The
    // loop still ends, because every pass leaves one capital "D" fewer.
    while (Contains(display, "DB"))
        display[display.find('D')] = 'd';

    // Overload is judged from the first line alone, the one that is displayed, and it holds back
    // the values of all lines.
    const bool overload = ShowsOverload(display);
    u.values[static_cast<std::size_t>(channels - 1)] = overload ? kOverloadOn : 0.0;
    if (!overload) {
        for (int i = 1; i < channels; ++i) {
            // Line i starts at column (i - 1) × 14 + 1, so the second line starts at 15. In "DC
            // -1.234  mV" plus CR, columns 3-9 give "-1.234" and 10-13 give "mV", stored as
            // -0.001234.
            const AnsiString line = Copy(frame, (i - 1) * 14 + 1, 14);
            const AnsiString unit = Field(line, 10, 13, 5);
            const AnsiString number = Field(line, 3, 9, 8);
            u.values[static_cast<std::size_t>(i - 1)] = Scaled(number, unit);
            u.units[static_cast<std::size_t>(i - 1)] = unit;
        }
    }
    u.display = display;
    u.status = overload ? FrameStatus::Overload : FrameStatus::Decoded;
    return u;
}

MeterUpdate DecodeVc6x0Frame(const AnsiString& frame)
{
    if (frame.size() != 14)
        return Refused(1, LengthReason(frame.size(), 14));
    MeterUpdate u(1);
    AnsiString display = frame.substr(0, 14);
    AnsiString unit = Field(frame, 10, 13, 5);
    const AnsiString number = Field(frame, 3, 9, 8);
    const AnsiString function = Field(frame, 1, 2, 3);
    // The meter shows kHz but sends "Hz" except for the generator output ("FG").
    if (unit == "Hz" && function != "FG") {
        // The unit has to change before Scaled runs: "1.234" sent with "Hz" is then stored as
        // 1234. The "k" replaces the character before "Hz" in the display, so the columns stay in
        // place.
        unit = "kHz";
        const int p = Pos("Hz", display);
        if (p > 1)
            display[static_cast<std::size_t>(p - 2)] = 'k';
    }
    u.values[0] = Scaled(number, unit);
    u.units[0] = unit;
    u.display = display;
    u.status = FrameStatus::Decoded;
    return u;
}

// ---- free text lines --------------------------------------------------------------------------------------

// Protek 506: "<function> <number> <unit>CR", e.g. "DC -1.234 mV\r".
MeterUpdate DecodePr506Frame(const AnsiString& frame)
{
    if (frame.size() <= 5)
        return Refused(2, LengthReason(frame.size(), 6));
    AnsiString rest = frame;
    // The 1-based position of the blank is also the number of characters up to and including it.
    // Without a blank Pos gives 0 and nothing is erased.
    rest.erase(0, static_cast<std::size_t>(Pos(" ", rest))); // the function word
    const int blank = Pos(" ", rest);
    // For "DC -1.234 mV" the rest is now "-1.234 mV" and blank is 7, which gives the six
    // characters "-1.234". Without a second blank the count is -1 and Copy returns an empty
    // number.
    AnsiString number = Copy(rest, 1, blank - 1).substr(0, 8);
    rest.erase(0, static_cast<std::size_t>(blank));
    const AnsiString& unitPart = rest;
    // A number without a minus gets a leading blank, so that positive and negative readings line
    // up in the display. ReadMeterNumber skips the blank.
    if (number.empty() || number[0] != '-')
        number = " " + number;

    // The unit is the last blank-separated word; from the blank before it, one short of the end.
    int k = static_cast<int>(unitPart.size());
    while (k >= 1 && unitPart[static_cast<std::size_t>(k - 1)] == ' ')
        --k;
    while (k >= 1 && unitPart[static_cast<std::size_t>(k - 1)] != ' ')
        --k;
    AnsiString unit = unitPart;
    if (k > 1)
        unit = Copy(unitPart, k, static_cast<int>(unitPart.size()) - k);

    // Worked out from the unit as received, before the display is respelled. It is stored only in
    // the branch without overload, so an overload leaves channel 1 unset.
    const double value = Scaled(number, unit);
    AnsiString display = number + " " + unit;
    ReplaceFirst(display, '^', kDegree);
    const auto ohm = display.find("ohm");
    if (ohm != AnsiString::npos)
        display[ohm] = 'O';

    MeterUpdate u(2);
    u.display = display;
    // The display holds just number and unit here, so an "OL" within a function word that was cut
    // off does not count as overload.
    if (ShowsOverload(display)) {
        u.values[1] = kOverloadOn;
        u.status = FrameStatus::Overload;
    } else {
        u.values[1] = 0.0;
        u.values[0] = value;
        u.units[0] = unit;
        u.status = FrameStatus::Decoded;
    }
    return u;
}

// VC 350: 11 columns and more
//   1-8   number, "-", "." and digits
//   9-11  unit (letters, 0xEA ohm, 0xF8 degree); column 11 is a blank or the "z" of "Hz"
MeterUpdate DecodeVc350Frame(const AnsiString& frame)
{
    MeterUpdate u(2);
    // Tested before the length and the columns, so even a short frame that shows overload counts.
    // The display is not set on this path and keeps its previous text.
    if (ShowsOverload(frame)) {
        u.values[1] = kOverloadOn;
        u.status = FrameStatus::Overload;
        return u;
    }
    // Set before the format checks: a frame refused below still clears the overrange channel.
    u.values[1] = 0.0;
    // The size test stands first so that frame[10] is only read when it exists. At least 12
    // characters are required, although only the first 11 are used.
    if (frame.size() <= 11 || (frame[10] != ' ' && frame[10] != 'z')) {
        u.reason =
            frame.size() <= 11 ? LengthReason(frame.size(), 12) : "column 11 is neither a blank nor \"z\"";
        return u;
    }
    const AnsiString line = frame.substr(0, 11);
    AnsiString display = line;
    ReplaceFirst(display, kCpDegree, kDegree);
    SpellOhm(display);
    // Stored before the characters are checked, so a frame refused for its number or unit columns
    // still changes the display text.
    u.display = display;

    const AnsiString unit = Field(line, 9, 11, 5);
    const AnsiString number = Field(line, 1, 8, 8);
    // Field has trimmed the ends, so a blank found here lies inside the number and refuses the
    // frame, as a "+" does. An empty number column passes all_of and reads as 0.
    const bool numberOk = std::all_of(number.begin(), number.end(),
                                      [](char c) { return c == '-' || c == '.' || (c >= '0' && c <= '9'); });
    const bool unitOk = std::all_of(unit.begin(), unit.end(), [](char c) {
        return c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == kCpOhm || c == kCpDegree;
    });
    if (!numberOk || !unitOk) {
        u.reason = "number or unit column holds other characters";
        return u;
    }
    u.values[0] = Scaled(number, unit);
    // The unit keeps the meter's code page bytes; only the display was converted.
    u.units[0] = unit;
    u.status = FrameStatus::Decoded;
    return u;
}

// VC 635/655/675: "<function><number> <unit>CR LF"; the number runs from column 3 to the last digit.
MeterUpdate DecodeVc6x5Frame(const AnsiString& frame)
{
    const int cr = Pos("\r", frame);
    // Allows 1 to 14 characters before the CR. Pos gives 0 when there is none, which the same test
    // catches.
    if (cr < 2 || cr > 15)
        return Refused(1, cr == 0 ? "no CR" : "CR at column " + std::to_string(cr));
    const AnsiString line = frame.substr(0, static_cast<std::size_t>(cr - 1));
    AnsiString display = line;
    SpellOhm(display);
    ReplaceFirst(display, kCpDegree, kDegree);

    // The last digit of the line separates number from unit. In "DC-12.34 mV" it is column 8, so
    // columns 3-8 give "-12.34" and the rest trims to "mV": -0.01234. Without a digit j is 0, the
    // number is empty and reads as 0.
    const auto lastDigit = line.find_last_of("0123456789");
    const int j = lastDigit == AnsiString::npos ? 0 : static_cast<int>(lastDigit) + 1;
    const AnsiString unit = TrimBlanks(Copy(line, j + 1, static_cast<int>(line.size()))).substr(0, 5);
    AnsiString number = Field(line, 3, j, 8);
    // ReadMeterNumber accepts no blank between sign and digits, so "- 1.5" must become "-1.5"
    // first.
    std::erase(number, ' ');
    ReplaceFirst(number, '+', ' ');

    MeterUpdate u(1);
    u.values[0] = Scaled(number, unit);
    u.units[0] = unit;
    u.display = display;
    u.status = FrameStatus::Decoded;
    return u;
}

// GDM 70x / DMM 750, the text between two STX:
//   3-8   number of the main display     9-12  its unit ("V", "mA", "KOHM", ...)
//   15-20 number of the second display   21-24 its unit
MeterUpdate DecodeGdm70xFrame(const AnsiString& frame)
{
    // A frame that does not even reach the main display's unit is a fragment, not a reading of 0.
    if (frame.size() < 12)
        return Refused(2, LengthReason(frame.size(), 12));
    MeterUpdate u(2);
    const AnsiString unit1 = Field(frame, 9, 12, 5);
    const AnsiString number1 = Field(frame, 3, 8, 8);
    u.values[0] = Scaled(number1, unit1);
    u.units[0] = unit1;
    AnsiString display = number1 + " " + unit1;
    const auto ohm = display.find("OHM");
    // Two characters are replaced by two, so "KOHM" is displayed as "KOhm". The unit entry keeps
    // the spelling that was received.
    if (ohm != AnsiString::npos)
        display.replace(ohm + 1, 2, "hm");
    u.display = display;
    // The second number has to be complete, its unit need not be: at exactly 20 characters the
    // unit is empty and the factor 1. In a shorter frame channel 2 keeps its previous value.
    if (frame.size() >= 20) {
        const AnsiString unit2 = Field(frame, 21, 24, 5);
        const AnsiString number2 = Field(frame, 15, 20, 8);
        u.values[1] = Scaled(number2, unit2);
        u.units[1] = unit2;
    }
    u.status = FrameStatus::Decoded;
    return u;
}

// ---- Hygrosens sensors and Sartorius scale ----------------------------------------------------------------

//   1-6   channel 2 number     7 its unit letter     9-16 channel 1 number
MeterUpdate DecodeAnemometer8903Frame(const AnsiString& frame)
{
    if (frame.size() < 16)
        return Refused(2, LengthReason(frame.size(), 16));
    MeterUpdate u(2);
    // Channel 1 is stored unscaled and without a unit text; only channel 2 uses the letter in
    // column 7.
    u.values[0] = static_cast<double>(ReadMeterNumber(ExtractNumberText(Copy(frame, 9, 8))));
    const AnsiString field = Copy(frame, 1, 7);
    const AnsiString unit = TrimBlanks(Copy(field, 7, 1));
    u.values[1] = Scaled(ExtractNumberText(field), unit);
    u.units[1] = unit;
    u.status = FrameStatus::Decoded;
    return u;
}

//   1-9   temperature, ended by "C" or "F"     8-15 humidity, ended by "%"
MeterUpdate DecodeHygrometer8711Frame(const AnsiString& frame)
{
    AnsiString field = Copy(frame, 8, 8);
    int p = Pos("%", field);
    if (p == 0)
        return Refused(2, "no \"%\" in columns 8-15");
    MeterUpdate u(2);
    u.status = FrameStatus::Decoded;
    // Reading starts at the second character of the field, so column 8 is skipped. With "%" at
    // field position 7, columns 9-13 are read.
    u.values[0] = static_cast<double>(ReadMeterNumber(Field(field, 2, p - 1, 8)));
    u.units[0] = "%";
    field = Copy(frame, 1, 9);
    p = Pos("C", field);
    if (p == 0)
        p = Pos("F", field);
    // The humidity alone is already a reading: the status stays Decoded and channel 2 keeps its
    // previous value.
    if (p == 0)
        return u;
    u.values[1] = static_cast<double>(ReadMeterNumber(Field(field, 2, p - 1, 8)));
    // Records which letter ended the field; the value is not converted between the two scales.
    u.units[1] = field.substr(static_cast<std::size_t>(p - 1), 1);
    return u;
}

MeterUpdate DecodeThermometer8851Frame(const AnsiString& frame, int channels)
{
    MeterUpdate u(channels);
    const std::array<AnsiString, 2> fields = {Copy(frame, 1, 9), Copy(frame, 10, 14)};
    // Stops at the first field without a unit letter, so channel 2 is only taken after a good
    // channel 1. The update starts as Invalid and turns Decoded with the first field read; a
    // missing second field does not undo that.
    for (int i = 0; i < channels && i < 2; ++i) {
        const AnsiString& field = fields[static_cast<std::size_t>(i)];
        if (!Contains(field, "C") && !Contains(field, "F"))
            break;
        u.values[static_cast<std::size_t>(i)] =
            static_cast<double>(ReadMeterNumber(ExtractNumberText(field)));
        u.status = FrameStatus::Decoded;
    }
    if (u.status == FrameStatus::Invalid)
        u.reason = "no \"C\" or \"F\" in columns 1-9";
    return u;
}

MeterUpdate DecodeManometer82xxxFrame(const AnsiString& frame)
{
    const AnsiString number = ExtractNumberText(frame);
    // A line without a number is no reading (it would read as 0).
    if (number.find_first_of("0123456789") == AnsiString::npos)
        return Refused(1, "no number in the line");
    MeterUpdate u(1);
    u.values[0] = static_cast<double>(ReadMeterNumber(number));
    u.status = FrameStatus::Decoded;
    return u;
}

//   1     sign ("-" or blank/"+")
//   3-10  number
//   12-13 unit; present only while the reading is stable
MeterUpdate DecodeSartoriusFrame(const AnsiString& frame)
{
    // Ten characters complete the number. The flag columns may be missing, in which case Field
    // gives an empty text.
    if (frame.size() < 10)
        return Refused(2, LengthReason(frame.size(), 10));
    const AnsiString line = Copy(frame, 1, 13);
    const AnsiString number = Field(line, 3, 10, 8);
    const AnsiString flag = Field(line, 12, 13, 2);
    long double value = ReadMeterNumber(number);
    // The sign stands apart from the number in column 1, so it is applied after reading: "-" with
    // "12.50" in columns 3-10 gives -12.5. The unit text is recorded but does not scale the value.
    if (line[0] == '-')
        value = -value;
    MeterUpdate u(2);
    u.values[0] = static_cast<double>(value);
    u.units[0] = flag;
    u.values[1] = flag.empty() ? 0.0 : kOverloadOn;
    u.status = FrameStatus::Decoded;
    return u;
}

// ---- models -----------------------------------------------------------------------------------------------

namespace {

using enum MeterFamily;
using enum MeterReceive;

// clang-format off
constexpr MeterFormat kFormats[] = {
//  code family          ch ovr   baud  b  par  s request      wait gath wdog buf   dozav receive
    { 0, Metex,           2, true,  1200, 7, 'N', 2, "D",           0, 200, 2000,  256, false, Engine},
    { 1, Metex,           5, true,  9600, 7, 'N', 2, "D",           0, 200, 2000,  256, false, Engine},
    { 2, Pr506,           2, true,  1200, 7, 'N', 2, "D",           0, 200, 2000,  256, false, Engine},
    { 3, Gdm70x,          2, false, 9600, 8, 'N', 1, "",            0, 200,   10, 2048, true,  StxPolled},
    { 4, Metex,           2, true,  2400, 7, 'N', 2, "D",         400, 200, 2000,  256, false, Engine},
    { 5, Metex,           2, true,   600, 7, 'N', 2, "D",         400, 400, 2000,  256, false, Engine},
    { 6, Vc350,           2, true,  1200, 8, 'N', 1, "\xE0\xFF",    0, 200,  300,  256, false, Engine},
    { 7, Vc6x0,           1, false, 4800, 7, 'N', 2, "D",           0, 200, 2000,  256, false, Engine},
    { 8, Vc350,           2, true,  1200, 8, 'N', 1, "\xE0\x0D",    0, 200,  300,  256, false, Engine},
    { 9, Anemometer8903,  2, false, 2400, 8, 'N', 1, "",            0, 200, 3000,  256, false, Engine},
    {10, Hygrometer8711,  2, false, 1200, 7, 'N', 1, "",            0, 300, 3000,  256, false, Engine},
    {11, Metex,           2, true,   600, 7, 'N', 2, "D",         400, 400, 2000,  256, false, Engine},
    {12, SartoriusWaage,  2, false, 1200, 7, 'O', 1, "\x1BP\r\n",   0, 200, 2000,  256, false, Engine},
    {13, Vc6x5,           1, false, 2400, 8, 'N', 1, "",            0, 200, 2000,  256, false, LineFeed},
    {16, Thermometer8851, 1, false, 2400, 8, 'N', 1, "",            0, 200, 2000,  256, false, Engine},
    {17, Manometer82xxx,  1, false, 2400, 8, 'N', 1, "",            0, 200, 2000,  256, false, Engine},
    {18, Thermometer8851, 2, false, 2400, 8, 'N', 1, "",            0, 200, 2000,  256, false, Engine},
    {19, Gdm70x,          2, false, 9600, 8, 'N', 1, "",            0, 200,   10, 2048, false, StxPolled},
    {14, Vc8x0,           1, false, 2400, 8, 'N', 1, "",            0, 200, 2000,  256, false, Engine},
    {15, Vc608,           1, false, 9600, 7, 'N', 1, "",            0, 200, 2000,  256, false, Bracketed},
    {21, Vc9x0,           1, false, 2400, 8, 'N', 1, "",            0, 200, 2000,  256, false, Engine},
    {27, Ut803,           2, true, 19200, 7, 'O', 1, "",            0, 200, 2000,  256, false, Engine},
    {30, Vc870,           3, true,  9600, 8, 'N', 1, "",            0, 200, 2000,  256, false, Engine},
    {31, Vc850,           2, true,  2400, 8, 'O', 1, "",            0, 200, 2000,  256, false, Engine},
    {32, Ut803,           2, true, 19200, 7, 'N', 1, "",            0, 200, 2000,  256, false, Engine},
    {33, Ut61e,           2, true, 19200, 7, 'O', 1, "",            0, 200, 2000,  256, false, Blocks14},
};
// clang-format on

} // namespace

std::span<const MeterFormat> MeterFormats()
{
    return kFormats;
}

// The table is not sorted by type code (19 stands before 14), hence the linear search. The pointer
// refers to the static table and stays valid for the whole run; the caller must not free it.
const MeterFormat* FindMeterFormat(int typeCode)
{
    for (const auto& f : kFormats)
        if (f.typeCode == typeCode)
            return &f;
    return nullptr;
}

MeterUpdate DecodeMeterFrame(const MeterFormat& format, const AnsiString& frame, MeterMemory* memory)
{
    MeterMemory first;
    // What a decoder remembers reaches the next frame only through the caller's memory; the local
    // one ends with this call. Sharing one memory between meters would mix up their ranges.
    MeterMemory& mem = memory ? *memory : first;
    MeterUpdate u;
    // There is no default: a family added to the enum without a case here would come back as an
    // Invalid update with no channels and no reason.
    switch (format.family) {
    case MeterFamily::Metex:
        // The decoders called without a channel count fix it themselves, so the count in their
        // table entries has to agree with them.
        u = DecodeMetexFrame(frame, format.channels);
        break;
    case MeterFamily::Vc6x0:
        u = DecodeVc6x0Frame(frame);
        break;
    case MeterFamily::Pr506:
        u = DecodePr506Frame(frame);
        break;
    case MeterFamily::Vc350:
        u = DecodeVc350Frame(frame);
        break;
    case MeterFamily::Vc6x5:
        u = DecodeVc6x5Frame(frame);
        break;
    case MeterFamily::Gdm70x:
        u = DecodeGdm70xFrame(frame);
        break;
    case MeterFamily::Anemometer8903:
        u = DecodeAnemometer8903Frame(frame);
        break;
    case MeterFamily::Hygrometer8711:
        u = DecodeHygrometer8711Frame(frame);
        break;
    case MeterFamily::Thermometer8851:
        u = DecodeThermometer8851Frame(frame, format.channels);
        break;
    case MeterFamily::Manometer82xxx:
        u = DecodeManometer82xxxFrame(frame);
        break;
    case MeterFamily::SartoriusWaage:
        u = DecodeSartoriusFrame(frame);
        break;
    case MeterFamily::Vc8x0:
        u = DecodeVc8x0Frame(frame);
        break;
    case MeterFamily::Vc608:
        // The frame text carries each byte as two characters, so it has to be joined into bytes
        // before decoding.
        u = DecodeVc608Frame(Vc608BytesOfPairs(frame), mem.vc608);
        break;
    case MeterFamily::Vc9x0:
        u = DecodeVc9x0Frame(frame);
        break;
    case MeterFamily::Ut803:
        u = DecodeUt803Frame(frame);
        break;
    case MeterFamily::Ut61e:
        u = DecodeUt61eFrame(frame);
        break;
    case MeterFamily::Vc870:
        // Leaves minLength at its default, the length for the serial line.
        u = DecodeVc870Frame(frame, mem.vc870);
        break;
    case MeterFamily::Vc850:
        u = DecodeVc850Frame(frame);
        break;
    }
    // The device reports an error while the display shows "O.L", whatever the model.
    if (u.status == FrameStatus::Decoded && u.display && Contains(*u.display, "O.L"))
        u.status = FrameStatus::Overload;
    return u;
}

} // namespace mx
