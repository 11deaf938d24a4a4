#pragma once
// What every Corvel network driver shares: the module's host and UDP port with their page rows (including the
// module selection), the UDP client, and the pieces of page and pin handling the Portix18, Rotan3, FREQ and
// AUX drivers have in common.

#include <cstdint>
#include <vector>

#include "io/io_interface.h"
#include "io/serial/cate.h"
#include "net/corvel/corvel.h"

namespace mx {

class TPropPage;
class TWriter;
class TReader;

class CorvelNetLink {
public:
    CorvelNetLink() { Client.ReceiveTimeout = kCorvelReceiveTimeoutMs; }

    AnsiString Host = "0.0.0.0";
    std::int32_t UdpPort = kCorvelPort;
    AnsiString PortText; // the page's copy
    CorvelClient Client;
    int SelectResult = 0;

    // "UDP", "IP / Host", "Port" and the selection row (captioned with the page's caption), which runs the
    // module selection with `filter` from the device's host and port and puts the choice into the two rows.
    void AddRows(TPropPage& page, std::uint8_t filter);
    // The port text as a whole number, 37155 when it is none.
    void Apply();
    // Run start: the client talks to the settings' module.
    void PointClient();
    void Write(TWriter& writer) const;
    void Read(TReader& reader);
};

// The language a module's configuration dialog was left with (OK) while a device's page is open: the program
// takes it only with OK of the page; Cancel forgets it.
struct CorvelPageLanguage {
    int chosen = -1;
    void Apply();
};

// "Prohibit Write Access", in German "Schreibzugriff verbieten".
AnsiString ProhibitWriteCaption();
// The device's ports for the pins panel.
std::vector<TIOPort*> CorvelPortList(TIOInterface& device);
// Pin i of a port, nullptr when a stored record gave the port fewer pins.
TPin* PinAt(TIOPort& port, int i);
// Source index → the modules' reference code (0 → 0, 1 → 1, 2 → 3).
std::uint8_t CorvelReferenceCode(std::int32_t source);
// "EXTERNAL", "VCC", "INTERNAL 1.1 V".
const std::vector<AnsiString>& CorvelReferenceItems();
// The stored source: one the list lacks would have the module measure against another reference, so the read
// is refused.
std::int32_t ReadCorvelReference(TReader& r);

// ---- the Pondra USB variants of the modules ----
// The modules' line: 57600 baud, 8N1, meter line presets off (the FREQ driver also closes the port first).
void ConfigurePondraLine(TCate& port);
// Run start: the bytes of a previous run are dropped, then the module gets 100 ms.
void SettlePondraPort(TCate& port);

} // namespace mx
