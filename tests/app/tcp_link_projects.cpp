#include "app/tcp_link_projects.h"

#include <memory>

#include "components/sequential/clocks.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "net/tcp_device.h"
#include "shell/main_window.h"

namespace mx::test {

namespace {

// Pins sit on 40-unit rows; a component placed at y has its first pin on row y + 40.
constexpr int kSlowClockInterval = 8; // 800 ms period: eight counts take 6.4 s
constexpr int kFastClockInterval = 2; // 200 ms period
// The server's stop clock: eight counts while connected take 4 s, well inside the client's run.
constexpr int kServerStopClockInterval = 5;

TBTHardware* placeLinkDevice(SheetBuilder& b, TcpRole role, std::uint16_t port)
{
    auto* hw = dynamic_cast<TBTHardware*>(b.Place("TBTHardware", 400, 0));
    auto device = NewObject<TTCP>();
    device->Role = role;
    device->Host = "127.0.0.1";
    device->TcpPort = port;
    device->Channel = std::uint8_t(kTcpLinkChannel);
    device->SetSignalType(TcpDigital);
    hw->SetDevice(std::move(device));
    b.Relayout(hw);
    return hw;
}

TBTTaktgeber* placeClock(SheetBuilder& b, int x, int y, int interval)
{
    auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", x, y));
    clock->Interval = interval;
    return clock;
}

// The stop counter below the device (or right of it): "Q2" falls at the eighth count and stops the run.
TIOBauteil* placeStop(SheetBuilder& b, int x = 400)
{
    TIOBauteil* counter = b.Place("TBTCNT4", x, 800);
    TIOBauteil* stop = b.Place("TBTStop", x + 400, 880);
    b.Straight(counter, 2, stop, 0);
    return counter;
}

void writeProgram(const QString& path, std::vector<ExpectedLink> (*build)(TPlatine&, std::uint16_t),
                  std::uint16_t port)
{
    RegisterComponentClasses();
    TProject project;
    build(*project.MainSheet(), port);
    ScopedCompModMode compMod;
    project.SaveProject(path);
}

// The server; `waitForClient` gates its stop clock with "CN".
std::vector<ExpectedLink> buildServer(TPlatine& sheet, std::uint16_t port, bool waitForClient)
{
    ScopedLanguage german(0);
    SheetBuilder b(sheet);
    // Device inputs "TX0".."TX15", "EN" on rows 40..680 at x 360; outputs "RX0".."RX15" on rows 40..640 at
    // x 600. Open inputs read HIGH: "EN" enables sending.
    TBTHardware* hw = placeLinkDevice(b, TcpServerRole, port);
    const int rx0 = hw->OutputCount - 1; // "RX0" is the last output, "CN" the first

    TBTTaktgeber* clock = placeClock(b, 0, 0, kSlowClockInterval);
    b.Straight(clock, 0, hw, 0);
    // Waiting for a client, the stop clock counts only while one is connected ("CN", the first output): a
    // client that starts late on a busy machine still finds the server running, and the server's run ends
    // before the client's.
    TBTTaktgeber* stopClock = placeClock(b, 800, 680, kServerStopClockInterval);
    TIOBauteil* stopCounter = placeStop(b, 1600);
    if (waitForClient) {
        TIOBauteil* gate = b.Place("TBTAnd", 1200, 640);
        b.Straight(hw, 0, gate, 0);
        b.Straight(stopClock, 0, gate, 1);
        b.Net(gate, 0, {{stopCounter, 0}}, 1440);
    } else {
        b.Net(stopClock, 0, {{stopCounter, 0}}, 1440);
    }

    // "RX1".."RX4" face "D0".."D3" on the same rows; "/RST" and "CK" stay open (HIGH: the latch follows).
    TIOBauteil* latch = b.Place("TBTREG4_T", 800, -40);
    for (int bit = 0; bit < 4; ++bit)
        b.Straight(hw, rx0 - 1 - bit, latch, 2 + bit);
    // "RX0" up to the counter's "|CK" above the latch.
    TIOBauteil* counter = b.Place("TBTCNT8", 800, -440);
    b.Net(hw, rx0, {{counter, 0}}, 620);
    sheet.SelectAll(false);
    return b.Links();
}

} // namespace

std::vector<ExpectedLink> BuildTcpLinkServerCircuit(TPlatine& sheet, std::uint16_t port)
{
    return buildServer(sheet, port, true);
}

std::vector<ExpectedLink> BuildLoneTcpLinkServerCircuit(TPlatine& sheet, std::uint16_t port)
{
    return buildServer(sheet, port, false);
}

std::vector<ExpectedLink> BuildTcpLinkClientCircuit(TPlatine& sheet, std::uint16_t port)
{
    ScopedLanguage german(0);
    SheetBuilder b(sheet);
    TBTHardware* hw = placeLinkDevice(b, TcpClientRole, port);
    const int rx0 = hw->OutputCount - 1; // "RX0" is the last output, "CN" the first

    // Each source's output on the row of its first input, so that no two nets cross.
    TBTTaktgeber* clock = placeClock(b, 0, 0, kFastClockInterval);
    b.Straight(clock, 0, hw, 0);
    TIOBauteil* ground = b.Place("TBTMasse", -200, 40);
    b.Net(ground, 0, {{hw, 1}, {hw, 2}}, 300);
    TIOBauteil* supply = b.Place("TBTVcc", -400, 120);
    b.Net(supply, 0, {{hw, 3}, {hw, 4}}, 320);

    TIOBauteil* counter = b.Place("TBTCNT8", 800, -20);
    b.Straight(hw, rx0, counter, 0);

    TBTTaktgeber* stopClock = placeClock(b, 0, 800, kSlowClockInterval);
    TIOBauteil* stopCounter = placeStop(b);
    b.Straight(stopClock, 0, stopCounter, 0);
    sheet.SelectAll(false);
    return b.Links();
}

void WriteTcpLinkServerProgram(const QString& path, std::uint16_t port)
{
    writeProgram(path, BuildTcpLinkServerCircuit, port);
}

void WriteLoneTcpLinkServerProgram(const QString& path, std::uint16_t port)
{
    writeProgram(path, BuildLoneTcpLinkServerCircuit, port);
}

void WriteTcpLinkClientProgram(const QString& path, std::uint16_t port)
{
    writeProgram(path, BuildTcpLinkClientCircuit, port);
}

} // namespace mx::test
