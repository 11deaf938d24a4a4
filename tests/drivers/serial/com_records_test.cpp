// Stored records of the generic COM components, the relay cards, the modem-line device and the user-configured
// device: round trips, the legacy number format and the old UART addresses; and the pages.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "core/registry.h"
#include "core/translation.h"
#include "drivers/serial/com_direct.h"
#include "drivers/serial/com_interface.h"
#include "drivers/serial/register_serial_drivers.h"
#include "drivers/serial/serial_relay.h"
#include "drivers/serial/user_interface.h"
#include "serial_drivers_support.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Writes d and reads the record into a new device, so whatever the copy shows beyond its defaults
// came from the stream. The caller owns the copy.
template <class D> std::unique_ptr<D> roundTrip(D& d)
{
    auto e = NewObject<D>();
    ReadDevice(*e, DeviceBytes(d));
    return e;
}

} // namespace

TEST(ComRecords, EveryKindComesBackWithItsSettings)
{
    // CreateObjectByName below finds a class only by its registered name, so the registration has
    // to come first.
    RegisterGenericSerialDevices();
    ScopedComMap map;
    std::vector<std::unique_ptr<TComInterface>> devices;
    // The order of these lines matters: the index k is also the expected kind and picks the row in
    // both tables below.
    devices.push_back(NewObject<TComByteSenden>());
    devices.push_back(NewObject<TComBytefolgeSenden>());
    devices.push_back(NewObject<TComZahlSenden>());
    devices.push_back(NewObject<TComByteEmpfangen>());
    devices.push_back(NewObject<TComZahlEmpfangen>());
    devices.push_back(NewObject<TComControl>());
    devices.push_back(NewObject<TComStringSenden>());
    devices.push_back(NewObject<TComStringEmpfangen>());
    devices.push_back(NewObject<TComRequestResponse>());
    const int outputs[] = {9, 9, 2, 1, 1, 2, 2, 1, 5};
    const char* trailers[] = {"", "13 10", "13 10", "", "", "", "13 10", "", ""};
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        TComInterface& d = *devices[std::size_t(k)];
        EXPECT_EQ(d.Kind(), k);
        EXPECT_EQ(d.OutputCount, outputs[k]);
        EXPECT_EQ(d.TrailerText, trailers[k]);
        // Kinds 1, 2 and 6 already have the trailer text "13 10", but the text alone sends
        // nothing: the bytes exist only once the frame has been parsed, by configuring or by
        // reading a record.
        EXPECT_EQ(d.Trailer.count, 0); // never configured: no framing bytes
        // Each kind gets its own number, 3 to 11, so a value left over from a default or another
        // device would show.
        d.SelectComPort(3 + k);
        d.HeaderText = "$AA";
        auto* in = dynamic_cast<TComInPort*>(d.Ports[0].get());
        // The byte kind takes a single byte per trigger and needs no terminator, so the sync
        // settings are not tested on it.
        const bool synced = in && k != kComReceiveByte;
        if (synced) {
            in->SetSyncChars("10");
            in->SetSyncWait(true);
        }
        // Index 256 is the last entry of the table, and the quotes inside the text check that it
        // is stored literally.
        if (auto* seq = dynamic_cast<TComBytefolgeOutPort*>(d.Ports[0].get()))
            seq->Texts[256] = "\"last\"";
        // The record contains the flat pin list, so the list and the ports are brought up to date
        // before writing.
        d.BuildFlatPinList();
        d.UpdatePorts();
        const QByteArray bytes = DeviceBytes(d);
        std::unique_ptr<TPersistent> obj = CreateObjectByName(d.ClassName());
        auto& e = dynamic_cast<TComInterface&>(*obj);
        ReadDevice(e, bytes);
        EXPECT_EQ(e.Kind(), k);
        EXPECT_EQ(e.OutputCount, outputs[k]);
        EXPECT_EQ(e.ComNumber(), 3 + k);
        EXPECT_EQ(e.HeaderText, "$AA");
        EXPECT_EQ(e.Header.count, 1); // parsed when read
        // Writing the copy again must give the same bytes, which also covers settings that no line
        // here names.
        EXPECT_EQ(DeviceBytes(e), bytes);
        // This `in` is the port of the copy and hides the outer one; `synced` still comes from the
        // original device.
        if (auto* in = dynamic_cast<TComInPort*>(e.Ports[0].get()); synced) {
            EXPECT_EQ(in->SyncText, "10");
            EXPECT_EQ(in->Terminator, "\n");
            EXPECT_TRUE(in->SyncWait());
        }
        if (auto* seq = dynamic_cast<TComBytefolgeOutPort*>(e.Ports[0].get())) {
            EXPECT_EQ(seq->Texts[256], "\"last\"");
        }
    }
    ClearSharedComPorts();
}

TEST(ComRecords, KindFirstAndOldNumberFormats)
{
    ScopedComMap map;
    auto d = NewObject<TComZahlSenden>();
    QByteArray bytes = DeviceBytes(*d);
    // The first byte is the writer's tag for a small integer, the second the kind itself; both
    // happen to be 2. The damaged records below therefore patch index 1.
    EXPECT_EQ(bytes.left(2), QByteArray("\x02\x02", 2)); // the kind before the base block
    // An old file: marker 3 instead of 255 and no format block.
    // Build the old record by hand: kind, device head with its flat pins, the port head and pins, the old fields.
    QByteArray record;
    {
        QBuffer buffer(&record);
        buffer.open(QIODevice::WriteOnly);
        TWriter w(buffer, kFileBufferSize);
        w.WriteInteger(std::int32_t{2});
        // The qualified call skips the override and writes the base block alone; the device's own
        // fields follow by hand in the old order. The port below is written the same way.
        d->TIOPort::writeToStream(w);
        d->Ports[0]->TIOPort::writeToStream(w);
        w.WriteInteger(std::int32_t{0});
        w.WriteInteger(std::int32_t{0x05}); // flags: fixed with bit 2
        w.WriteInteger(std::int32_t{7});
        w.WriteInteger(std::int32_t{4});
        // A current record has the marker 255 here. Any other value is taken as the number of
        // decimals itself, so 3 ends up in DecimalCount.
        w.WriteInteger(std::int32_t{3}); // the decimals, no format block follows
        w.WriteInteger(std::int32_t{1});
        for (int i = 0; i < 4; ++i)
            w.WriteInteger(std::int32_t{0});
        w.WriteString("");
        w.WriteString("13 10");
        // The writer holds the data in its own buffer; without the flush the record could end
        // early.
        w.FlushBuffer();
    }
    auto e = NewObject<TComZahlSenden>();
    ReadDevice(*e, record);
    auto& format = static_cast<TComZahlOutPort&>(*e->Ports[0]).Format;
    EXPECT_EQ(format.DecimalCount, 3);
    EXPECT_EQ(format.DigitCount, 7);
    EXPECT_EQ(format.KindBits, 0x05);
    // Reading also parses the stored trailer text: "13 10" gives 2 bytes.
    EXPECT_EQ(e->Trailer.count, 2);

    // A kind out of range or a port that does not fit its kind is refused.
    QByteArray bad = DeviceBytes(*d);
    // The kinds run from 0 to 8, so 9 is the first value past the end.
    bad[1] = char(9);
    EXPECT_THROW(ReadDevice(*NewObject<TComZahlSenden>(), bad), EStreamError);
    QByteArray wrongPort = DeviceBytes(*NewObject<TComByteSenden>());
    // Here the kind is valid by itself, but the port stored after it belongs to the byte sender,
    // so the mismatch has to be noticed.
    wrongPort[1] = char(kComSendValue);
    EXPECT_THROW(ReadDevice(*NewObject<TComZahlSenden>(), wrongPort), EStreamError);
    ClearSharedComPorts();
}

TEST(ComPages, RowsPerKindAndTheSequenceTable)
{
    // The table belongs to the whole process and another test may have built it already.
    if (!TranslationTableBuilt())
        BuildTranslationTable();
    ScopedLanguage german(kGerman);
    ScopedComMap map;
    MessageCapture messages;
    PageRecorder pages;
    PropPageServices services = GetPropPageServices();
    std::vector<AnsiString> shown;
    // Stands in for the sequence editor: keeps the texts it was offered, changes entry 1 and
    // returns true as if the user had confirmed. The other services stay as they were.
    services.editSequences = [&](const AnsiString&, std::vector<AnsiString>& texts) {
        shown = texts;
        texts[1] = "$41";
        return true;
    };
    PropPageServices previous = SetPropPageServices(services);
    // Runs while a page is open and clicks its dialog rows, which is how the editor above gets
    // called.
    pages.fill = [](TPropPage& page) {
        for (auto& row : page.RowList)
            if (row->Kind() == TPropKind::Dialog)
                row->ChangeClick();
    };
    auto h = DeviceHarness::Make<TComBytefolgeSenden>();
    h->Component().EditProperties();
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_TRUE(pages.pages[0].HasRow("Abfolgen"));
    EXPECT_TRUE(pages.pages[0].HasRow("Rahmen"));
    EXPECT_TRUE(pages.pages[0].HasRow("Baud"));
    // Entry 0 is the heading, so the sequences occupy 1 to 256.
    ASSERT_EQ(shown.size(), 257u);
    EXPECT_EQ(shown[0], " Definition");
    auto& port = static_cast<TComBytefolgeOutPort&>(*h->Device().Ports[0]);
    EXPECT_EQ(port.Texts[1], "$41");
    auto& dev = h->DeviceAs<TComInterface>();
    EXPECT_EQ(dev.Trailer.count, 2); // configured: the frame is parsed

    auto c = DeviceHarness::Make<TComControl>();
    c->Component().EditProperties();
    EXPECT_FALSE(pages.pages.back().HasRow("Baud"));
    auto r = DeviceHarness::Make<TComRequestResponse>();
    r->Component().EditProperties();
    EXPECT_TRUE(pages.pages.back().HasRow("Trennzeichen"));
    EXPECT_TRUE(pages.pages.back().HasRow("Sync wait 5ms"));
    EXPECT_TRUE(messages.empty());
    // The services are global, so the former ones go back before later tests open a page.
    SetPropPageServices(previous);
    ClearSharedComPorts();
}

TEST(ComRecords, OverLongByteTextsAreCutWithANote)
{
    ScopedComMap map;
    MessageCapture messages;
    auto d = NewObject<TComByteSenden>();
    std::string text;
    // Each "1 " stands for one byte, so the text asks for 300 bytes. The frame keeps 255, and the
    // whole cut gives one message, not one per lost byte.
    for (int i = 0; i < 300; ++i)
        text += "1 ";
    d->HeaderText = text;
    d->ApplyConfig();
    EXPECT_EQ(d->Header.count, 255);
    EXPECT_EQ(messages.messages().size(), 1u);
    ClearSharedComPorts();
}

TEST(RelayRecords, CardCountsAndStream)
{
    ScopedComMap map;
    auto d = NewObject<TSerRelais>();
    EXPECT_EQ(d->CardCount(), 1);
    EXPECT_TRUE(d->GeneralHelpTopic);
    // The card count is held within 1 to 60: 0 becomes 1 and 61 becomes 60.
    d->SetCardCount(0);
    EXPECT_EQ(d->CardCount(), 1);
    d->SetCardCount(61);
    EXPECT_EQ(d->CardCount(), 60);
    d->SetCardCount(2);
    EXPECT_EQ(d->OutputCount, 16);
    // Each card has 8 relays and labels count from 1: index 10 is card 10 / 8 + 1 = 2, relay 10 %
    // 8 + 1 = 3.
    EXPECT_EQ(d->GetOutputPinLabel(10), "2K3");
    d->SelectComPort(9);
    d->UpdatePorts();
    auto e = roundTrip(*d);
    EXPECT_EQ(e->CardCount(), 2);
    EXPECT_EQ(e->ComNumber(), 9);
    EXPECT_EQ(DeviceBytes(*e), DeviceBytes(*d));
    ClearSharedComPorts();
}

TEST(ComDirectRecords, OldUartAddressesBecomeComNumbersAndTxdIsAdded)
{
    struct Case {
        int stored, com;
    };
    // The page offers COM 1 to COM 99: each stays as chosen; a number beyond (COM 100, -1) is kept as stored.
    for (const Case& c : {Case{0x3F8, 1}, {0x2F8, 2}, {0x3E8, 3}, {0x2E8, 4}, {0x378, 0}, {7, 7}, {20, 20},
                          {99, 99}, {100, 100}, {-1, -1}}) {
        auto d = NewObject<TCOM_D>();
        d->BaseAddress = c.stored;
        auto e = roundTrip(*d);
        EXPECT_EQ(e->BaseAddress, c.com) << c.stored;
        // The port keeps its own copy of the number, which has to follow the converted one.
        EXPECT_EQ(e->Ports[0]->BaseAddress, c.com);
    }
    // A file from before the TXD output.
    auto d = NewObject<TCOM_D>();
    // Removing the last pin imitates the older record with two outputs. The flat list is rebuilt
    // afterwards so that the record does not still contain the removed pin.
    d->Ports[0]->Pins.pop_back();
    d->BuildFlatPinList();
    auto e = roundTrip(*d);
    ASSERT_EQ(e->Ports[0]->Pins.size(), 3u);
    EXPECT_EQ(e->Ports[0]->Pins[2]->Label, "TXD");
    EXPECT_EQ(e->OutputCount, 3);
}

TEST(UserInterfaceRecords, OptionsTravelInTheFirstPin)
{
    ScopedComMap map;
    auto d = NewObject<TUserInterface>();
    d->DataPort().SetChannelCount(3);
    d->BuildFlatPinList();
    d->DataPort().Separator = "";
    // DTR and RTS get different values so that a mix-up of the two would show.
    d->DataPort().DtrOption = TUserInterfacePort::High;
    d->DataPort().RtsOption = TUserInterfacePort::Low;
    d->BaudIndex = int(TBaudRate::br19200);
    d->ParityIndex = int(TParity::Even);
    d->SelectComPort(5);
    auto e = roundTrip(*d);
    EXPECT_EQ(e->DataPort().Pins.size(), 3u);
    EXPECT_EQ(e->DataPort().Separator, "\\"); // an empty separator is written as a backslash
    EXPECT_EQ(e->DataPort().DtrOption, TUserInterfacePort::High);
    EXPECT_EQ(e->DataPort().RtsOption, TUserInterfacePort::Low);
    EXPECT_EQ(e->BaudIndex, int(TBaudRate::br19200));
    EXPECT_EQ(e->ParityIndex, int(TParity::Even));
    EXPECT_EQ(e->ComNumber(), 5);
    // The separator travels in byte 8 of the first pin's driver data, and the backslash there
    // stands for the empty one.
    EXPECT_EQ(e->DataPort().Pins[0]->DriverData[8], '\\');
    ClearSharedComPorts();
}

TEST(RelayPage, CardCountRebuildsThePortsWhileThePageIsOpen)
{
    if (!TranslationTableBuilt())
        BuildTranslationTable();
    ScopedLanguage german(kGerman);
    ScopedComMap map;
    PageRecorder pages;
    std::size_t portsWhileOpen = 0;
    auto h = DeviceHarness::Make<TSerRelais>();
    // The edit happens inside the callback, while the page is still open, so the count taken at
    // its end shows the effect of the edit and not of closing the page.
    pages.fill = [&](TPropPage& page) {
        auto* cards = PageRecorder::Find<TSpinProp>(page, "Karten");
        // A failure here leaves only the lambda; portsWhileOpen then stays 0 and the check after
        // the page fails as well.
        ASSERT_NE(cards, nullptr);
        cards->SetValue(3);
        cards->Edited();
        portsWhileOpen = h->Device().Ports.size();
    };
    h->Component().EditProperties();
    EXPECT_EQ(portsWhileOpen, 3u);
    // The device's outputs are the component's inputs: 3 cards of 8 give 24, and the last, index
    // 23, is relay 8 of card 3.
    EXPECT_EQ(h->Component().InputCount, 24);
    EXPECT_EQ(h->Component().Inputs[23]->Name, "3K8");
    ClearSharedComPorts();
}
