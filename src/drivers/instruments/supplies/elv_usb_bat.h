#pragma once
// The ELV USB-BAT box on USB HID: a beeper, a four-line LCD of 20 characters with backlight, two buttons and
// a push wheel. The circuit's beeps, backlight and line texts go out as 64-byte output reports from the step;
// the keypad's 8-byte input reports are read by a receive thread, which only queues them: the step applies
// them to the pins, so pins are written on the main thread alone.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "io/hid_interface.h"
#include "io/output_record.h"

namespace mx {

constexpr std::uint16_t kUsbBatVendor = 0x18EF;
constexpr std::uint16_t kUsbBatProduct = 0xE01A;
constexpr int kUsbBatPulseSteps = 10;

// A 64-byte output report starting with `head`, the rest zero.
std::string UsbBatReport(std::initializer_list<int> head, const std::string& tail = {});

class TELV_BAT;

class TELV_BAT_Port : public THIDPort {
    MX_CLASS(TELV_BAT_Port, THIDPort)
public:
    TELV_BAT* Box = nullptr;
};

class TELV_BAT_BEEP_Port : public TELV_BAT_Port {
    MX_CLASS(TELV_BAT_BEEP_Port, TELV_BAT_Port)
public:
    void Create() override;
    void MachEsJetzt() override;
    std::uint32_t LastKeepAlive = 0;
};

class TELV_BAT_LCD_Port : public TELV_BAT_Port {
    MX_CLASS(TELV_BAT_LCD_Port, TELV_BAT_Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TELV_BAT_BTN_Port : public TELV_BAT_Port {
    MX_CLASS(TELV_BAT_BTN_Port, TELV_BAT_Port)
public:
    void Create() override;
};

class TELV_BAT_WHEEL_Port : public TELV_BAT_Port {
    MX_CLASS(TELV_BAT_WHEEL_Port, TELV_BAT_Port)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    RunEdge ResetEdge; // the reset pin "|RC"
};

// What the receive thread and the device share; it outlives the device while the thread runs.
struct UsbBatInbox {
    std::atomic<bool> cancel{false};
    std::mutex lock;
    std::deque<std::array<std::uint8_t, 8>> reports;
};

class TELV_BAT : public THIDInterface {
    MX_CLASS(TELV_BAT, THIDInterface)
public:
    ~TELV_BAT() override;
    void Create() override;
    AnsiString Praefix() const override { return "BAT"; }
    AnsiString BiboName() const override { return "ELV USB-BAT"; }
    AnsiString Beschriftung() const override { return "USB-BAT"; }
    void ClearPins() override {}
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;

    // Writes an output report and pauses 50 ms; the bytes written (0 without a device).
    int HidWriteReport(const std::string& report);
    // Applies one keypad report to the pins (main thread).
    void ApplyReport(const std::array<std::uint8_t, 8>& report);
    // The stop action 0-4, kept with the first button pin.
    int StopAction() const;
    void SetStopAction(int action);
    // Every backend call of the device and its thread goes through this lock.
    static std::mutex& HidLock();

    std::uint8_t UpCounter = 0, DownCounter = 0;
    int DeviceChoice = 0, DialogStop = 0;
    std::vector<AnsiString> DeviceNames;

private:
    void stopThread();
    TPin& inputPin(int port, int index) { return Ports.at(std::size_t(port))->Pin(index); }
    std::shared_ptr<UsbBatInbox> m_inbox;
    std::thread m_thread;
};

} // namespace mx
