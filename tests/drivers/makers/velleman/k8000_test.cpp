// The K8000 drivers against a fake card library and the simulated port-I/O backend: the packed base address,
// the channels and chips each card uses, the first exchange at once and the 500 ms pacing after it, the caches,
// the grant of the printer port.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/translation.h"
#include "drivers/makers/velleman/k8000.h"
#include "drivers/makers/velleman/k8d_binding.h"
#include "io/io_services.h"
#include "platform/hw_backends.h"
#include "platform/ini_file.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/fake_library.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

using Calls = std::vector<std::string>;

class K8000Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        ResetK8DBindingForTest();
        previousPump = SetMessagePump([] {});
    }
    void TearDown() override
    {
        ResetK8DBindingForTest();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
    }
    void install()
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_k8d")), drivers.filePath("libK8D.so")));
    }
    template <class D> std::unique_ptr<DeviceHarness> make(int base)
    {
        auto h = DeviceHarness::Make<D>();
        h->Device().BaseAddress = base;
        h->Device().UpdatePorts();
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->Set(i, 0);
        return h;
    }
    static void set(DeviceHarness& h, const AnsiString& input, Extended value)
    {
        const int i = h.InputIndex(input);
        ASSERT_GE(i, 0) << input;
        h.Set(i, value);
    }
    // One exchange: the time moves on by `ms` and the device steps once.
    void exchange(DeviceHarness& h, int ms = kK8000ExchangeMs)
    {
        clock.AdvanceMs(ms);
        h.Step();
    }

    QTemporaryDir drivers;
    FakeClock clock;
    ScopedClock scopedClock{&clock};
    FakePortIo io;
    ScopedPortIo scopedIo{&io};
    MessageCapture messages;
    std::function<void()> previousPump;
    FakeLibrary fake{mx::test::FakeLibPath("mx_fake_k8d")};
    void (*setAD)(std::int32_t,
                  std::int32_t) = fake.Sym<void (*)(std::int32_t, std::int32_t)>("FakeK8D_SetAD");
    void (*setIO)(std::int32_t,
                  std::int32_t) = fake.Sym<void (*)(std::int32_t, std::int32_t)>("FakeK8D_SetIO");
};

const std::initializer_list<const char*> kWrites = {"IOoutput", "OutputDA"};

} // namespace

TEST_F(K8000Run, CardTwoOnLpt2UsesItsChannelsPacedEvery500Ms)
{
    install();
    auto h = make<TK8000>(0x21);
    auto& dev = h->DeviceAs<TK8000>();
    EXPECT_EQ(dev.LptIndex(), 1);
    EXPECT_EQ(dev.Card(), 2);
    h->Start();
    EXPECT_EQ(fake.Take(), (Calls{"Start_K8000", "SelectI2CprinterPort(2)", "ConfigAllIOasOutput"}));
    ASSERT_EQ(io.granted.size(), 1u);
    EXPECT_EQ(io.granted[0], (std::pair<std::uint16_t, std::uint16_t>{0x278, 0x27B}));
    EXPECT_TRUE(dev.PortAccess);

    // The first step of the run exchanges at once and writes every output (both I/O chips, the eight DACs and
    // DA1); then nothing before 500 ms have passed, however often the circuit steps.
    exchange(*h, 0);
    EXPECT_EQ(fake.Take(),
              (Calls{"IOoutput(4,0)", "IOoutput(5,0)", "ReadIOchip(4)", "ReadIOchip(5)", "ReadADchannel(9)",
                     "ReadADchannel(10)", "ReadADchannel(11)", "ReadADchannel(12)", "OutputDACchannel(17,0)",
                     "OutputDACchannel(18,0)", "OutputDACchannel(19,0)", "OutputDACchannel(20,0)",
                     "OutputDACchannel(21,0)", "OutputDACchannel(22,0)", "OutputDACchannel(23,0)",
                     "OutputDACchannel(24,0)", "OutputDAchannel(3,0)"}));
    exchange(*h, 10);
    exchange(*h, 489);
    EXPECT_EQ(fake.Take(), Calls{});

    set(*h, "DAC1", 10.0L);
    set(*h, "DAC8", 5.0L);
    set(*h, "DA1", 2.55L);
    set(*h, "IO9", kHigh); // only the high chip changes
    setIO(4, 0x01);
    setIO(5, 0x80);
    setAD(9, 255);
    setAD(12, 51);
    exchange(*h, 1);
    EXPECT_EQ(fake.Take(kWrites), (Calls{"IOoutput(5,1)", "OutputDACchannel(17,63)",
                                         "OutputDACchannel(24,32)", "OutputDAchannel(3,255)"}));
    EXPECT_EQ(h->Out("IO1"), kHigh);
    EXPECT_EQ(h->Out("IO2"), kLow);
    EXPECT_EQ(h->Out("IO16"), kHigh);
    EXPECT_DOUBLE_EQ(double(h->Out("AD1")), 5.0);
    EXPECT_DOUBLE_EQ(double(h->Out("AD4")), 1.0);

    set(*h, "DA1", 1.0L);
    exchange(*h);
    EXPECT_EQ(fake.Take(kWrites), (Calls{"OutputDAchannel(3,100)"}));
    h->Stop();
    EXPECT_EQ(fake.Take({"Stop"}), (Calls{"Stop_K8000"}));

    // The next run writes every output again at its first step, changed or not: the card was started anew.
    h->Start();
    exchange(*h, 0);
    EXPECT_EQ(fake.Take(kWrites), (Calls{"IOoutput(4,0)", "IOoutput(5,1)", "OutputDACchannel(17,63)",
                                         "OutputDACchannel(18,0)", "OutputDACchannel(19,0)", "OutputDACchannel(20,0)",
                                         "OutputDACchannel(21,0)", "OutputDACchannel(22,0)", "OutputDACchannel(23,0)",
                                         "OutputDACchannel(24,32)", "OutputDAchannel(3,100)"}));
    h->Stop();

    IniFile ini(drivers.filePath("connection.ini"));
    dev.SaveConnection(ini, "Device1");
    EXPECT_EQ(ini.ReadString("Device1", "Device", ""), "21");
    auto other = NewObject<TK8000>();
    other->LoadConnection(ini, "Device1");
    EXPECT_EQ(other->BaseAddress, 0x21);
}

TEST_F(K8000Run, LptChoiceSelectsPortAndGrant)
{
    install();
    struct Case {
        int lpt;
        const char* select; // nullptr: no selection call
        std::uint16_t first;
    };
    for (const Case& c : {Case{0, "SelectI2CprinterPort(1)", 0x378},
                          Case{2, "SelectI2CprinterPort(0)", 0x3BC}, Case{3, nullptr, 0}}) {
        auto h = make<TK8000>(0x10 + c.lpt);
        io.granted.clear();
        h->Start();
        const Calls calls = fake.Take({"Select"});
        EXPECT_EQ(calls, c.select ? Calls{c.select} : Calls{}) << c.lpt;
        if (c.first) {
            ASSERT_EQ(io.granted.size(), 1u);
            EXPECT_EQ(io.granted[0].first, c.first);
            EXPECT_EQ(io.granted[0].second, c.first + 3);
        } else {
            EXPECT_TRUE(io.granted.empty());
            EXPECT_FALSE(h->Device().PortAccess); // no printer port to grant
        }
        exchange(*h);
        EXPECT_EQ(fake.Take({"ReadADchannel"}).front(), "ReadADchannel(5)") << c.lpt; // card 1
        h->Stop();
    }
}

TEST_F(K8000Run, AddressedDriverTakesHexAddressAndCardFromItsPin)
{
    install();
    auto h = make<TK8000N>(0);
    auto& dev = h->DeviceAs<TK8000N>();
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* address = PageRecorder::Find<TEditProp>(page, Translate("Adresse") + " [hex]");
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(address->Text, "0000");
        address->Text = "378";
        auto* card = PageRecorder::Find<TComboProp>(page, Translate("Karte"));
        ASSERT_NE(card, nullptr);
        ASSERT_EQ(card->Items.size(), 4u);
        EXPECT_EQ(card->Items[3], Translate("Karte") + " #3");
        card->ItemIndex = 3;
    };
    ASSERT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(dev.BaseAddress, 0x378);
    EXPECT_EQ(dev.CardSlot(), 3);

    // The card number travels with the pin in the device record.
    auto copy = NewObject<TK8000N>();
    ReadDevice(*copy, DeviceBytes(dev));
    EXPECT_EQ(copy->CardSlot(), 3);
    EXPECT_EQ(copy->BaseAddress, 0x378);

    h->Start();
    EXPECT_EQ(fake.Take(), (Calls{"Start_K8000", "SetI2CprinterPortAddress(888)", "ConfigAllIOasOutput"}));
    ASSERT_EQ(io.granted.size(), 1u);
    EXPECT_EQ(io.granted[0], (std::pair<std::uint16_t, std::uint16_t>{0x378, 0x37B}));
    set(*h, "DAC2", 10.0L);
    exchange(*h);
    const Calls calls = fake.Take({"ReadIOchip", "ReadADchannel(13)", "OutputDAC"});
    EXPECT_EQ(calls, (Calls{"ReadIOchip(6)", "ReadIOchip(7)", "ReadADchannel(13)", "OutputDACchannel(25,0)",
                            "OutputDACchannel(26,63)", "OutputDACchannel(27,0)", "OutputDACchannel(28,0)",
                            "OutputDACchannel(29,0)", "OutputDACchannel(30,0)", "OutputDACchannel(31,0)",
                            "OutputDACchannel(32,0)"}));
    h->Stop();
}

TEST_F(K8000Run, MissingLibraryOrRefusedPortAccess)
{
    // No library: no message, no call, inputs keep their values.
    auto h = make<TK8000>(0x01);
    h->Device().Ports[2]->Pin(0).Value = 1.5L;
    h->WireOutput(h->OutputIndex("AD1")); // an unwired input is cleared at run start
    h->Start();
    exchange(*h);
    EXPECT_DOUBLE_EQ(double(h->Out("AD1")), 1.5);
    h->Stop();
    EXPECT_EQ(fake.Take(), Calls{});
    EXPECT_TRUE(messages.empty());

    // Port access refused: the run goes on, the user is told once.
    install();
    io.refuseGrant = true;
    h->Start();
    EXPECT_FALSE(h->Device().PortAccess);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), "Port access failed!");
    h->Stop();
}
