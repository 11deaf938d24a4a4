// The OPC server list, the client dialog's model and the read and write clients against the in-process
// server.

#include <QBuffer>

#include "core/numtext.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "net/opc/opc_server_list.h"
#include "platform/text.h"
#include "opc_fixture.h"
#include "support/device_harness.h"
#include "support/record_bytes.h"

using namespace mx;
using namespace mx::test;

namespace {

OpcRegistryKey key(const char* name, const char* clsid, bool opc = true, const char* vendor = "")
{
    return {QString::fromLatin1(name), QStringLiteral("desc ") + QString::fromLatin1(name), opc,
            QString::fromLatin1(clsid), QString::fromLatin1(vendor)};
}

const QStringList kReadItems = {"Plant.Running", "Plant.Level", "Plant.Label", "Plant.Sensor", "Plant.Broken"};

using OpcServerListTest = OpcFixture;
using OpcDialogModel = OpcFixture;
using OpcReadClient = OpcFixture;
using OpcWriteClient = OpcFixture;
using OpcRecord = OpcFixture;

} // namespace

// Only keys with an "OPC" subkey and a CLSID are servers; a CLSID is listed once (first key in key order), a
// ProgID once whatever its case, and the list is sorted.
TEST_F(OpcServerListTest, ScansTheRegistryOnceForEachServer)
{
    fake.keys = {key("Fake.OPC", "{A}", true, "Maker"), key("Fake.OPC.1", "{A}"), key("Beta.Server.1", "{B}"),
                 key("fake.opc", "{C}"),        key("Plain.Class", "{D}", false), key("NoClass.OPC", "")};
    TOPCServerList list(QStringLiteral("plant-pc"));
    EXPECT_EQ(list.Fill(), 2);
    EXPECT_EQ(list.Items(), (QStringList{"Beta.Server.1", "Fake.OPC"}));
    ASSERT_NE(list.Find(QStringLiteral("FAKE.opc")), nullptr);
    EXPECT_EQ(list.Find(QStringLiteral("Fake.OPC"))->Vendor, QStringLiteral("Maker"));
    EXPECT_EQ(list.Find(QStringLiteral("Fake.OPC"))->Description, QStringLiteral("desc Fake.OPC"));
    EXPECT_TRUE(list.RegistryReachable);
    EXPECT_EQ(fake.hostsScanned, (std::vector<QString>{"plant-pc"}));

    // A host whose registry cannot be reached lists nothing.
    fake.registryReachable = false;
    EXPECT_EQ(list.Fill(), 0);
    EXPECT_FALSE(list.RegistryReachable);
    EXPECT_TRUE(list.Items().isEmpty());
}

TEST_F(OpcDialogModel, ReopeningKeepsTheItemsAndAnotherServerEmptiesThem)
{
    fake.keys = {key("Fake.OPC.1", "{A}"), key("Other.OPC.1", "{B}")};
    fake.servers << QStringLiteral("Other.OPC.1");
    TOPCclientModel dlg;
    dlg.ServerText = QStringLiteral("Fake.OPC.1");
    dlg.Selected = {"Plant.Level", "Plant.Label"};
    dlg.Show();
    EXPECT_EQ(dlg.Servers, (QStringList{"Fake.OPC.1", "Other.OPC.1"}));
    EXPECT_EQ(dlg.Available, kReadItems);
    EXPECT_EQ(dlg.Selected, (QStringList{"Plant.Level", "Plant.Label"}));
    ASSERT_EQ(fake.created.size(), 1u);
    EXPECT_EQ(fake.created[0].first, QString()); // empty host: this computer

    dlg.ServerText = QStringLiteral("Other.OPC.1");
    dlg.ServerChanged(true);
    EXPECT_TRUE(dlg.Selected.isEmpty());
    EXPECT_EQ(fake.liveServers, 1); // the former server object was released
    dlg.ReleaseServer();
    EXPECT_EQ(fake.liveServers, 0);

    // A server that cannot be reached is an error; the chosen items stay.
    dlg.Selected = {"Plant.Level"};
    dlg.ServerText = QStringLiteral("Missing.OPC.1");
    EXPECT_THROW(dlg.ServerChanged(false), OpcError);
    EXPECT_TRUE(dlg.Available.isEmpty());
    EXPECT_EQ(dlg.Selected, QStringList{"Plant.Level"});

    // Choosing a computer empties the server text and scans its registry.
    dlg.ChooseHost(QStringLiteral("plant-pc"));
    EXPECT_TRUE(dlg.ServerText.isEmpty());
    EXPECT_EQ(fake.hostsScanned.back(), QStringLiteral("plant-pc"));
}

TEST_F(OpcDialogModel, EditsTheChosenItemsAndEnablesTheButtonsThatApply)
{
    TOPCclientModel dlg;
    dlg.ServerText = QStringLiteral("Fake.OPC.1");
    dlg.Show();
    using B = TOPCclientModel::Buttons;
    auto buttons = [&] {
        const B b = dlg.ButtonStates();
        return std::vector<bool>{b.add, b.del, b.clear, b.up, b.down};
    };
    EXPECT_EQ(buttons(), (std::vector<bool>{false, false, false, false, false}));
    for (int i : {1, 2, 1}) { // the same item may be chosen twice
        dlg.AvailableIndex = i;
        dlg.Add();
    }
    EXPECT_EQ(dlg.Selected, (QStringList{"Plant.Level", "Plant.Label", "Plant.Level"}));

    struct Case {
        int selected;
        std::vector<bool> buttons; // add, delete, clear, up, down
    };
    for (const Case& c : {Case{-1, {true, false, true, false, false}}, Case{0, {true, true, true, false, true}},
                          Case{1, {true, true, true, true, true}}, Case{2, {true, true, true, true, false}}}) {
        dlg.SelectedIndex = c.selected;
        EXPECT_EQ(buttons(), c.buttons) << "selected " << c.selected;
    }

    dlg.SelectedIndex = 1;
    dlg.Up();
    EXPECT_EQ(dlg.Selected, (QStringList{"Plant.Label", "Plant.Level", "Plant.Level"}));
    EXPECT_EQ(dlg.SelectedIndex, 0);
    dlg.Up(); // the first stays first
    dlg.Down();
    dlg.Down();
    EXPECT_EQ(dlg.Selected, (QStringList{"Plant.Level", "Plant.Level", "Plant.Label"}));
    EXPECT_EQ(dlg.SelectedIndex, 2);
    dlg.Delete();
    EXPECT_EQ(dlg.Selected, (QStringList{"Plant.Level", "Plant.Level"}));
    EXPECT_EQ(dlg.SelectedIndex, -1);
    dlg.Clear();
    EXPECT_TRUE(dlg.Selected.isEmpty());
}

// OK connects once: the pins take the item IDs, a write client's string item becomes a text pin, and the
// server is released again.
TEST_F(OpcReadClient, OkConnectsOnceToNameThePins)
{
    auto read = configured<TOPC_DA2_ReadClient>({"Plant.Running", "Plant.Level", "Plant.Label"}, 750);
    EXPECT_EQ(read->Name, "Fake.OPC.1");
    EXPECT_EQ(read->UpdateRate, 750u);
    ASSERT_EQ(read->ItemPort().Pins.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read->ItemPort().Pin(i).Name, QToAnsi(kReadItems[i]));
        EXPECT_EQ(read->ItemPort().Pin(i).Label, "$R" + std::to_string(i));
    }
    EXPECT_EQ(read->Items[2]->CanonicalType, kOpcTypeString);
    ASSERT_EQ(fake.groups.size(), 1u);
    EXPECT_EQ(fake.groups[0].name, QStringLiteral("ZuvuRazi"));
    EXPECT_TRUE(fake.groups[0].active);
    EXPECT_EQ(fake.groups[0].updateRate, 750u);
    EXPECT_EQ(fake.groups[0].deadBand, 0.0f);
    EXPECT_TRUE(fake.groups[0].removed);
    EXPECT_EQ(fake.liveServers, 0);
    EXPECT_FALSE(read->Running);

    auto write = configured<TOPC_DA2_WriteClient>({"Plant.Running", "Plant.Level", "Plant.Label"});
    std::vector<AnsiString> labels;
    for (auto& pin : write->ItemPort().Pins)
        labels.push_back(pin->Label);
    EXPECT_EQ(labels, (std::vector<AnsiString>{"W0", "W1", "$W2", "EN"}));
    EXPECT_EQ(write->ItemPort().Pin(3).Name, "Write Enable");
    EXPECT_EQ(write->Name, "Fake.OPC.1");
    EXPECT_TRUE(messages.empty());
}

TEST_F(OpcReadClient, ReadsTheCacheAtTheUpdateRate)
{
    auto dev = configured<TOPC_DA2_ReadClient>(kReadItems, 1000);
    DeviceHarness h{std::move(dev)};
    auto& d = h.DeviceAs<TOPC_DA2_ReadClient>();
    h.Start();
    ASSERT_TRUE(d.Running);
    fake.reads = 0;
    for (int i = 0; i < 300; ++i) { // three seconds, a step every 10 ms
        clock.AdvanceMs(10);
        h.Step();
    }
    EXPECT_EQ(fake.reads, 3 * 5);

    struct Expect {
        const char* label;
        Extended value;
        const char* text;
    };
    // The device pins carry value and text; the component's text pins show the text.
    for (const Expect& e : {Expect{"$R0", 5.0L, "True"}, Expect{"$R1", 12.5L, "12.5"},
                            Expect{"$R2", 0, "tank A"}, Expect{"$R3", -1e12L, "bad item quality (24)"},
                            // never read: the item's initial quality counts as bad
                            Expect{"$R4", -1e12L, "bad item quality (0)"}}) {
        const TPin& pin = d.ItemPort().Pin(e.label[2] - '0');
        EXPECT_EQ(pin.Value, e.value) << e.label;
        EXPECT_EQ(pin.Text, e.text) << e.label;
        EXPECT_EQ(h.OutText(h.OutputIndex(e.label)), e.text) << e.label;
    }
    EXPECT_EQ(h.Out("$R0"), 5.0L);

    // A read that fails leaves value and text as they were.
    fake.Find(QStringLiteral("Plant.Level"))->failRead = true;
    fake.Find(QStringLiteral("Plant.Running"))->value = QStringLiteral("False");
    clock.AdvanceMs(1000);
    h.Step();
    EXPECT_EQ(h.Out("$R1"), 12.5L);
    EXPECT_EQ(h.Out("$R0"), 0.0L);
    h.Stop();
    EXPECT_TRUE(fake.groups.back().removed);
    EXPECT_EQ(fake.liveServers, 0);
}

TEST_F(OpcWriteClient, WritesEveryItemWhenEnabledThenOnlyChanges)
{
    ScopedNumberLocale german(QLocale(QLocale::German, QLocale::Germany));
    auto dev = configured<TOPC_DA2_WriteClient>({"Plant.Level", "Plant.Label", "Plant.Broken"}, 100);
    DeviceHarness h{std::move(dev)};
    h.Set(h.InputIndex("W0"), 2.5L);
    h.SetText(h.InputIndex("$W1"), "tank B");
    h.Set(h.InputIndex("W2"), 1);
    h.SetLogic(h.InputIndex("EN"), false);
    h.Start();
    auto interval = [&] {
        fake.writes.clear();
        clock.AdvanceMs(100);
        h.Step();
        std::vector<QString> w;
        for (const auto& write : fake.writes)
            w.push_back(write.itemId + "=" + write.text);
        return w;
    };
    EXPECT_TRUE(interval().empty()); // "Write Enable" low
    h.SetLogic(h.InputIndex("EN"), true);
    EXPECT_EQ(interval(), (std::vector<QString>{"Plant.Level=2,5", "Plant.Label=tank B"}));
    EXPECT_TRUE(interval().empty()); // only the failing item would go, and it fails again

    // A failed write is tried again until it goes through.
    fake.Find(QStringLiteral("Plant.Broken"))->failWrite = false;
    EXPECT_EQ(interval(), (std::vector<QString>{"Plant.Broken=1"}));
    EXPECT_TRUE(interval().empty());

    h.SetText(h.InputIndex("$W1"), "tank C");
    EXPECT_EQ(interval(), (std::vector<QString>{"Plant.Label=tank C"}));

    // Between intervals nothing is sent; low stops writing; rising again sends everything once.
    h.Set(h.InputIndex("W0"), 3);
    clock.AdvanceMs(50);
    fake.writes.clear();
    h.Step();
    EXPECT_TRUE(fake.writes.empty());
    h.SetLogic(h.InputIndex("EN"), false);
    EXPECT_TRUE(interval().empty());
    h.SetLogic(h.InputIndex("EN"), true);
    EXPECT_EQ(interval(),
              (std::vector<QString>{"Plant.Level=3", "Plant.Label=tank C", "Plant.Broken=1"}));
    h.Stop();
}

// The server refuses the first writes of the next run: they are made again once it takes them, although the
// last run wrote the same values.
TEST_F(OpcWriteClient, WritesRefusedAtARunStartAreMadeAgain)
{
    auto dev = configured<TOPC_DA2_WriteClient>({"Plant.Level", "Plant.Label"}, 100);
    DeviceHarness h{std::move(dev)};
    h.Set(h.InputIndex("W0"), 4);
    h.SetText(h.InputIndex("$W1"), "tank A");
    h.SetLogic(h.InputIndex("EN"), true);
    auto written = [&] {
        std::vector<QString> w;
        for (const auto& write : fake.writes)
            w.push_back(write.itemId + "=" + write.text);
        fake.writes.clear();
        return w;
    };
    const std::vector<QString> both{"Plant.Level=4", "Plant.Label=tank A"};
    h.Start();
    h.Step(); // the run's first step writes at once
    EXPECT_EQ(written(), both);
    h.Stop();

    for (const char* id : {"Plant.Level", "Plant.Label"})
        fake.Find(QString::fromLatin1(id))->failWrite = true;
    h.Start();
    h.Step();
    EXPECT_TRUE(written().empty());
    for (const char* id : {"Plant.Level", "Plant.Label"})
        fake.Find(QString::fromLatin1(id))->failWrite = false;
    clock.AdvanceMs(100);
    h.Step();
    EXPECT_EQ(written(), both);
    h.Stop();
}

// Without a server nothing connects; a server that cannot be created ends the run start with its error and
// leaves the device stopped.
TEST_F(OpcRecord, WithoutAReachableServerTheDeviceNeverRuns)
{
    auto unset = configured<TOPC_DA2_ReadClient>({"Plant.Level"}, 500, QString());
    EXPECT_TRUE(fake.created.empty());
    DeviceHarness h{std::move(unset)};
    h.Start();
    h.Step(3);
    EXPECT_FALSE(h.Device().Running);
    EXPECT_TRUE(fake.created.empty());
    h.Stop();

    auto dev = configured<TOPC_DA2_WriteClient>({"Plant.Level"});
    const QByteArray bytes = deviceBytes(*dev);
    NoOpcBackend none;
    ScopedOpcBackend platform{&none};
    DeviceHarness p{readDevice<TOPC_DA2_WriteClient>(bytes)};
    p.SetLogic(p.InputIndex("EN"), true);
    p.Start();
    clock.AdvanceMs(1000);
    p.Step(3);
    EXPECT_FALSE(p.Device().Running);
    EXPECT_TRUE(p.Device().Failed);
    EXPECT_EQ(messages.lastText(), QString::fromLatin1(kOpcUnknownServer));
    p.Stop();

    // The dialog's OK reports the same error and still takes the settings.
    auto again = NewObject<TOPC_DA2_ReadClient>();
    again->CreateConfigDialog();
    again->getKonfigData();
    again->ConfigDialog()->ServerText = QStringLiteral("Fake.OPC.1");
    again->ConfigDialog()->Selected = {"Plant.Level"};
    messages.clear();
    again->ApplyConfig();
    EXPECT_EQ(messages.lastText(), QString::fromLatin1(kOpcUnknownServer));
    EXPECT_EQ(again->Server, "Fake.OPC.1");
    EXPECT_EQ(again->ItemPort().Pins.size(), 1u);
}

TEST_F(OpcRecord, StoresHostServerRateAndItemsAfterTheDevicePart)
{
    auto dev = configured<TOPC_DA2_WriteClient>({"Plant.Level", "Plant.Label"}, 1500);
    dev->Host = "plant-pc";
    const QByteArray bytes = deviceBytes(*dev);

    QBuffer base;
    base.open(QIODevice::WriteOnly);
    {
        TWriter w(base, kFileBufferSize);
        dev->TIOInterface::writeToStream(w);
    }
    QByteArray tail;
    tail += QByteArray("\x06\x08plant-pc", 10);
    tail += QByteArray("\x06\x0A" "Fake.OPC.1", 12);
    tail += QByteArray("\x03\xDC\x05", 3); // 1500
    tail += QByteArray("\x02\x02", 2);
    tail += QByteArray("\x06\x0BPlant.Level", 13);
    tail += QByteArray("\x06\x0BPlant.Label", 13);
    EXPECT_EQ(bytes, base.data() + tail);

    auto back = readDevice<TOPC_DA2_WriteClient>(bytes);
    back->Name = dev->Name; // the hardware component keeps the device's name
    EXPECT_EQ(back->Host, "plant-pc");
    EXPECT_EQ(back->Server, "Fake.OPC.1");
    EXPECT_EQ(back->UpdateRate, 1500u);
    ASSERT_EQ(back->Items.size(), 2u);
    EXPECT_EQ(back->Items[1]->ItemID, "Plant.Label");
    EXPECT_EQ(back->ItemPort().Pin(1).Label, "$W1");
    EXPECT_EQ(deviceBytes(*back), bytes);

    // Saved and reopened with its hardware component, the client comes back under its server's name.
    DeviceHarness h{std::move(dev)};
    auto reopened = LoadRecordBytes<TBTHardware>(RecordBytes(h.Component()));
    auto& again = static_cast<TOPC_DA2_WriteClient&>(*reopened->Device);
    EXPECT_EQ(again.Name, "Fake.OPC.1");
    EXPECT_EQ(again.Host, "plant-pc");
    EXPECT_EQ(again.UpdateRate, 1500u);
    ASSERT_EQ(again.Items.size(), 2u);
    EXPECT_EQ(again.Items[0]->ItemID, "Plant.Level");
    EXPECT_EQ(reopened->Inputs[1]->Name, "$W1");

    // Item counts that do not fit the pins, or that are negative, are refused.
    for (const char* count : {"\x02\x01", "\x02\xFF"}) {
        QByteArray damaged = base.data() + QByteArray("\x06\x00\x06\x00\x02\x05", 6) + QByteArray(count, 2);
        EXPECT_THROW(readDevice<TOPC_DA2_WriteClient>(damaged), EStreamError);
    }
}
