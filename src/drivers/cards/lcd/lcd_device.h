#pragma once
// A character LCD with an HD44780-type controller in 8-bit mode on the parallel port: data lines on the data
// register, E, R/W, RS and the backlight on the control register. Eight select inputs choose one of 256
// screens, eight text inputs feed the inserts. The device writes commands and characters through a queue,
// one bus command per step with fixed waits, and rewrites only rows whose text changed. Every bus line is also
// a component output, so the display can be wired through another device (base address 255 or below).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "drivers/cards/lcd/lcd_screen.h"
#include "drivers/cards/ports/port_io_device.h"

namespace mx {

constexpr int kLcdScreenCount = 256;
using LcdScreens = std::array<TLCDScreen, kLcdScreenCount>;

struct TOutputCommand {
    enum Line : std::uint8_t { E = 0, RS = 1, RW = 2, Data = 3 };
    std::uint8_t line = E;
    std::uint8_t value = 0;
    std::int32_t wait = 0; // ms
};

class TLCDControlPort : public TDInPort, public PortIoUser {
    MX_CLASS(TLCDControlPort, TDInPort)
public:
    std::uint8_t LcdType = 11;
    std::deque<TOutputCommand> Queue;
    TLCDScreen Shadow; // the row texts last queued to the display
    std::uint8_t Backlight = 0;
    const TLCDScreen* Shown = nullptr;

    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;

    void QueueCommand(std::uint8_t line, std::uint8_t value, std::int32_t wait)
    {
        Queue.push_back({line, value, wait});
    }
    void QueueEnablePulse();
    void QueueWriteByte(std::uint8_t byte, std::int32_t wait);
    void QueueSetAddress(std::uint8_t address);
    void QueueWriteText(const AnsiString& text);
    void QueueInit();
    void ShowScreen(TLCDScreen& screen);

private:
    void setControlBit(int bit, bool set);
};

class TLCDSelectScreenPort : public TDOutPort {
    MX_CLASS(TLCDSelectScreenPort, TDOutPort)
public:
    void Create() override;
};

class TLCDAnalogPort : public TIOPort {
    MX_CLASS(TLCDAnalogPort, TIOPort)
public:
    void Create() override;
};

// What the screen editor works on: a draft of the page's screens and settings, taken into the page only when
// the editor closes with OK.
struct LcdEditorData {
    LcdScreens* screens = nullptr;
    int type = 11;
    int screen = 0;
    bool clearOnStop = false;
};
// Shows the screen editor modally with the given caption; answers the modal result.
using LcdEditorHook = std::function<int(LcdEditorData& data, const AnsiString& caption)>;
LcdEditorHook SetLcdEditorHook(LcdEditorHook hook);

class TLCD : public TTVicInterface {
    MX_CLASS(TLCD, TTVicInterface)
public:
    TLCD();
    std::unique_ptr<LcdScreens> Screens;
    bool ClearOnStop = false;
    int LastScreen = 0; // the screen last selected in the editor (not stored)

    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    std::unique_ptr<TPropPage> CreateConfigDialog() override;
    AnsiString Praefix() const override { return "LCD"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return BiboName(); }

    TLCDControlPort& Control() const { return static_cast<TLCDControlPort&>(*Ports[0]); }
    TIOPort& Select() const { return *Ports[1]; }
    TIOPort& Analog() const { return *Ports[2]; }
    // The page's settings and (through m_work) its screens while the page is open; the device takes them on
    // OK of the page.
    LcdEditorData EditorData;

private:
    void bindInserts(bool bind);
    std::unique_ptr<LcdScreens> m_work;
    int m_editorResult = 0;
};

} // namespace mx
