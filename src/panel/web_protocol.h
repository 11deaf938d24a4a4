#pragma once
// What the program and its companion web server agree on: the protocol port on the loopback address, the
// line the server sends after each page to keep the link alive, and the line limits. Header only, so the
// companion shares it without linking the panel.

namespace mx {

constexpr const char* kWebLinkHost = "127.0.0.1";
constexpr unsigned short kWebLinkPort = 31234;
// Sent by the companion after every page; exactly nine characters.
constexpr const char* kWebKeepAlive = "MxAlive!1";
// Longer lines are passed on in pieces of this many characters.
constexpr int kWebMaxLine = 100000;
// A read waits this long before it yields an empty line.
constexpr int kWebReadTimeoutMs = 8000;
// The companion's file name; it lies beside the program (and beside a compiled program).
constexpr const char* kWebCompanionProgram = "mxwebserver";

} // namespace mx
