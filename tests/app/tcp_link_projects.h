#pragma once
// Two projects that talk over the TCP link on 127.0.0.1, one channel of 16 digital bits each way.
//
// Server: a link device listening on the port. "RX0" clocks an 8-bit counter (the client's 200 ms clock, so
// its count proves that changes arrive); "RX1".."RX4" feed a transparent 4-bit latch (the client's fixed
// bits, so its state proves the word arrived intact). A slow clock (800 ms period) goes out on "TX0". A 500 ms
// clock, passed on only while a client is connected ("CN"), drives a 4-bit counter whose "Q2" falls at its
// eighth count and ends the run through the stop component: the server waits for a client however slowly it
// starts, and ends before it. The lone server's stop clock counts whether a client is connected or not.
//
// Client: a link device connecting to the server. A 200 ms clock on "TX0", ground on "TX1" and "TX2", supply
// on "TX3" and "TX4"; "RX0" (the server's slow clock) clocks an 8-bit counter. Its own slow clock and 4-bit
// counter end its run the same way.

#include <cstdint>
#include <vector>

#include <QString>

#include "app/sheet_builder.h"

namespace mx {
class TPlatine;
}

namespace mx::test {

inline constexpr int kTcpLinkChannel = 7;
// What the server's latch holds once the client's word arrived: D0..D3 = 0, 0, 1, 1.
inline constexpr int kTcpLinkLatchedBits = 0b1100;
// The count of each side's stop counter when its stop component ends the run.
inline constexpr int kTcpLinkStopCount = 8;
// Designators (the first of each class on a sheet).
inline constexpr const char* kTcpLinkReceiveCounter = "Z8BIN1";
inline constexpr const char* kTcpLinkLatch = "4LAT1";
inline constexpr const char* kTcpLinkStopCounter = "ZBIN1";

// Fill an empty sheet (every class registered beforehand); answer the links.
std::vector<ExpectedLink> BuildTcpLinkServerCircuit(TPlatine& sheet, std::uint16_t port);
std::vector<ExpectedLink> BuildLoneTcpLinkServerCircuit(TPlatine& sheet, std::uint16_t port);
std::vector<ExpectedLink> BuildTcpLinkClientCircuit(TPlatine& sheet, std::uint16_t port);
// Write the project as the compiled program's "comp.mod".
void WriteTcpLinkServerProgram(const QString& path, std::uint16_t port);
void WriteLoneTcpLinkServerProgram(const QString& path, std::uint16_t port);
void WriteTcpLinkClientProgram(const QString& path, std::uint16_t port);

} // namespace mx::test
