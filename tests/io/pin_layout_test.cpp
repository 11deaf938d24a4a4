// A port's pins laid out anew keep what belongs to the pins that stay: the same layout gives back exactly the
// pins there were, a changed count keeps the pins of the labels that stay, and what the layout defines comes
// from the new layout; while the device's page is open, also the pins a layout in between lacked.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "io/io_interface.h"
#include "io/pin_layout.h"
#include "platform/clock.h"

using namespace mx;

namespace {

// "Kanal n" / "CHn", n = 1..count, as a channel count row lays them out.
void channels(TIOPort& port, int count, Extended max = kHigh, bool configurable = false)
{
    for (int n = 1; n <= count; ++n)
        port.AddPin("Kanal " + std::to_string(n), "CH" + std::to_string(n), 0, max, configurable);
}

// What a user gave a pin: a description, a range, a direction, a value, a scaling and a driver setting.
void giveEverything(TPin& pin, const AnsiString& description)
{
    pin.Name = description;
    pin.Min = -2;
    pin.Max = 7.5L;
    pin.IsOutput = !pin.IsOutput;
    pin.SetValue(3.25L);
    pin.Factor = 2;
    pin.Offset = 0.5L;
    pin.DriverData[4] = 17;
    pin.MarkSent(3.25L);
}

// Pin k of that series ("Kanal k+1" / "CHk+1").
void channels1(TIOPort& port, int k)
{
    port.AddPin("Kanal " + std::to_string(k + 1), "CH" + std::to_string(k + 1), 0, kHigh, false);
}

// A port of its own class holding a clock pin.
void clockPort(TIOInterface& device)
{
    TIOPort& port = *device.AddPort<TDOutPort>();
    port.Pins.clear();
    port.AddPin("Takt", "CLK", 0, kHigh, false);
}

std::vector<AnsiString> names(const TIOPort& port)
{
    std::vector<AnsiString> out;
    for (const auto& pin : port.Pins)
        out.push_back(pin->Name);
    return out;
}

std::vector<AnsiString> labels(const TIOPort& port)
{
    std::vector<AnsiString> out;
    for (const auto& pin : port.Pins)
        out.push_back(pin->Label);
    return out;
}

// The ways a driver lays its pins out anew.
struct LayoutKind {
    const char* name;
    // Lays the device's pins out with `count` pins in its first port (its second port with more).
    std::function<void(TIOInterface&, int)> layout;
};

const LayoutKind kLayoutKinds[] = {
    {"a count",
     [](TIOInterface& d, int count) { RebuildPins(*d.Ports[0], [&] { channels(*d.Ports[0], count); }); }},
    {"ports whose pins may move between them",
     [](TIOInterface& d, int count) {
         RebuildPins({d.Ports[0].get(), d.Ports[1].get()}, [&] {
             channels(*d.Ports[0], count);
             d.Ports[1]->AddPin("Takt", "CLK", 0, kHigh, false);
         });
     }},
    {"ports made anew",
     [](TIOInterface& d, int count) {
         RebuildPorts(d, [&] {
             d.FreePorts();
             // A layout of one channel has another kind of port first (as a card type with other ports).
             TIOPort& first = count == 1 ? *d.AddPort<TAInPort>() : *d.AddPort<TIOPort>();
             channels(first, count);
             clockPort(d);
         });
     }},
    {"a series cut and grown",
     [](TIOInterface& d, int count) {
         ResizePins(*d.Ports[0], count, [&](int k) { channels1(*d.Ports[0], k); });
     }},
};

class PinLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = NewObject<TIOPort>();
        port->SetIsInput(true);
    }
    ScopedClock clock{new FakeClock};
    std::unique_ptr<TIOPort> port;
};

} // namespace

// The page left without a change: every pin is the pin it was, with all the user gave it.
TEST_F(PinLayout, TheSameLayoutGivesBackThePinsThereWere)
{
    for (const bool configurable : {false, true}) {
        SCOPED_TRACE(configurable ? "pins with a range" : "pins without a range");
        port->Pins.clear();
        channels(*port, 3, kHigh, configurable);
        for (auto& pin : port->Pins)
            pin->DriverFlags[2] = 1; // the pins dialog sets their direction
        giveEverything(port->Pin(1), "Pumpe S\xFC" "d");
        const TPin* before = &port->Pin(1);
        RebuildPins(*port, [&] {
            channels(*port, 3, kHigh, configurable);
            for (auto& pin : port->Pins)
                pin->DriverFlags[2] = 1;
        });
        ASSERT_EQ(port->Pins.size(), 3u);
        const TPin& pin = port->Pin(1);
        EXPECT_EQ(&pin, before);
        EXPECT_EQ(pin.Name, "Pumpe S\xFC" "d");
        EXPECT_EQ(pin.Label, "CH2");
        EXPECT_EQ(pin.Value, 3.25L);
        EXPECT_EQ(pin.Factor, 2);
        EXPECT_EQ(pin.Offset, 0.5L);
        EXPECT_EQ(pin.DriverData[4], 17);
        EXPECT_TRUE(pin.IsOutput); // the direction the user chose
        EXPECT_EQ(pin.Min, configurable ? -2 : 0);
        EXPECT_EQ(pin.Max, configurable ? 7.5L : kHigh);
        EXPECT_EQ(pin.PinIndex, 1);
        EXPECT_EQ(names(*port), (std::vector<AnsiString>{"Kanal 1", "Pumpe S\xFC" "d", "Kanal 3"}));
    }
}

// A count row changed: the pins of the labels that stay keep their descriptions, the new ones come with the
// layout's, the others are gone.
TEST_F(PinLayout, ACountChangeKeepsThePinsThatStay)
{
    const struct {
        int from, to;
        std::vector<AnsiString> names;
    } cases[] = {
        {3, 5, {"Pumpe", "Ventil", "Heizung", "Kanal 4", "Kanal 5"}},
        {3, 2, {"Pumpe", "Ventil"}},
        {3, 3, {"Pumpe", "Ventil", "Heizung"}},
        {1, 3, {"Pumpe", "Kanal 2", "Kanal 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        port->Pins.clear();
        channels(*port, c.from);
        const char* typed[] = {"Pumpe", "Ventil", "Heizung"};
        for (int i = 0; i < c.from; ++i)
            port->Pin(i).Name = typed[i];
        RebuildPins(*port, [&] { channels(*port, c.to); });
        EXPECT_EQ(names(*port), c.names);
        for (int i = 0; i < c.to; ++i) {
            EXPECT_EQ(port->Pin(i).Label, "CH" + std::to_string(i + 1));
            EXPECT_EQ(port->Pin(i).PinIndex, i);
        }
    }
}

// A pin that stays under a layout that defines it anew (another direction, range, kind or raw range) takes the
// layout's definition and keeps its description and value; what went out through it counts as unknown.
TEST_F(PinLayout, ALayoutThatDefinesAPinAnewDefinesItButKeepsItsDescription)
{
    channels(*port, 2);
    giveEverything(port->Pin(0), "Pumpe");
    ASSERT_TRUE(port->Pin(0).SentKnown);
    RebuildPins(*port, [&] {
        port->SetIsInput(false);
        TPin& pin = port->AddPin("Kanal 1", "CH1", -10, 10, false);
        pin.RawMax = 4095;
        pin.DriverFlags[0] = 1;
    });
    ASSERT_EQ(port->Pins.size(), 1u);
    const TPin& pin = port->Pin(0);
    EXPECT_EQ(pin.Name, "Pumpe");
    EXPECT_EQ(pin.Value, 3.25L);
    EXPECT_TRUE(pin.IsOutput);
    EXPECT_EQ(pin.Min, -10);
    EXPECT_EQ(pin.Max, 10);
    EXPECT_FALSE(pin.Configurable);
    EXPECT_EQ(pin.RawMax, 4095);
    EXPECT_EQ(pin.DriverFlags[0], 1);
    EXPECT_FALSE(pin.SentKnown);
}

// A direction the user chose stays only where both layouts let the user choose it; a range the user set
// stays only where both layouts give the pin a range.
TEST_F(PinLayout, UserDirectionAndRangeStayWhereTheUserSetsThem)
{
    const struct {
        bool userDirectionBefore, userDirectionAfter, output;
        bool rangeBefore, rangeAfter;
        Extended min, max;
    } cases[] = {
        {true, true, true, true, true, -2, 7.5L},
        {true, false, false, true, false, 0, 5},
        {false, true, false, false, true, 0, 5},
    };
    for (const auto& c : cases) {
        port->Pins.clear();
        port->SetIsInput(true);
        TPin& pin = port->AddPin("DIN", "DIN", 0, 5, c.rangeBefore);
        pin.DriverFlags[2] = c.userDirectionBefore ? 1 : 0;
        giveEverything(pin, "Taster");
        RebuildPins(*port, [&] {
            TPin& fresh = port->AddPin("DIN", "DIN", 0, 5, c.rangeAfter);
            fresh.DriverFlags[2] = c.userDirectionAfter ? 1 : 0;
        });
        const TPin& kept = port->Pin(0);
        EXPECT_EQ(kept.Name, "Taster");
        EXPECT_EQ(kept.IsOutput, c.output);
        EXPECT_EQ(kept.Min, c.min);
        EXPECT_EQ(kept.Max, c.max);
    }
}

// Two pins of one label are matched in order.
TEST_F(PinLayout, PinsOfOneLabelAreMatchedInOrder)
{
    port->AddPin("Temp. 1", "T", 0, 5, false).Name = "Vorlauf";
    port->AddPin("Temp. 2", "T", 0, 5, false).Name = "R\xFC" "cklauf";
    RebuildPins(*port, [&] {
        for (int i = 0; i < 3; ++i)
            port->AddPin("Temp.", "T", 0, 5, false);
    });
    EXPECT_EQ(names(*port), (std::vector<AnsiString>{"Vorlauf", "R\xFC" "cklauf", "Temp."}));
}

// A line that changes its direction moves to the other port with its description.
TEST_F(PinLayout, ALineMovingToAnotherPortTakesItsDescription)
{
    auto out = NewObject<TIOPort>();
    port->AddPin("Digital I/O 0", "I00", 0, kHigh, false).Name = "Pumpe";
    port->AddPin("Digital I/O 1", "I01", 0, kHigh, false).Name = "Ventil";
    RebuildPins({port.get(), out.get()}, [&] {
        port->AddPin("Digital I/O 0", "I00", 0, kHigh, false);
        out->SetIsInput(false);
        out->AddPin("Digital I/O 1", "I01", 0, kHigh, false);
    });
    EXPECT_EQ(names(*port), std::vector<AnsiString>{"Pumpe"});
    EXPECT_EQ(names(*out), std::vector<AnsiString>{"Ventil"});
    EXPECT_TRUE(out->Pin(0).IsOutput);
    EXPECT_EQ(out->Pin(0).PinIndex, 0);
}

// Ports made anew take the pins that stay from the old port of their class, in order, or else from the old
// port in their place; the flat list follows.
TEST_F(PinLayout, PortsMadeAnewKeepThePinsOfTheirClassOrPlace)
{
    auto device = NewObject<TIOInterface>();
    const auto make = [&](std::vector<bool> digital) {
        device->FreePorts();
        for (const bool d : digital)
            if (d)
                device->AddPort<TDOutPort>();
            else
                device->AddPort<TDInPort>();
    };
    make({true, false});
    device->Ports[0]->Pin(0).Name = "Pumpe";  // DO0
    device->Ports[1]->Pin(2).Name = "Taster"; // DI2
    device->BuildFlatPinList();

    // The input port moves to the front; each keeps its class's pins.
    RebuildPorts(*device, [&] { make({false, true}); });
    ASSERT_EQ(device->Ports.size(), 2u);
    EXPECT_EQ(device->Ports[0]->Pin(2).Name, "Taster");
    EXPECT_EQ(device->Ports[1]->Pin(0).Name, "Pumpe");
    ASSERT_EQ(device->Pins.size(), 16u);
    EXPECT_EQ(device->Pins[0]->Name, "Pumpe"); // the flat list: outputs first
    EXPECT_EQ(device->Pins[10]->Name, "Taster");

    // A port of another class in the place of the old one takes the pins of the same label.
    device->FreePorts();
    auto* stored = device->AddPort<TDInPort>();
    stored->Pin(5).Name = "Endschalter";
    RebuildPorts(*device, [&] {
        device->FreePorts();
        auto* p = device->AddPort<TIOPort>();
        p->SetIsInput(true);
        for (int n = 0; n < 8; ++n)
            p->AddPin("Bit " + std::to_string(n), "DI" + std::to_string(n), 0, kHigh, false);
    });
    ASSERT_EQ(device->Ports.size(), 1u);
    EXPECT_EQ(device->Ports[0]->Pin(5).Name, "Endschalter");
    EXPECT_EQ(labels(*device->Ports[0]).back(), "DI7");
}

// While the device's page is open, a layout in between that lacks pins of the one the page opened with takes
// nothing from a later layout of the page: each rebuild kind (a count, pins moving between ports, ports made
// anew, a series cut and grown) takes them back as they were. Without an open page the in-between layout ends
// them, and a page that closed holds none of them any more.
TEST_F(PinLayout, APageThatPassesThroughALayoutKeepsThePinsItOpenedWith)
{
    for (const LayoutKind& kind : kLayoutKinds) {
        for (const bool pageOpen : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (pageOpen ? ", page open" : ", no page"));
            auto device = NewObject<TIOInterface>();
            channels(*device->AddPort<TIOPort>(), 3);
            clockPort(*device);
            giveEverything(device->Ports[0]->Pin(2), "Heizung");
            device->Ports[0]->Pin(2).DriverFlags[1] = 9; // a driver setting the pins dialog gave it
            device->Ports[0]->Pin(0).Name = "Pumpe";
            const TPin* heating = &device->Ports[0]->Pin(2);
            {
                std::optional<PagePins> page;
                if (pageOpen)
                    page.emplace(*device);
                kind.layout(*device, 1);
                ASSERT_EQ(device->Ports[0]->Pins.size(), 1u);
                EXPECT_EQ(device->Ports[0]->Pin(0).Name, "Pumpe");
                kind.layout(*device, 2);
                kind.layout(*device, 3);
                ASSERT_EQ(device->Ports[0]->Pins.size(), 3u);
                EXPECT_EQ(names(*device->Ports[0]),
                          (std::vector<AnsiString>{"Pumpe", "Kanal 2", pageOpen ? "Heizung" : "Kanal 3"}));
                const TPin& pin = device->Ports[0]->Pin(2);
                EXPECT_EQ(pin.PinIndex, 2);
                if (pageOpen) {
                    // Held while the page is open; without a page the old pin is gone (and its address free).
                    EXPECT_EQ(&pin, heating);
                    EXPECT_EQ(pin.Value, 3.25L);
                    EXPECT_EQ(pin.Factor, 2);
                    EXPECT_EQ(pin.DriverData[4], 17);
                    EXPECT_FALSE(pin.SentKnown) << "what went out through it is unknown";
                }
                kind.layout(*device, 1);
            }
            // The page closed: what it held aside is gone.
            kind.layout(*device, 3);
            EXPECT_EQ(names(*device->Ports[0]), (std::vector<AnsiString>{"Pumpe", "Kanal 2", "Kanal 3"}));
        }
    }
}

// A pin that a layout chosen on the open page made, described there, and dropped by a later layout of the
// same page comes back with everything the user gave it when a layout with its label does.
TEST_F(PinLayout, APinMadeByALayoutOfThePageComesBackWithWhatTheUserGaveIt)
{
    for (const LayoutKind& kind : kLayoutKinds) {
        SCOPED_TRACE(kind.name);
        auto device = NewObject<TIOInterface>();
        channels(*device->AddPort<TIOPort>(), 1);
        clockPort(*device);
        kind.layout(*device, 1);
        {
            const PagePins page(*device);
            kind.layout(*device, 3);
            ASSERT_EQ(device->Ports[0]->Pins.size(), 3u);
            giveEverything(device->Ports[0]->Pin(1), "Ventil S\xFC" "d 1");
            giveEverything(device->Ports[0]->Pin(2), "Ventil S\xFC" "d 2");
            const TPin* second = &device->Ports[0]->Pin(1);
            const TPin* third = &device->Ports[0]->Pin(2);
            kind.layout(*device, 1);
            kind.layout(*device, 2);
            EXPECT_EQ(names(*device->Ports[0]), (std::vector<AnsiString>{"Kanal 1", "Ventil S\xFC" "d 1"}));
            kind.layout(*device, 3);
            ASSERT_EQ(device->Ports[0]->Pins.size(), 3u);
            EXPECT_EQ(names(*device->Ports[0]),
                      (std::vector<AnsiString>{"Kanal 1", "Ventil S\xFC" "d 1", "Ventil S\xFC" "d 2"}));
            EXPECT_EQ(&device->Ports[0]->Pin(1), second);
            const TPin& pin = device->Ports[0]->Pin(2);
            EXPECT_EQ(&pin, third);
            EXPECT_EQ(pin.PinIndex, 2);
            EXPECT_EQ(pin.Value, 3.25L);
            EXPECT_EQ(pin.Factor, 2);
            EXPECT_EQ(pin.DriverData[4], 17);
            EXPECT_FALSE(pin.SentKnown) << "what went out through it is unknown";
            kind.layout(*device, 1);
        }
        // The page closed: what it held aside is gone, and a page opened later holds only its own pins.
        const PagePins later(*device);
        kind.layout(*device, 3);
        EXPECT_EQ(names(*device->Ports[0]), (std::vector<AnsiString>{"Kanal 1", "Kanal 2", "Kanal 3"}));
    }
}

// A series cut and grown keeps what the layout would define anew for its pins (a driver's flags, a range on
// a pin without one): the pin comes back exactly as it left.
TEST_F(PinLayout, ASeriesGrownAgainGivesBackThePinAsItLeft)
{
    auto device = NewObject<TIOInterface>();
    TIOPort& port = *device->AddPort<TIOPort>();
    channels(port, 2);
    giveEverything(port.Pin(1), "Ventil");
    port.Pin(1).DriverFlags = {1, 2, 0};
    const PagePins page(*device);
    ResizePins(port, 1, [&](int k) { channels1(port, k); });
    ResizePins(port, 2, [&](int k) { channels1(port, k); });
    const TPin& pin = port.Pin(1);
    EXPECT_EQ(pin.Name, "Ventil");
    EXPECT_EQ(pin.Min, -2);
    EXPECT_EQ(pin.Max, 7.5L);
    EXPECT_EQ(pin.DriverFlags, (std::array<std::uint8_t, 3>{1, 2, 0}));
}

// A device whose one varying port is of another class in each layout (as a message type with a port of its
// own), beside a port of its own with a pin of the same label. Opened in any layout, a page that chooses a
// second one, describes every pin there, passes through a third and comes back shows every description
// again on the same pins, whichever layout's port held a pin before; the other port keeps its own pin.
TEST_F(PinLayout, APinComesBackWhicheverPortClassHeldIt)
{
    struct Layout {
        const char* name;
        std::vector<const char*> labels;
    };
    const Layout layouts[] = {
        {"TIOPort", {"ON", "CHN", "NOTE", "VEL", "CLK"}},
        {"TAInPort", {"CHN", "NOTE", "PAT", "CLK"}},
        {"TAOutPort", {"CHN", "PRG", "CLK"}},
        {"TDInPort", {"CHN", "CTL", "VAL", "CLK"}},
    };
    const auto layOut = [&](TIOInterface& device, int k) {
        RebuildPorts(device, [&] {
            device.FreePorts();
            TIOPort* varying = nullptr;
            switch (k) {
            case 0: varying = device.AddPort<TIOPort>(); break;
            case 1: varying = device.AddPort<TAInPort>(); break;
            case 2: varying = device.AddPort<TAOutPort>(); break;
            default: varying = device.AddPort<TDInPort>(); break;
            }
            varying->Pins.clear();
            for (const char* label : layouts[k].labels)
                varying->AddPin(std::string(label) + " pin", label, 0, kHigh, false);
            TIOPort& own = *device.AddPort<TDOutPort>();
            own.Pins.clear();
            own.AddPin("Kanal", "CHN", 0, kHigh, false);
        });
    };
    const int count = int(std::size(layouts));
    for (int opened = 0; opened < count; ++opened)
        for (int chosen = 0; chosen < count; ++chosen)
            for (int between = 0; between < count; ++between) {
                if (chosen == opened || between == chosen)
                    continue;
                SCOPED_TRACE(std::string("opened with ") + layouts[opened].name + ", " +
                             layouts[chosen].name + " described, " + layouts[between].name + " between");
                auto device = NewObject<TIOInterface>();
                layOut(*device, opened);
                device->Ports[1]->Pin(0).Name = "Eigener Kanal";
                const PagePins page(*device);
                layOut(*device, chosen);
                ASSERT_EQ(device->Ports[0]->ClassName(), std::string(layouts[chosen].name));
                std::vector<AnsiString> described;
                std::vector<const TPin*> pins;
                for (auto& pin : device->Ports[0]->Pins) {
                    pin->Name = "Beschrieben " + pin->Label;
                    described.push_back(pin->Name);
                    pins.push_back(pin.get());
                }
                layOut(*device, between);
                layOut(*device, chosen);
                EXPECT_EQ(names(*device->Ports[0]), described);
                for (std::size_t k = 0; k < pins.size() && k < device->Ports[0]->Pins.size(); ++k)
                    EXPECT_EQ(device->Ports[0]->Pins[k].get(), pins[k]) << "pin " << k;
                EXPECT_EQ(names(*device->Ports[1]), std::vector<AnsiString>{"Eigener Kanal"});
            }
}
