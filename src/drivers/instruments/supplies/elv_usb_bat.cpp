/*
 * Exchanges HID reports with the box during a run. Output goes from the port steps through
 * HidWriteReport, which writes under HidLock and then pauses the caller; beeper and LCD pins are
 * marked as sent only after a successful write, so a failed report is repeated. Input takes
 * another path: SimStart launches a thread that collects reports in a shared inbox, and the
 * device's step empties the inbox and sets the button and wheel pins. SimStop joins the thread
 * before it sends the closing reports, and the destructor joins it too.
 */
#include "drivers/instruments/supplies/elv_usb_bat.h"

#include <chrono>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "platform/clock.h"
#include "platform/hid_backend.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TELV_BAT_Port)
MX_CLASS_IMPL(TELV_BAT_BEEP_Port)
MX_CLASS_IMPL(TELV_BAT_LCD_Port)
MX_CLASS_IMPL(TELV_BAT_BTN_Port)
MX_CLASS_IMPL(TELV_BAT_WHEEL_Port)
MX_CLASS_IMPL(TELV_BAT)

namespace {

constexpr std::size_t kReportSize = 64;
constexpr int kReportPauseMs = 50;
constexpr int kLineWaitMs = 100;
constexpr std::uint32_t kKeepAliveMs = 100;
constexpr int kReadTimeoutMs = 1000;
constexpr int kStopActionSlot = 7;
constexpr std::size_t kLineLength = 20;

// These are indexes into Ports, so they must follow the order of the AddPort calls in
// TELV_BAT::Create.
enum Port { kBeeper, kLcd, kButtons, kWheel };

// Waits up to the time-out for one whole 8-byte input report; empty on time-out, cancel or another length.
std::string readTimeout(int handle, int ms, const std::atomic<bool>& cancel)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cancel.load()) {
        std::string data;
        {
            std::lock_guard lock(TELV_BAT::HidLock());
            data = GetHidBackend().ReadQueued(handle, 8);
        }
        // The data is looked at before the deadline, so even a time-out of 0 polls once.
        if (!data.empty())
            return data;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        // Sleeps with the lock released, so writes from the step can get in between two polls. The
        // short nap also lets a cancel be noticed long before the time-out ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

} // namespace

std::string UsbBatReport(std::initializer_list<int> head, const std::string& tail)
{
    std::string report;
    for (int b : head)
        report += char(b);
    report += tail;
    // Pads or cuts to exactly 64 bytes: an LCD text report has 5 head bytes and 20 characters,
    // followed by 39 zeros.
    report.resize(kReportSize, '\0');
    return report;
}

std::mutex& TELV_BAT::HidLock()
{
    // One lock serves all boxes of the program, so two boxes also take turns at the backend.
    static std::mutex lock;
    return lock;
}

// ---- ports ------------------------------------------------------------------------------------------------

void TELV_BAT_BEEP_Port::Create()
{
    inherited::Create();
    Name = "BEEPER";
    AddPin("Beep", "BP", 0, kHigh, false);
    AddPin("Beep Duration [0...255]", "BPD", 0, kHigh, false);
    SetIsInput(false);
}

void TELV_BAT_BEEP_Port::MachEsJetzt()
{
    if (Handle() < 0)
        return;
    // The beep's state as the box got it (unknown at run start): a report that did not reach the box is made
    // again at the next step.
    TPin& beep = Pin(0);
    const std::uint8_t state = beep.IsHigh() ? 1 : 0;
    if (beep.NeedsSendState(state)) {
        // The duration is read only when a beep is sent, so changing it during a beep sends
        // nothing. Only its low byte goes out: 255 stays 255.
        const std::string report = state ? UsbBatReport({0x01, 0x02, 0xF3, int(RoundEven(Pin(1).GetValue()) & 0xFF)})
                                         : UsbBatReport({0x01, 0x01, 0xF4});
        if (Box->HidWriteReport(report) > 0)
            beep.MarkSentState(state);
    }
    const std::uint32_t now = GetClock().TickCount();
    // When the tick count has wrapped, the reference moves to the current tick and the next
    // keep-alive is due 100 ms later.
    if (now < LastKeepAlive)
        LastKeepAlive = now;
    if (now - LastKeepAlive >= kKeepAliveMs) {
        Box->HidWriteReport(UsbBatReport({0x01, 0x01, 0xF5}));
        // Set whether or not the write succeeded, so a failed keep-alive is tried again only after
        // the next interval.
        LastKeepAlive = now;
    }
}

void TELV_BAT_LCD_Port::Create()
{
    inherited::Create();
    Name = "LCD";
    AddPin("Backlight", "BL", 0, kHigh, false);
    for (int n = 1; n <= 4; ++n)
        AddPin("Line " + std::to_string(n), "$L" + std::to_string(n), 0, kHigh, false);
    SetIsInput(false);
}

void TELV_BAT_LCD_Port::MachEsJetzt()
{
    if (Handle() < 0)
        return;
    // Backlight and lines are unknown at run start, so the first step sends them all; a line whose reports did
    // not reach the box goes out again at the next step.
    TPin& light = Pin(0);
    const std::uint8_t state = light.IsHigh() ? 1 : 0;
    if (light.NeedsSendState(state) && Box->HidWriteReport(UsbBatReport({0x01, 0x02, state ? 0xF1 : 0xF2, 0x00})) > 0)
        light.MarkSentState(state);
    for (int n = 0; n < 4; ++n) {
        TPin& line = Pin(n + 1);
        if (!line.NeedsSendText(line.Text))
            continue;
        // Always 20 characters: "Hi" gets 18 blanks, and a longer text is cut.
        const std::string text = (line.Text + std::string(kLineLength, ' ')).substr(0, kLineLength);
        const bool cleared = Box->HidWriteReport(UsbBatReport({0x01, 0x00, 0xDB, n})) > 0;
        // The text follows only when its line was cleared, and the line counts as sent only when
        // both reports went out. The offsets for the four lines are 0, 16, 32 and 48.
        if (cleared && Box->HidWriteReport(UsbBatReport({0x01, 0x18, 0xD8, n * 16, 0x00}, text)) > 0)
            line.MarkSentText(line.Text);
        // With the two report pauses of 50 ms, one changed line holds the step for about 200 ms;
        // unchanged lines cost nothing.
        WaitMs(kLineWaitMs);
    }
}

// This port has no step of its own: TELV_BAT::ApplyReport writes both pins by index, and the first
// one also carries the stop action.
void TELV_BAT_BTN_Port::Create()
{
    inherited::Create();
    Name = "BUTTONS";
    AddPin("Button A", "A", 0, kHigh, false);
    AddPin("Button B", "B", 0, kHigh, false);
    SetIsInput(true);
}

void TELV_BAT_WHEEL_Port::Create()
{
    inherited::Create();
    Name = "WHEEL";
    AddPin("Wheel OK", "OK", 0, kHigh, false);
    AddPin("Wheel Count", "CNT", 0, kHigh, false);
    AddPin("Wheel Up", "UP", 0, kHigh, false);
    AddPin("Wheel Down", "DN", 0, kHigh, false);
    SetIsInput(true);
    // The one pin here that carries a level from the circuit to the box, hence an output on an
    // input port. MachEsJetzt reads it as index 4.
    AddPin("Wheel Reset ", "|RC", 0, kHigh, false).IsOutput = true;
}

void TELV_BAT_WHEEL_Port::SimStart()
{
    inherited::SimStart();
    // Without this, a pin left high by the last run and low now would look like a fall.
    ResetEdge.Reset();
}

void TELV_BAT_WHEEL_Port::MachEsJetzt()
{
    if (Handle() < 0)
        return;
    // Only a fall within this run resets the count; the level the run starts with is only remembered.
    if (ResetEdge.Feed(Pin(4).IsHigh()) == RunEdge::Falling)
        Box->HidWriteReport(UsbBatReport({0x01, 0x01, 0xF6}));
}

// ---- device -----------------------------------------------------------------------------------------------

TELV_BAT::~TELV_BAT()
{
    // Destroying a std::thread that is still joinable ends the program, so it is joined here even
    // when SimStop was not called.
    stopThread();
}

void TELV_BAT::Create()
{
    inherited::Create();
    Name = "ELV USB-BAT";
    Wanted.VendorId = kUsbBatVendor;
    Wanted.ProductId = kUsbBatProduct;
    SharedOpen = true;
    ListDevices(DeviceList, kUsbBatVendor, kUsbBatProduct);
    FreePorts();
    AddPort<TELV_BAT_BEEP_Port>()->Box = this;
    AddPort<TELV_BAT_LCD_Port>()->Box = this;
    AddPort<TELV_BAT_BTN_Port>()->Box = this;
    AddPort<TELV_BAT_WHEEL_Port>()->Box = this;
    BuildFlatPinList();
}

int TELV_BAT::StopAction() const
{
    return Ports.at(kButtons)->Pin(0).DriverData[kStopActionSlot];
}

void TELV_BAT::SetStopAction(int action)
{
    Ports.at(kButtons)->Pin(0).DriverData[kStopActionSlot] = action;
}

int TELV_BAT::HidWriteReport(const std::string& report)
{
    if (Handle() < 0)
        return 0;
    bool ok;
    {
        std::lock_guard lock(HidLock());
        ok = GetHidBackend().Write(Handle(), report);
    }
    // The pause lies outside the lock, so the receive thread can poll meanwhile. It also follows a
    // failed write.
    SleepMs(kReportPauseMs);
    return ok ? int(report.size()) : 0;
}

void TELV_BAT::SimStart()
{
    inherited::SimStart(); // opens the box, hands the handle to the ports, starts the ports
    if (Handle() < 0)
        return;
    {
        std::lock_guard lock(HidLock());
        // Drops reports queued before the run, so that old key presses do not reach the pins.
        GetHidBackend().FlushQueue(Handle());
    }
    HidWriteReport(UsbBatReport({0x01, 0x01, 0xDC}));
    // Assigning to a std::thread that is still joinable would end the program, so a thread left
    // from an earlier start is joined first.
    stopThread();
    m_inbox = std::make_shared<UsbBatInbox>();
    // The thread gets its own reference to the inbox and a copy of the handle, not the device, so
    // it touches no device members.
    m_thread = std::thread([inbox = m_inbox, handle = Handle()] {
        while (!inbox->cancel.load()) {
            const std::string data = readTimeout(handle, kReadTimeoutMs, inbox->cancel);
            // Only reports of 8 bytes with 5 in the second byte are queued; a time-out also lands
            // here and leads back to the cancel check.
            if (data.size() != 8 || std::uint8_t(data[1]) != 5)
                continue;
            std::array<std::uint8_t, 8> report;
            std::copy(data.begin(), data.end(), report.begin());
            std::lock_guard lock(inbox->lock);
            inbox->reports.push_back(report);
        }
    });
}

void TELV_BAT::stopThread()
{
    // Cancel has to be set before the join, or the thread would never leave its loop. Without a
    // thread the whole method does nothing, so it may be called repeatedly.
    if (m_inbox)
        m_inbox->cancel.store(true);
    if (m_thread.joinable())
        m_thread.join();
    m_inbox.reset();
}

void TELV_BAT::SimStop()
{
    stopThread();
    // These reports need the device handle, so they go out before the inherited stop. Action 0
    // sends nothing.
    switch (StopAction()) {
    case 1:
        HidWriteReport(UsbBatReport({0x01, 0x01, 0xD9}));
        break;
    case 2:
        HidWriteReport(UsbBatReport({0x01, 0x02, 0xF2, 0x01}));
        break;
    case 3:
        HidWriteReport(UsbBatReport({0x01, 0x01, 0xD9}));
        HidWriteReport(UsbBatReport({0x01, 0x02, 0xF2, 0x01}));
        break;
    case 4:
        HidWriteReport(UsbBatReport({0x01, 0x01, 0xF8}));
        break;
    default:
        break;
    }
    inherited::SimStop();
}

void TELV_BAT::ApplyReport(const std::array<std::uint8_t, 8>& r)
{
    TPin& a = inputPin(kButtons, 0);
    TPin& b = inputPin(kButtons, 1);
    TPin& ok = inputPin(kWheel, 0);
    if (r[6] != 0) {
        a.SetLogic(!(r[6] & 0x02));
        b.SetLogic(!(r[6] & 0x04));
        ok.SetLogic(!(r[6] & 0x01));
    } else {
        // This byte can only switch pins high: 0x05 raises B and OK and leaves A as it was. Going
        // low again takes a report with r[6] set.
        if (r[3] & 0x02)
            a.SetLogic(true);
        if (r[3] & 0x04)
            b.SetLogic(true);
        if (r[3] & 0x01)
            ok.SetLogic(true);
    }
    inputPin(kWheel, 1).SetValue(r[4]);
    // Read as a signed step: 1 to 127 pulses the up pin, 128 to 255 the down pin, and 0 neither.
    if (r[5] >= 1 && r[5] <= 127)
        inputPin(kWheel, 2).SetLogic(true);
    else if (r[5] >= 128)
        inputPin(kWheel, 3).SetLogic(true);
}

void TELV_BAT::MachEsJetzt()
{
    inherited::MachEsJetzt();
    // Ends the wheel pulses. A pin raised in step 1 loads its counter with 10 in step 2, where it
    // drops to 9 at once, and goes low in step 11. Further turns in between do not lengthen the
    // pulse, because the counter is loaded only from 0.
    for (auto [counter, pin] : {std::pair{&UpCounter, 2}, std::pair{&DownCounter, 3}}) {
        TPin& p = inputPin(kWheel, pin);
        if (p.IsHigh() && *counter == 0)
            *counter = kUsbBatPulseSteps;
        if (*counter > 0 && --*counter == 0)
            p.SetLogic(false);
    }
    // Reports that came meanwhile show from this step on; a wheel pulse starts counting at the next one.
    if (m_inbox) {
        std::deque<std::array<std::uint8_t, 8>> reports;
        {
            std::lock_guard lock(m_inbox->lock);
            // Swapping keeps the lock short; the pins are then set without holding up the receive
            // thread.
            reports.swap(m_inbox->reports);
        }
        for (const auto& r : reports)
            ApplyReport(r);
    }
}

void TELV_BAT::writeToStream(TWriter& w)
{
    BaseAddress = Wanted.DeviceIndex;
    TIOInterface::writeToStream(w);
    WriteWantedIds(w);
}

void TELV_BAT::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    ReadWantedIds(r);
    // Box is a plain pointer that the ports' steps use without a check, so each port gets it again
    // after loading.
    for (auto& p : Ports)
        static_cast<TELV_BAT_Port&>(*p).Box = this;
    BuildFlatPinList();
}

void TELV_BAT::getKonfigData()
{
    TIOInterface::getKonfigData();
    ListDevices(DeviceList, kUsbBatVendor, kUsbBatProduct);
    DeviceNames.clear();
    for (const auto& d : DeviceList)
        DeviceNames.push_back(QToAnsi(d.DisplayName));
    if (Dialog)
        Dialog->ShowPinBtn = true;
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    SetPortliste(ports);
    DeviceChoice = FindDevice(Wanted);
    DialogStop = StopAction();
    if (!Dialog)
        return;
    Dialog->AddComboRow(TranslateU("Gerät"), DeviceChoice, DeviceNames, 250);
    // The position in this list is the stop action, so the order must match the cases in SimStop.
    Dialog->AddComboRow("@Stop", DialogStop,
                        {"---", "Clear Display", "Backlight Off", "Clear Display & Backlight Off", "Reset Device"},
                        250);
}

void TELV_BAT::ApplyConfig()
{
    ChooseDevice(DeviceChoice);
    // A value outside the list, such as -1, becomes the nearest valid action, here 0.
    SetStopAction(std::clamp(DialogStop, 0, 4));
    BuildFlatPinList();
    TIOInterface::ApplyConfig();
}

} // namespace mx
