/*
 * Covers the digital Meilhaus cards: when output words are written, how input bits reach the pins,
 * how missing libraries are reported, and what dialogs, records and connection entries keep. Run
 * tests set output pins with drive(), step the harness and compare the complete call log, so
 * surplus calls fail as well. An output is written when it differs from the last known word, and
 * the start of a run forgets that word; the ME-630 compares with the word read from the card.
 * Dialog tests set up the driver folder themselves and undo it at the end.
 */
#include <QBuffer>
#include <QTemporaryDir>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/meilhaus/me_digital.h"
#include "io/pin_edit.h"
#include "me_fixture.h"
#include "platform/ini_file.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

class MeDigitalRun : public MeilhausFixture {
protected:
    // Bit n of `bits` goes to the pin named prefix + n: with 0x8001 and 16 pins, A0 and A15 are
    // high and the rest low. `count` may be at most 32, the width of the word.
    void drive(const char* prefix, int count, std::uint32_t bits)
    {
        for (int n = 0; n < count; ++n)
            set((prefix + std::to_string(n)).c_str(), (bits >> n) & 1 ? kHigh : kLow);
    }
};



} // namespace

TEST_F(MeDigitalRun, Me8100SwitchesTristateAroundTheNewWord)
{
    FakeMe fake(mx::test::FakeLibPath("mx_fake_me8100"));
    install(mx::test::FakeLibPath("mx_fake_me8100"), "ME8100");
    auto& d = make<TME8100>();
    // Sixteen data pins and OE.
    ASSERT_EQ(d.Port().GetPinCount(), 17);
    drive("A", 16, 0);
    set("OE", kLow);
    h->Start();
    EXPECT_EQ(fake.Take(), (Calls{"SetSinkSourceMode(0,0,0)"}));
    // OE low from the start: the outputs go to high impedance before the word 0 is written (the run start forgot
    // the last word and the last OE state).
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"TristateON(0,0)", "DOSetWord(0,0,0)"}));
    // Raising OE writes the word first, then drives the outputs.
    drive("A", 16, 0x8001);
    set("OE", kHigh);
    h->Step();
    // 0x8001 is 32769. With the word already in place, the outputs do not show the old value when
    // they are switched on.
    EXPECT_EQ(fake.Take(), (Calls{"DOSetWord(0,0,32769)", "TristateOFF(0,0)"}));
    h->Step();
    EXPECT_EQ(fake.Take(), Calls{});
    // Lowering OE switches to high impedance before the next word.
    drive("A", 16, 0x0002);
    set("OE", kLow);
    h->Step();
    // The opposite order: the outputs are switched off first, so the new word does not appear on
    // them.
    EXPECT_EQ(fake.Take(), (Calls{"TristateON(0,0)", "DOSetWord(0,0,2)"}));
    h->Stop();

    // An input port: a negative read leaves the pins as they were.
    auto& in = make<TME8100>();
    // The port is changed directly, so the flat pin list is rebuilt before the device is written
    // and read back.
    in.Port().SetIsInput(true);
    in.Port().SetLetter('B');
    in.BuildFlatPinList();
    // The copy is made from the record before the old harness goes. After that `in` refers to a
    // destroyed device and must not be used.
    h = std::make_unique<DeviceHarness>(roundTrip(in));
    // 0x8005 has bits 0, 2 and 15 set, so B0 and B15 are high and B1 is low.
    fake.Set("in1", 0x8005);
    h->Start();
    h->Step();
    EXPECT_EQ(out("B0"), kHigh);
    EXPECT_EQ(out("B15"), kHigh);
    EXPECT_EQ(out("B1"), kLow);
    fake.Set("in1", -1);
    h->Step();
    EXPECT_EQ(out("B0"), kHigh);
    h->Stop();
    // Both steps read port B, which is number 1; the negative result was read and then not used.
    EXPECT_EQ(fake.Take({"DIGetWord"}), (Calls{"DIGetWord(0,1)", "DIGetWord(0,1)"}));
}

TEST_F(MeDigitalRun, Me630ComparesWithTheRelayWordOfTheCard)
{
    FakeMe fake(mx::test::FakeLibPath("mx_fake_me630"));
    install(mx::test::FakeLibPath("mx_fake_me630"), "ME630");
    auto& d = make<TME630>();
    d.BaseAddress = 3;
    d.UpdatePorts();
    // 0x0101 is 257: REL0 and REL8.
    drive("REL", 16, 0x0101);
    // The low eight bits of 0x1F3 are 0xF3, so A0 and A7 are high and A3 is low. The opto byte
    // 0x80 sets B7.
    fake.Set("ttl", 0x1F3);
    fake.Set("opto", 0x80);
    h->Start();
    h->Step();
    // The order matters: the relay word is read first and written if it differs from the pins; the
    // inputs follow.
    EXPECT_EQ(fake.Take(), (Calls{"GetRelayWord(3)", "SetRelayWord(3,257)", "GetTTLByte(3)", "GetOptoByte(3)"}));
    EXPECT_EQ(out("A0"), kHigh);
    EXPECT_EQ(out("A3"), kLow);
    EXPECT_EQ(out("A7"), kHigh);
    EXPECT_EQ(out("B7"), kHigh);
    h->Step();
    // The card now returns 257, equal to the pins, and there is no write.
    EXPECT_EQ(fake.Take({"SetRelayWord"}), Calls{});
    // The card lost its word: it is written again though the pins did not change.
    fake.Set("relay", 0);
    h->Step();
    EXPECT_EQ(fake.Take({"SetRelayWord"}), (Calls{"SetRelayWord(3,257)"}));
    // The pauses (50 ms and twice 1 ms) let the circuit step in between.
    EXPECT_GT(h->idleSteps, 0);
    h->Stop();
}

TEST_F(MeDigitalRun, Me9xModels)
{
    FakeMe fake(mx::test::FakeLibPath("mx_fake_me9x"));
    install(mx::test::FakeLibPath("mx_fake_me9x"), "ME9x_32");

    // ME-95: 255 once, nothing while unchanged, again after a new run start.
    make<TME95>();
    drive("A", 8, 0xFF);
    drive("B", 8, 0);
    h->Start();
    // Two steps with unchanged pins give one write per port.
    h->Step(2);
    h->Stop();
    EXPECT_EQ(fake.Take(), (Calls{"me95DOSetByte(0,0,255)", "me95DOSetByte(0,1,0)"}));
    h->Start();
    h->Step();
    h->Stop();
    EXPECT_EQ(fake.Take(), (Calls{"me95DOSetByte(0,0,255)", "me95DOSetByte(0,1,0)"}));

    // ME-96: interrupts off at run start; port C takes bits 2 and 4 only.
    make<TME96>();
    drive("A", 8, 0x10);
    fake.Set("in1", 0x81);
    // 0x3F sets the neighbouring bits too, so the pins must pick bits 2 and 4 and not simply the
    // first two.
    fake.Set("in2", 0x14 | 0x2B);
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"me96DisableInt(0)", "me96DOSetByte(0,0,16)", "me96DIGetByte(0,1)",
                                  "me96DIGetByte(0,2)"}));
    EXPECT_EQ(out("C2"), kHigh);
    EXPECT_EQ(out("C4"), kHigh);
    EXPECT_EQ(out("B0"), kHigh);
    EXPECT_EQ(out("B1"), kLow);
    // The counterpart: in 0xEB bits 2 and 4 are the ones that are clear, so both pins must go low.
    fake.Set("in2", 0xEB);
    h->Step();
    EXPECT_EQ(out("C2"), kLow);
    EXPECT_EQ(out("C4"), kLow);
    h->Stop();
    fake.Take();

    // ME-94: three input ports.
    make<TME94>();
    h->Start();
    h->Step();
    h->Stop();
    // Interrupts are switched off at the start, and each step reads the three ports in order.
    EXPECT_EQ(fake.Take(), (Calls{"me94DisableInt(0)", "me94DIGetByte(0,0)", "me94DIGetByte(0,1)",
                                  "me94DIGetByte(0,2)"}));
}

TEST_F(MeDigitalRun, Me1400PortNumbersByLetter)
{
    FakeMe fake(mx::test::FakeLibPath("mx_fake_me1400"));
    install(mx::test::FakeLibPath("mx_fake_me1400"), "ME1400");
    // The port number does not follow the alphabet throughout: A to C are 0 to 2, but D to F
    // continue at 8.
    const struct {
        char letter;
        int number;
    } cases[] = {{'A', 0}, {'B', 1}, {'C', 2}, {'D', 8}, {'E', 9}, {'F', 10}};
    for (const auto& c : cases) {
        auto device = NewObject<TME1400>();
        device->Port().SetLetter(c.letter);
        // The letter renames the pins, so the list is rebuilt before drive() looks them up by
        // names such as "D0".
        device->BuildFlatPinList();
        h = std::make_unique<DeviceHarness>(std::move(device));
        drive(std::string(1, c.letter).c_str(), 8, 0x0F);
        h->Start();
        h->Step(2);
        h->Stop();
        const std::string n = std::to_string(c.number);
        // The direction is set at the start, with 1 for output. The word 0x0F is written once in
        // two steps, as the pins do not change.
        EXPECT_EQ(fake.Take(), (Calls{"me1400DIOSetPortDirection(0," + n + ",1)", "me1400DOSetByte(0," + n + ",15)"}))
            << c.letter;
    }
}

TEST_F(MeDigitalRun, FirstWordOfEveryRunIsWritten)
{
    FakeMe me8100(mx::test::FakeLibPath("mx_fake_me8100"));
    FakeMe me1000(mx::test::FakeLibPath("mx_fake_me1000"));
    install(mx::test::FakeLibPath("mx_fake_me8100"), "ME8100");
    install(mx::test::FakeLibPath("mx_fake_me1000"), "ME1000");

    // The ME-1000 forgets its last word at every run start: a word of 0 goes out at the first step, and an
    // unchanged word again in the next run.
    make<TME1000>();
    drive("A", 32, 0);
    h->Start();
    h->Step();
    // A word of 0 equals the idle state of the pins, yet it is written, because no last word is
    // known after the start.
    EXPECT_EQ(me1000.Take(), (Calls{"DIOSetPortDirection(0,0,1)", "DOSetLong(0,0,0)"}));
    drive("A", 32, 0x80000001u);
    h->Step();
    h->Stop();
    h->Start();
    h->Step();
    h->Stop();
    // 0x80000001 must come out as the unsigned 2147483649, so bit 31 is not taken as a sign. The
    // second run repeats the direction and the unchanged word.
    EXPECT_EQ(me1000.Take(), (Calls{"DOSetLong(0,0,2147483649)", "DIOSetPortDirection(0,0,1)",
                                    "DOSetLong(0,0,2147483649)"}));

    // The ME-8100 forgets its last word at every run start.
    make<TME8100>();
    drive("A", 16, 0);
    set("OE", kLow);
    h->Start();
    h->Step();
    h->Stop();
    h->Start();
    h->Step();
    h->Stop();
    // Filtered to the word output, since the OE calls are covered elsewhere. Two runs with the
    // same 0 give two writes.
    EXPECT_EQ(me8100.Take({"DOSetWord"}), (Calls{"DOSetWord(0,0,0)", "DOSetWord(0,0,0)"}));
}

TEST_F(MeDigitalRun, MissingLibrariesAndEntryPoints)
{
    MessageCapture messages;
    // ME-630 without its library: no call, the dialog refuses to open, the message names "ME630".
    make<TME630>();
    {
        PageRecorder pages;
        EXPECT_EQ(h->Component().EditProperties(), kPropCancel);
        EXPECT_TRUE(pages.pages.empty());
    }
    h->Start();
    h->Step();
    h->Stop();
    // One message from the refused dialog and one from the run start; the step adds none.
    ASSERT_EQ(messages.messages().size(), 2u);
    for (const auto& m : messages.messages())
        EXPECT_EQ(m.caption, QStringLiteral("ME630"));
    messages.clear();

    // The others name the device.
    make<TME1400>();
    PageRecorder pages;
    EXPECT_EQ(h->Component().EditProperties(), kPropCancel);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, QStringLiteral("Meilhaus ME-1400 Port"));

    // A library without the tristate switches and the word output: the rest goes on.
    FakeMe partial(mx::test::FakeLibPath("mx_fake_me8100_partial"));
    install(mx::test::FakeLibPath("mx_fake_me8100_partial"), "ME8100");
    make<TME8100>();
    drive("A", 16, 3);
    set("OE", kHigh);
    h->Start();
    h->Step(2);
    h->Stop();
    EXPECT_FALSE(h->Device().Failed);
    // Calls to absent functions are left out one by one: the mode is still set, and the device
    // does not count as failed.
    EXPECT_EQ(partial.Take(), (Calls{"SetSinkSourceMode(0,0,0)"}));
}

TEST(MeDigital, Me8100DialogHidesModeAndRebuildsThePort)
{
    TranslationTableScope table;
    ScopedLanguage english(kEnglish);
    // This test has no fixture, so it clears the bindings itself; one left by an earlier test
    // would hide the library set up here.
    ResetMeilhausBindingsForTest();
    QTemporaryDir drivers;
    SetDriversFolder(drivers.path());
    // The library is found by its file name in the driver folder, hence a link named libME8100.so
    // to the fake.
    ASSERT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_me8100")), drivers.filePath("libME8100.so")));
    DeviceHarness h(NewObject<TME8100>());
    auto& d = h.DeviceAs<TME8100>();
    EXPECT_EQ(d.Port().Name, "ME-8100 Port A");
    {
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            auto* port = PageRecorder::Find<TComboProp>(page, "Port");
            auto* direction = PageRecorder::Find<TComboProp>(page, "Direction");
            auto* mode = PageRecorder::Find<TComboProp>(page, "Mode");
            ASSERT_TRUE(port && direction && mode);
            EXPECT_EQ(port->Items, (std::vector<AnsiString>{"Port A", "Port B"}));
            EXPECT_TRUE(mode->Shown);
            // Index 0 is input. An input port has no sink/source mode and no OE pin, so the Mode
            // row disappears and 17 pins become 16.
            direction->ItemIndex = 0;
            direction->Edited();
            EXPECT_FALSE(mode->Shown);
            EXPECT_EQ(d.Port().GetPinCount(), 16);
            port->ItemIndex = 1;
            port->Edited();
            EXPECT_EQ(d.Port().Name, "ME-8100 Port B");
            EXPECT_EQ(PinEditor().Ports().size(), 1u);
            // Back to A for OK.
            port->ItemIndex = 0;
            port->Edited();
        };
        EXPECT_EQ(h.Component().EditProperties(), kPropOk);
    }
    EXPECT_EQ(d.Port().Name, "ME-8100 Port A");
    EXPECT_EQ(d.Port().GetPinCount(), 16);
    EXPECT_TRUE(d.Port().IsInput);
    EXPECT_EQ(d.InputCount(), 16);

    // Output again, port B, source: the OE pin comes back; Cancel of a later change restores it all.
    {
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            // No Edited() here, in contrast to the first dialog: OK has to take over the row
            // values even if no change was reported.
            PageRecorder::Find<TComboProp>(page, "Direction")->ItemIndex = 1;
            PageRecorder::Find<TComboProp>(page, "Port")->ItemIndex = 1;
            PageRecorder::Find<TComboProp>(page, "Mode")->ItemIndex = 1;
        };
        EXPECT_EQ(h.Component().EditProperties(), kPropOk);
    }
    EXPECT_EQ(d.Port().GetPinCount(), 17);
    EXPECT_EQ(d.Port().Pin(16).Label, "OE");
    EXPECT_EQ(static_cast<TME8100DIOPort&>(d.Port()).Mode, 1);
    {
        PageRecorder pages;
        pages.answer = kPropCancel;
        pages.fill = [&](TPropPage& page) {
            auto* direction = PageRecorder::Find<TComboProp>(page, "Direction");
            direction->ItemIndex = 0;
            // The port is rebuilt as an input at once, so Cancel has something to undo: the 17
            // pins and the OE pin must return.
            direction->Edited();
        };
        EXPECT_EQ(h.Component().EditProperties(), kPropCancel);
    }
    EXPECT_EQ(d.Port().GetPinCount(), 17);
    EXPECT_EQ(d.Port().Name, "ME-8100 Port B");

    auto copy = roundTrip(d);
    EXPECT_EQ(copy->Port().Letter, 'B');
    EXPECT_EQ(copy->Port().Name, "ME-8100 Port B");
    EXPECT_EQ(copy->Port().GetPinCount(), 17);
    EXPECT_EQ(static_cast<TME8100DIOPort&>(copy->Port()).Mode, 1);
    // Bindings and folder are global. They are reset before the temporary folder goes, so that
    // later tests do not inherit them.
    ResetMeilhausBindingsForTest();
    SetDriversFolder(QString());
}

TEST(MeDigital, LayoutsRecordsAndConnections)
{
    TranslationTableScope table;
    ScopedLanguage english(kEnglish);
    struct Case {
        std::unique_ptr<TIOInterface> device;
        const char* name;
        const char* praefix;
        int outputs, inputs;
        const char* firstLabel;
    };
    // Outputs and inputs are pin counts: the ME-94 has 8 + 8 + 2 = 18 inputs, the ME-96 8 outputs
    // and 8 + 2 = 10 inputs, the ME-8100 16 outputs plus OE.
    Case cases[] = {
        {NewObject<TME630>(), "Meilhaus ME-630", "ME630-", 16, 16, "REL0"},
        {NewObject<TME94>(), "Meilhaus ME-94", "ME94-", 0, 18, "A0"},
        {NewObject<TME95>(), "Meilhaus ME-95", "ME95-", 16, 0, "A0"},
        {NewObject<TME96>(), "Meilhaus ME-96", "ME96-", 8, 10, "A0"},
        {NewObject<TME1400>(), "Meilhaus ME-1400 Port", "ME1400-", 8, 0, "A0"},
        {NewObject<TME8100>(), "Meilhaus ME-8100 Port", "ME8100-", 17, 0, "A0"},
        {NewObject<TME1000>(), "Meilhaus ME-1000 Port", "ME1000-", 32, 0, "A0"},
    };
    for (Case& c : cases) {
        TIOInterface& d = *c.device;
        EXPECT_EQ(d.Name, c.name);
        EXPECT_EQ(d.Praefix(), c.praefix);
        EXPECT_EQ(d.OutputCount, c.outputs) << c.name;
        EXPECT_EQ(d.InputCount(), c.inputs) << c.name;
        EXPECT_EQ(d.Pins[0]->Label, c.firstLabel) << c.name;
        EXPECT_TRUE(d.GeneralHelpTopic);
    }
    EXPECT_EQ(cases[0].device->Ports[0]->Name, "Relays");
    // Port C has two pins, for bits 2 and 4, so its pin 1 is named after bit 4.
    EXPECT_EQ(cases[1].device->Ports[2]->Pin(1).Name, "Port C, Bit 4");

    // Port cards keep letter and direction in their record.
    auto me1000 = NewObject<TME1000>();
    me1000->Port().SetIsInput(true);
    me1000->Port().SetLetter('D');
    auto copy = roundTrip(*me1000);
    EXPECT_EQ(copy->Port().Letter, 'D');
    EXPECT_EQ(copy->Port().Name, "ME-1000 Port D");
    EXPECT_TRUE(copy->Port().IsInput);
    // The pin names are built from the letter read from the record, up to the last of the 32 bits.
    EXPECT_EQ(copy->Port().Pin(31).Name, "Port D Bit 31");

    // The ME-1000 keeps its board under "Device"; the others under "Basisadresse".
    QTemporaryDir dir;
    IniFile ini(dir.filePath("c.ini"));
    me1000->BaseAddress = 5;
    me1000->SaveConnection(ini, "1");
    // The number is stored as text with four digits, 5 as "0005".
    EXPECT_EQ(ini.ReadString("1", "Device"), QStringLiteral("0005"));
    EXPECT_EQ(ini.ReadString("1", "Name"), QStringLiteral("Meilhaus ME-1000 Port"));
    copy->LoadConnection(ini, "1");
    // Loading a connection also passes the card number on to the port, which uses it in its calls.
    EXPECT_EQ(copy->Port().BaseAddress, 5);
    auto me1400 = NewObject<TME1400>();
    me1400->BaseAddress = 2;
    me1400->SaveConnection(ini, "2");
    EXPECT_EQ(ini.ReadString("2", "Basisadresse"), QStringLiteral("0002"));
}

TEST(MeDigital, Me1400PortRowRenamesAtOnceAndOkSetsTheDirection)
{
    TranslationTableScope table;
    ScopedLanguage english(kEnglish);
    ResetMeilhausBindingsForTest();
    QTemporaryDir drivers;
    SetDriversFolder(drivers.path());
    ASSERT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_me1400")), drivers.filePath("libME1400.so")));
    DeviceHarness h(NewObject<TME1400>());
    auto& d = h.DeviceAs<TME1400>();
    PageRecorder pages;
    pages.fill = [&](TPropPage& page) {
        auto* port = PageRecorder::Find<TComboProp>(page, "Port");
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->Items.size(), 6u);
        // Index 3 is port D. Edited() renames the port and its pins while the page is open.
        port->ItemIndex = 3;
        port->Edited();
        EXPECT_EQ(d.Port().Name, "ME-1400 Port D");
        EXPECT_EQ(PinEditor().PinName(0), "D0");
        // Direction and card are set without Edited(), so the checks after the dialog show that OK
        // applies them.
        PageRecorder::Find<TComboProp>(page, "Direction")->ItemIndex = 0;
        PageRecorder::Find<TComboProp>(page, "Card")->ItemIndex = 4;
    };
    EXPECT_EQ(h.Component().EditProperties(), kPropOk);
    EXPECT_EQ(d.Port().Letter, 'D');
    // D is the fourth letter but has the port number 8.
    EXPECT_EQ(d.Port().PortNumber(), 8);
    EXPECT_TRUE(d.Port().IsInput);
    EXPECT_EQ(d.InputCount(), 8);
    EXPECT_EQ(d.Port().BaseAddress, 4);
    ResetMeilhausBindingsForTest();
    SetDriversFolder(QString());
}
