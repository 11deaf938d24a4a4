#pragma once
// The Dravo18 module's channel table: 18 lines (B0..B5, C0..C5, D2..D7) with a mode, a parameter, a trigger
// source and a name each, plus the ADC reference, exchanged with the module in 20-byte frames (a command
// letter, a channel or value byte, 18 data bytes) on its COM port or over UDP ("TXDATA" transfer). Both the
// configuration dialog and the driver own one. Also the texts of modes, values, trigger sources and channel
// identifiers.
//
// Every exchange sends its request, waits 100 ms, and reads one 20-byte reply (also after a failed send);
// a reply's bytes go into the table only when it arrived whole, otherwise the table keeps its content and
// NoResponse is set. Nothing here shows a message.

#include <array>
#include <cstdint>
#include <functional>

#include "core/translation.h"
#include "platform/types.h"

namespace mx {

class TCate;
class CorvelClient;

constexpr int kDravo18Channels = 18;
constexpr int kDravo18FrameSize = 20;
constexpr int kDravo18NameSize = 18; // a zero-terminated name of at most 17 characters
constexpr int kDravo18MaxMode = 22;
constexpr int kDravo18SendPauseMs = 100;
constexpr int kDravo18SerialReadTimeoutMs = 100;
constexpr int kDravo18SavePauseMs = 2000;
constexpr int kDravo18ExitPauseMs = 500;
constexpr int kDravo18PumpsPerChannel = 10000;

using Dravo18Frame = std::array<std::uint8_t, kDravo18FrameSize>;

class TDravo18 {
public:
    TDravo18();
    TDravo18(const TDravo18&) = delete;
    TDravo18& operator=(const TDravo18&) = delete;

    // ---- texts ----
    // "B0".."B5" for 1..6, "C0".."C5" for 7..12, "D2".."D7" for 13..18; empty for other numbers.
    static AnsiString ChannelId(int wire);
    // Whether mode m may be set on channel n (0 allows every mode): ADC input on C only, servo modes on D only.
    static bool ModeAllowed(int wire, int mode);
    // The mode's text in the language (German, English; the UI's by default), "-" when the channel does not
    // allow it or the language has no texts, empty above the last mode; `shortForm` cuts it at the first "(".
    static AnsiString ModeName(int wire, int mode, bool shortForm, int language = LanguageIndex());
    // The parameter as the grid shows it for the mode ("HIGH", "VAL=7", "T=1.0 s", "---", ...).
    static AnsiString ValueText(int mode, int param);
    // The trigger source's text for the mode in the language (the UI's by default); empty where the mode has
    // no trigger.
    static AnsiString TriggerText(int mode, int source, int language = LanguageIndex());

    // ---- the table ----
    std::uint8_t Vref = 0; // 0 external, 1 5 V, 2 1.1 V (3 after a write of 2, until the next read)
    std::array<std::uint8_t, kDravo18Channels> Modes{};
    std::array<std::uint8_t, kDravo18Channels> Params{};
    std::array<std::uint8_t, kDravo18Channels> Sources{};
    std::array<std::array<std::uint8_t, kDravo18NameSize>, kDravo18Channels> ChannelNames{};
    // The transport: the serial port when set (owned by the table's owner), else the UDP client (not owned).
    TCate* ComPort = nullptr;
    CorvelClient* Client = nullptr;
    // The outcome of the last exchange: true when it failed.
    bool NoResponse = false;
    // Called by ReadAll with the progress bar's position (0..100 and a little above); the dialog installs it.
    std::function<void(int)> Progress;

    // The name of channel n (1..18) up to its first zero byte, at most 17 characters.
    AnsiString ChannelName(int wire) const;
    // Stores a name cut to 17 characters and zero-padded.
    void SetChannelName(int wire, const AnsiString& name);

    // ---- transport ----
    // Sends a request frame and waits 100 ms; false (NoResponse set) when there is no transport or the port
    // failed.
    bool SendFrame(const Dravo18Frame& request);
    // One 20-byte reply (serial: within 100 ms; UDP: within the client's receive time-out).
    bool ReadReply(Dravo18Frame& reply);

    // ---- operations (n = wire number 1..18) ----
    bool ReadName(int wire);
    bool WriteName(int wire);
    bool ReadModes();
    bool WriteModes(int wire);
    bool ReadParams();
    bool WriteParams(int wire);
    bool ReadSources();
    bool WriteSources(int wire);
    bool ReadVref();
    bool WriteVref();
    bool SaveAndExit();
    bool Exit();
    // Every channel's name, reporting progress and letting window events through between channels.
    void ReadAll();

private:
    // Sends letter/byte1/data, waits `pause` ms more, and reads one reply; true when it arrived.
    bool exchange(char letter, std::uint8_t byte1, const std::uint8_t* data, Dravo18Frame& reply, int pause = 0);
};

} // namespace mx
