// The output rule over the port cards: the LPT port, the raw port writers, the 8255 card on the simulated
// port I/O, and the LPT relay card on a printer device that a FIFO stands in for.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drivers/cards/port_card_rig.h"
#include "drivers/cards/ports/chip8255.h"
#include "drivers/cards/ports/lpt.h"
#include "drivers/cards/ports/raw_ports.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// The relay card writes its byte to the printer device of LPT 1: a FIFO read by the rig. Absent (or gone
// during the run): the device path leads nowhere.
class PrinterRelayRig : public Rig {
public:
    PrinterRelayRig()
    {
        EXPECT_TRUE(m_folder.isValid());
        m_fifo = m_folder.filePath("lp0");
        EXPECT_EQ(::mkfifo(m_fifo.toLocal8Bit().constData(), 0600), 0);
        m_reader = ::open(m_fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(m_reader, 0);
        m_previous = PrinterDevicePath(1);
        SetPrinterDevicePath(1, m_fifo);
        auto device = NewObject<TRelaiskarte>();
        device->BaseAddress = 1;
        device->UpdatePorts();
        m_h = std::make_unique<DeviceHarness>(std::move(device));
    }
    ~PrinterRelayRig() override
    {
        m_h.reset();
        SetPrinterDevicePath(1, m_previous);
        ::close(m_reader);
    }
    DeviceHarness& H() override { return *m_h; }
    void Drive(Pattern p) override { DriveDigital(*m_h, Labels("RL", 1, 8), p); }
    std::string Expect(Pattern p) override { return p == Pattern::On ? "FF|" : p == Pattern::Other ? "55|" : "00|"; }
    std::string Take(const std::string& = {}) override
    {
        std::string out;
        unsigned char buf[64];
        ssize_t n;
        while ((n = ::read(m_reader, buf, sizeof buf)) > 0)
            for (ssize_t i = 0; i < n; ++i) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02X|", unsigned(buf[i]));
                out += hex;
            }
        return out;
    }
    void Present(bool present) override { SetPrinterDevicePath(1, present ? m_fifo : m_folder.filePath("gone")); }
    void Taking(bool taking) override { Present(taking); }

private:
    QTemporaryDir m_folder;
    QString m_fifo, m_previous;
    int m_reader = -1;
    std::unique_ptr<DeviceHarness> m_h;
};

} // namespace

TEST(OutputRule, EveryPortCard)
{
    const int lpt = 0x378, card = 0x300;
    std::vector<std::string> lptPins = Labels("D", 0, 7);
    lptPins.insert(lptPins.end(), {"AF", "IT", "SLI"});
    RunTable({
        // Data lines at +0; control at +2 with AUTOFEED and SELECT IN inverted (its upper half is kept).
        PortCardKind("LPT port",
                     {CardAt<TLPTInterface>(lpt),
                      [lptPins](DeviceHarness& h, Pattern p) { DriveDigital(h, lptPins, p); },
                      [lpt](const PortWrites& writes) {
                          std::string out;
                          for (const auto& w : writes) {
                              char text[32];
                              std::snprintf(text, sizeof text, "+%X=%X|", unsigned(w.port - lpt),
                                            unsigned(w.port == lpt ? w.value : w.value & 0x0F));
                              out += text;
                          }
                          return out;
                      },
                      "+0=FF|+2=4|", "+0=55|+2=0|", "+0=0|+2=A|"}),
        PortCardKind("raw port writer (8 bits)",
                     {CardAt<TwPort>(card), [](DeviceHarness& h, Pattern p) { DriveDigital(h, Labels("D", 0, 7), p); },
                      WritesAt(card, {0}), "", "", "", 1, "|CK", "+0=0|"}),
        PortCardKind("raw port writer (16 bits)",
                     {CardAt<TwPort16>(card),
                      [](DeviceHarness& h, Pattern p) { DriveDigital(h, Labels("D", 0, 15), p); },
                      WritesAt(card, {0}), "", "", "", 1, "|CK", "+0=0|"}),
        // Port A at +0; port C's low half as one bit set/reset command per pin at +3 (the mode word of the run
        // start, 8A, is no output).
        PortCardKind("8255 card",
                     {CardAt<T8255Interface>(card),
                      [](DeviceHarness& h, Pattern p) {
                          DriveDigital(h, Labels("A", 0, 7), p);
                          DriveDigital(h, Labels("C", 0, 3), p);
                      },
                      [card](const PortWrites& writes) {
                          PortWrites outputs;
                          for (const auto& w : writes)
                              if (w.port == card || (w.port == card + 3 && w.value < 0x80))
                                  outputs.push_back(w);
                          return WritesAt(card, {0, 3})(outputs);
                      },
                      "+0=FF|+3=1|+3=3|+3=5|+3=7|", "+0=55|+3=1|+3=2|+3=5|+3=6|", "+0=0|+3=0|+3=2|+3=4|+3=6|"}),
        {"LPT relay card", [] { return std::make_unique<PrinterRelayRig>(); }, {{NoEdgeAtStart, kNoEdgeInput}}},
    });
}
