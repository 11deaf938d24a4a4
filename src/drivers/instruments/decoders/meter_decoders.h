#pragma once
// Decoders of the serial meters' frames. Each is a pure function from the frame text (one character per
// received byte) to the changes it makes: new channel values in base units, the display text, and a status.
// Gathering the bytes into frames is apart from this (the meter engine's gather window, or the collectors of
// meter_framing.h).
//
// A decoder changes only what the frame gives: a channel or the display text left empty keeps its previous
// value, as the meters' models keep the last reading. Invalid means the frame was no reading: nothing
// changed but what the protocol sets before it refuses (the overrange channel, the display text).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace mx {

enum class FrameStatus {
    Decoded,  // a reading was taken
    Overload, // the meter shows overload ("OL" / "O.L"): the overrange channel is set, the values kept
    Invalid,  // the frame does not fit the format
};

struct MeterUpdate {
    explicit MeterUpdate(int channelCount = 0);

    FrameStatus status = FrameStatus::Invalid;
    // One entry per channel; nullopt keeps the channel's previous value.
    std::vector<std::optional<double>> values;
    // Unit text each value was scaled with, as read from the frame (empty where none was read).
    std::vector<AnsiString> units;
    // New display text; nullopt keeps it.
    std::optional<AnsiString> display;
    // Why an invalid frame was refused.
    std::string reason;

    // Applies the changes; channels beyond `values` stay as they are.
    void ApplyTo(std::vector<double>& values, AnsiString& displayText) const;
};

// ---- families ---------------------------------------------------------------------------------------------

// Metex line frames: (channels − 1) lines of 14 characters — function (1–2), value (3–9), unit (10–13), end
// (14) — the last channel is "Overrange".
MeterUpdate DecodeMetexFrame(const AnsiString& frame, int channels);
// VC 630/650/670: one 14-character Metex line, no overrange channel, "Hz" outside the generator means kHz.
MeterUpdate DecodeVc6x0Frame(const AnsiString& frame);
// Protek 506: function word, number, unit, separated by blanks; 2 channels (value, overrange).
MeterUpdate DecodePr506Frame(const AnsiString& frame);
// VC 350: 11 fixed columns (number 1–8, unit 9–11) in the meter's code page; 2 channels (value, overrange).
MeterUpdate DecodeVc350Frame(const AnsiString& frame);
// VC 635/655/675: one line ended by CR; 1 channel.
MeterUpdate DecodeVc6x5Frame(const AnsiString& frame);
// GDM 703/704/705, DMM 750: the text between two STX; two displays in fixed columns; 2 channels.
MeterUpdate DecodeGdm70xFrame(const AnsiString& frame);
// Hygrosens anemometer 8903: channel 1 in columns 9–16, channel 2 in 1–7 with its unit letter in 7.
MeterUpdate DecodeAnemometer8903Frame(const AnsiString& frame);
// Hygrosens hygrometer 8711: humidity before "%" in columns 8–15, temperature before "C"/"F" in 1–9.
MeterUpdate DecodeHygrometer8711Frame(const AnsiString& frame);
// Hygrosens thermometers 8851 (1 channel) and 8856 (2): fields 1–9 and 10–23 with "C" or "F".
MeterUpdate DecodeThermometer8851Frame(const AnsiString& frame, int channels);
// Hygrosens manometer (and sound level, pH/mV): the first number of the line.
MeterUpdate DecodeManometer82xxxFrame(const AnsiString& frame);
// Sartorius scale print line: sign in column 1, number 3–10, stability flag 12–13; channels value, ready.
MeterUpdate DecodeSartoriusFrame(const AnsiString& frame);

// ---- models -----------------------------------------------------------------------------------------------

enum class MeterFamily {
    Metex,
    Vc6x0,
    Pr506,
    Vc350,
    Vc6x5,
    Gdm70x,
    Anemometer8903,
    Hygrometer8711,
    Thermometer8851,
    Manometer82xxx,
    SartoriusWaage,
    // Code characters and LCD segments (code_frame_decoders.h).
    Vc8x0,
    Vc608,
    Vc9x0,
    Ut803,
    Ut61e,
    Vc870,
    Vc850,
};

// How a model's frames are gathered.
enum class MeterReceive {
    Engine,    // first read on the receive event, the rest at the end of the gather window
    LineFeed,  // appended on every receive event until a line feed arrived
    StxPolled, // read by the watchdog tick; a frame is complete when the next STX arrived
    Blocks14,  // gathered as the engine does, appended to what is left; cut in blocks of 14 characters
    Bracketed, // appended on every receive event; one frame up to "]" is cut per event
};

struct MeterFormat {
    int typeCode;
    MeterFamily family;
    int channels;
    bool overrangeChannel; // the last channel is "Overrange" (short "OL")
    std::uint32_t baud;
    int dataBits;
    char parity; // 'N', 'O', 'E'
    int stopBits;
    std::string_view request; // bytes sent as request; empty for none
    int requestDelayMs;       // the request goes out this long after the last request call (0: at once)
    int gatherMs;
    int watchdogMs;
    int bufferSize; // read and write buffer of the port
    bool dozavIzi;  // RTS on, DTR off instead of the meter preset (DTR on, RTS off)
    MeterReceive receive;
};

// The models decoded here, by type code.
std::span<const MeterFormat> MeterFormats();
// nullptr for a type code without an entry.
const MeterFormat* FindMeterFormat(int typeCode);
// What the families with a range memory remember between frames (one per meter).
struct Vc870Memory {
    unsigned char function = 0;
    unsigned char range = 0;
    unsigned char sub = 0;
};
struct Vc608Memory {
    int point = 0; // the decimal-point code 0 … 4
};
struct MeterMemory {
    Vc870Memory vc870;
    Vc608Memory vc608;
};

// The family's decoder with the model's channel count. A display text that shows "O.L" makes any reading an
// overload. Without a memory the frame is decoded as the first one the meter sends.
MeterUpdate DecodeMeterFrame(const MeterFormat& format, const AnsiString& frame, MeterMemory* memory = nullptr);

} // namespace mx
