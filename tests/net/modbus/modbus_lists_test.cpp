/*
 * Checks the Modbus lists of devices, request presets and sequence requests in two parts: their
 * file format and the model behind their editor. The file tests serialize lists to bytes, compare
 * them with hand-built records, and load good and damaged files in replace and append mode. The
 * editor tests call drops, field edits and toolbar commands on a ModbusListEditor, then look for
 * the effects in the same ModbusLists object the editor was built on. Both parts start from
 * sample(), whose distinct names show where an item went. Within an editor test the steps build on
 * each other, so expected positions and counts depend on the steps before.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/stream.h"
#include "core/translation.h"
#include "net/modbus/modbus_list_editor.h"
#include "net/modbus/modbus_lists.h"

using namespace mx;

namespace {

// The inner scope destroys the writer before the buffer is read, so anything it still writes on
// destruction is in the result. Equal bytes serve as the tests' measure of equal lists.
QByteArray bytesOf(const ModbusLists& lists)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        TWriter w(buffer, 4000);
        WriteModbusLists(w, lists);
    }
    return buffer.data();
}

// Builds a short string as the stream holds it: byte 6, one length byte, then the characters
// without a terminator. str("0") gives 06 01 30. The single length byte limits it to texts under
// 256 bytes.
QByteArray str(const char* s)
{
    QByteArray b;
    b.append(char(6));
    b.append(char(std::strlen(s)));
    b.append(s);
    return b;
}

// Used for a device preset and again inside a request, because a request's record begins with the
// full record of its own device.
QByteArray defaultDeviceRecord()
{
    return str("Modbus Device") + QByteArray::fromHex("0200") + str("127.0.0.1") +
           QByteArray::fromHex("03f601" "0200" "0206" "0204" "0200" "0200" "0200" "038813" "0201" "09");
}

// Two device presets, one request preset and three sequence requests, all told apart by name.
ModbusLists sample()
{
    ModbusLists l;
    for (const char* n : {"Meter A", "Meter B"}) {
        l.Devices.push_back(std::make_unique<TModbusConnectData>());
        l.Devices.back()->DeviceName = n;
    }
    // Only the last device, "Meter B", gets these values; "Meter A" keeps the defaults, so a test
    // can tell which connection was taken over.
    l.Devices.back()->ConnType = ModbusConnRtu;
    l.Devices.back()->ComNumber = 7;
    l.Presets.push_back(std::make_unique<TPreset>());
    l.Presets.back()->RequestName = "Voltage";
    for (const char* n : {"read 1", "write 1", "read 2"}) {
        l.Sequence.push_back(std::make_unique<TModbusRequest>());
        l.Sequence.back()->RequestName = n;
    }
    l.Sequence[1]->FunctionIndex = 5; // WRITE SINGLE REGISTER
    l.Sequence[1]->DefaultWrite = "42";
    return l;
}

// Flattens the three lists into one, in order. The prefix tells the list, and "?:" marks an item
// whose IsPreset() contradicts the list it is in, so a request loaded with the wrong role fails
// the comparison even when its name is right.
std::vector<AnsiString> names(const ModbusLists& l)
{
    std::vector<AnsiString> out;
    for (auto& d : l.Devices)
        out.push_back("D:" + d->DeviceName);
    for (auto& p : l.Presets)
        out.push_back(std::string(p->IsPreset() ? "P:" : "?:") + p->RequestName);
    for (auto& s : l.Sequence)
        out.push_back(std::string(s->IsPreset() ? "?:" : "S:") + s->RequestName);
    return out;
}

// Each test gets a temporary folder of its own, removed with the fixture.
class ModbusListFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The file is closed when f goes out of scope, so its bytes are complete for the loader. A
    // failed ASSERT here leaves only this helper; the calling test runs on.
    void write(const char* name, const QByteArray& bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ModbusListFiles, BytesAreTheTypedValuesWithoutHeader)
{
    ModbusLists l;
    l.Devices.push_back(std::make_unique<TModbusConnectData>());
    l.Sequence.push_back(std::make_unique<TModbusRequest>());
    const QByteArray request = defaultDeviceRecord() + str("Modbus Request") + str("") +
                               QByteArray::fromHex("0200" "0201" "0200" "0201" "03b80b" "0200" "09" "0201"
                                                   "08" "08" "0200") +
                               str("0") + QByteArray::fromHex("0200");
    // Each list is preceded by its count: 0201 for one device, 0200 for no presets, 0201 for one
    // request. Nothing comes before the first count. Hex text keeps a mismatch readable.
    EXPECT_EQ(bytesOf(l).toHex(), (QByteArray::fromHex("0201") + defaultDeviceRecord() +
                                   QByteArray::fromHex("0200" "0201") + request)
                                      .toHex());

    // A long name goes with a 4-byte length.
    l.Sequence.clear();
    // 300 characters do not fit a one-byte length, which forces the longer string form.
    l.Devices.front()->DeviceName = std::string(300, 'x');
    const QByteArray bytes = bytesOf(l);
    // Offset 2 skips the device count. After the type byte 0c comes the length, low byte first: 2c
    // 01 00 00 is 0x12c, or 300.
    EXPECT_EQ(bytes.mid(2, 5).toHex(), QByteArray::fromHex("0c2c010000").toHex());
}

TEST_F(ModbusListFiles, SaveOpenAndImport)
{
    ModbusLists saved = sample();
    ASSERT_EQ(SaveMbdef(path("a.mbdef"), saved), "");

    ModbusLists open;
    open.Devices.push_back(std::make_unique<TModbusConnectData>()); // replaced by Open
    ASSERT_EQ(LoadMbdef(path("a.mbdef"), open, false), "");
    EXPECT_EQ(names(open), names(saved));
    // The names show a mix-up readably; the bytes then cover every field that is written.
    EXPECT_EQ(bytesOf(open), bytesOf(saved));
    EXPECT_EQ(open.Devices[1]->ComNumber, 7);
    EXPECT_EQ(open.Sequence[1]->DefaultWrite, "42");

    // Appending the file to the lists just loaded from it doubles them: 2 to 4, 1 to 2 and 3 to 6.
    // The added requests take indexes 3 to 5, so "write 1" is found again at 4.
    ASSERT_EQ(LoadMbdef(path("a.mbdef"), open, true), "");
    EXPECT_EQ(open.Devices.size(), 4u);
    EXPECT_EQ(open.Presets.size(), 2u);
    EXPECT_EQ(open.Sequence.size(), 6u);
    EXPECT_EQ(open.Sequence[4]->RequestName, "write 1");
}

TEST_F(ModbusListFiles, DamagedFilesAreRefusedWithoutTouchingTheLists)
{
    const QByteArray good = bytesOf(sample());
    QByteArray inflated = good;
    // Byte 0 is the type of the count and byte 1 its value.
    inflated[1] = char(100); // 100 device records announced, 2 there
    QByteArray hugeString = good;
    // The first name starts at offset 2 and takes 9 bytes: type, length 7 and "Meter A". The new
    // length, 7f ff ff ff read from the high byte, is 2147483647, far more than the data that
    // follows.
    hugeString.replace(2, 9, QByteArray::fromHex("0cffffff7f") + "Meter"); // a 2 GB name
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", good.left(good.size() - 3)},
        {"inflated count", inflated},
        {"negative count", QByteArray::fromHex("02ff")},
        {"huge string", hugeString},
        {"not a list file", QByteArray("PK\x03\x04 zip")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("bad.mbdef", c.bytes);
        // Replacing must not clear the old lists before the file has proved good, and appending
        // must not leave some of the new items behind.
        for (bool append : {false, true}) {
            ModbusLists open = sample();
            const QByteArray before = bytesOf(open);
            EXPECT_NE(LoadMbdef(path("bad.mbdef"), open, append), "");
            EXPECT_EQ(bytesOf(open), before);
        }
    }
    ModbusLists none;
    EXPECT_NE(LoadMbdef(path("missing.mbdef"), none, false), "");
}

TEST(ModbusListFolder, IsCreatedUnderTheSharedDataFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = MbdefFolder();
    // Test mode is global to the process, so it is switched off before the checks and does not
    // reach later tests.
    QStandardPaths::setTestModeEnabled(false);
    EXPECT_TRUE(folder.endsWith(QStringLiteral("Zetrix/Vexaro/")));
    EXPECT_TRUE(QDir(folder).exists());
}

// ---- editor model -----------------------------------------------------------------------------------------

namespace {

class ModbusEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTranslationTable();
        lists = sample();
        // Stands in for the question to the user: it agrees to each deletion and records message
        // and caption, joined by "|", for the test to compare.
        editor.ConfirmDelete = [this](const AnsiString& message, const AnsiString& caption) {
            asked.push_back(message + "|" + caption);
            return true;
        };
    }
    // A node holds the item's address, not its index. Calling request(1) again after a change of
    // order gives whatever is there now, while a node kept from before still means the same item.
    // A node of a deleted item must not be used.
    MbNode device(int i) { return {MbNodeKind::Device, lists.Devices[std::size_t(i)].get()}; }
    MbNode preset(int i) { return {MbNodeKind::Preset, lists.Presets[std::size_t(i)].get()}; }
    MbNode request(int i) { return {MbNodeKind::Request, lists.Sequence[std::size_t(i)].get()}; }
    static MbNode root(MbNodeKind k) { return {k, nullptr}; }

    ModbusLists lists;
    // Built from lists, which therefore has to be declared first.
    ModbusListEditor editor{lists};
    std::vector<AnsiString> asked;
};

} // namespace

// The answer depends on direction and identity as well as kind: a request may go onto another
// request but not onto itself, and a preset may be dropped on its own root while a request or
// device may not.
TEST_F(ModbusEditor, DropAllowedTable)
{
    using K = MbNodeKind;
    const struct {
        MbNode dragged, target;
        bool allowed;
    } cases[] = {
        {preset(0), device(0), false},
        {request(0), device(0), false},
        {device(0), preset(0), false},
        {device(0), device(1), true},
        {device(0), request(0), true},
        {preset(0), request(0), true},
        {request(0), preset(0), true},
        {request(0), request(1), true},
        {request(0), request(0), false},
        {device(0), root(K::SequenceRoot), true},
        {preset(0), root(K::SequenceRoot), true},
        {request(0), root(K::SequenceRoot), false},
        {request(0), root(K::PresetRoot), true},
        {preset(0), root(K::PresetRoot), true},
        {device(0), root(K::PresetRoot), false},
        {root(K::SequenceRoot), request(0), false},
        {root(K::DeviceRoot), device(0), false},
        {device(0), root(K::DeviceRoot), false},
        {preset(0), root(K::DeviceRoot), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ModbusListEditor::DropAllowed(cases[i].dragged, cases[i].target), cases[i].allowed);
    }
}

TEST_F(ModbusEditor, DropEffects)
{
    using K = MbNodeKind;
    lists.Sequence[0]->Device->Host = "10.0.0.1";
    // A device preset on the sequence root changes every request's connection.
    editor.Drop(device(1), root(K::SequenceRoot));
    for (auto& r : lists.Sequence) {
        EXPECT_EQ(r->Device->DeviceName, "Meter B");
        EXPECT_EQ(r->Device->ComNumber, 7);
    }
    // A preset on a request: a new request at its place, keeping the target's connection.
    lists.Sequence[1]->Device->Host = "10.0.0.9";
    MbNode made = editor.Drop(preset(0), request(1));
    ASSERT_EQ(lists.Sequence.size(), 4u);
    // request(1) is evaluated after the drop, so this proves that the returned node is the new
    // item at index 1.
    EXPECT_EQ(made, request(1));
    EXPECT_EQ(lists.Sequence[1]->RequestName, "Voltage");
    EXPECT_EQ(lists.Sequence[1]->Device->Host, "10.0.0.9");
    EXPECT_EQ(lists.Sequence[2]->RequestName, "write 1");
    // A request on a preset: a new preset at the preset's place.
    made = editor.Drop(request(2), preset(0));
    ASSERT_EQ(lists.Presets.size(), 2u);
    EXPECT_TRUE(lists.Presets[0]->IsPreset());
    EXPECT_EQ(lists.Presets[0]->RequestName, "write 1");
    EXPECT_EQ(editor.Selection, std::vector<MbNode>{preset(0)});
    // Like on like swaps.
    const MbNode moved = request(0);
    EXPECT_EQ(editor.Drop(moved, request(3)), moved);
    EXPECT_EQ(lists.Sequence[3]->RequestName, "read 1");
    editor.Drop(device(0), device(1));
    EXPECT_EQ(lists.Devices[0]->DeviceName, "Meter B");
    // Presets on the two roots append.
    editor.Drop(preset(1), root(K::SequenceRoot));
    EXPECT_EQ(lists.Sequence.back()->RequestName, "Voltage");
    EXPECT_FALSE(lists.Sequence.back()->IsPreset());
    editor.Drop(request(1), root(K::PresetRoot));
    EXPECT_EQ(lists.Presets.size(), 3u);
    // Descriptions follow the order.
    EXPECT_EQ(lists.Sequence[0]->Description, "$R1");
}

TEST_F(ModbusEditor, MultiSelectionEditsAndTheCoilRule)
{
    editor.Selection = {request(0), request(1), request(2)};
    EXPECT_TRUE(editor.RequestPanelShown());
    EXPECT_TRUE(editor.DevicePanelShown());
    editor.ApplyEdit(MbField::UnitId, 17);
    for (auto& r : lists.Sequence)
        EXPECT_EQ(r->UnitId, 17);
    EXPECT_EQ(lists.Sequence[1]->RequestName, "write 1"); // only the edited field changes

    // Request and device together: neither panel edits.
    editor.Selection = {request(0), device(0)};
    EXPECT_FALSE(editor.RequestPanelShown());
    EXPECT_FALSE(editor.DevicePanelShown());
    editor.Selection = {preset(0)};
    EXPECT_TRUE(editor.RequestPanelShown());
    EXPECT_FALSE(editor.DevicePanelShown());

    editor.Selection = {request(2)};
    // A type and count that the coil function does not keep, so the resets below are visible.
    lists.Sequence[2]->VarType = MbFloat;
    lists.Sequence[2]->ValueCount = 5;
    editor.ApplyEdit(MbField::Function, 0); // READ COILS (01)
    EXPECT_EQ(ModbusOutFormatNames()[lists.Sequence[2]->OutFormat], "$HEX");
    EXPECT_EQ(lists.Sequence[2]->ValueCount, 1);
    EXPECT_EQ(lists.Sequence[2]->VarType, MbUInt16);
    editor.ApplyEdit(MbField::VarType, MbFloat); // still a coil function
    EXPECT_EQ(lists.Sequence[2]->VarType, MbUInt16);

    editor.ApplyEdit(MbField::OneBased, 1);
    editor.ApplyEdit(MbField::Address, -5); // negative → 0 → 1 with 1-based
    EXPECT_EQ(lists.Sequence[2]->StartAddress, 1);
    // 1-based addressing goes off first; with it on, address 0 would be raised to 1 again.
    editor.ApplyEdit(MbField::OneBased, 0);
    editor.ApplyEdit(MbField::Address, 0);
    EXPECT_EQ(lists.Sequence[2]->StartAddress, 0);

    // Device fields of a selected request go into its device definition.
    editor.ApplyEdit(MbField::Host, 0, "192.168.1.5");
    EXPECT_EQ(lists.Sequence[2]->Device->Host, "192.168.1.5");
    editor.Selection = {device(0), device(1)};
    editor.ApplyEdit(MbField::TcpPort, 1502);
    EXPECT_EQ(lists.Devices[0]->TcpPort, 1502);
    EXPECT_EQ(lists.Devices[1]->TcpPort, 1502);
}

TEST_F(ModbusEditor, ToolbarCommands)
{
    editor.Selection = {device(0)};
    editor.RunCommand(MbCommand::Copy);
    EXPECT_EQ(lists.Devices.back()->DeviceName, "Meter A (Copy)");
    editor.RunCommand(MbCommand::Copy); // the copy is selected; its copy keeps the name
    EXPECT_EQ(lists.Devices.back()->DeviceName, "Meter A (Copy)");
    EXPECT_EQ(lists.Devices.size(), 4u);

    editor.Selection = {request(1)};
    editor.RunCommand(MbCommand::Copy);
    EXPECT_EQ(lists.Sequence.back()->RequestName, "write 1 (Copy)");
    // Reads and writes are numbered separately: the copy is fourth in the sequence but the second
    // write.
    EXPECT_EQ(lists.Sequence.back()->Description, "$W2");

    editor.Selection = {request(0)};
    editor.RunCommand(MbCommand::Up); // first already
    EXPECT_EQ(lists.Sequence[0]->RequestName, "read 1");
    editor.RunCommand(MbCommand::Down);
    EXPECT_EQ(lists.Sequence[1]->RequestName, "read 1");
    // The selection follows the moved item, not the position it had.
    EXPECT_EQ(editor.Selection, std::vector<MbNode>{request(1)});

    editor.Selection = {root(MbNodeKind::PresetRoot)};
    editor.RunCommand(MbCommand::New);
    EXPECT_EQ(lists.Presets.size(), 2u);
    EXPECT_TRUE(lists.Presets.back()->IsPreset());

    {
        // The expected question is English text, so the language is fixed for this block.
        ScopedLanguage english(1);
        // After the move and the copy these are "write 1" and "read 2"; four requests become two,
        // with one question for each.
        editor.Selection = {request(0), request(2)};
        editor.RunCommand(MbCommand::Delete);
        EXPECT_EQ(lists.Sequence.size(), 2u);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0], "DELETE \"read 2\"?|Confirm DELETE"); // last selected first
    }
    // A refused question must leave the list as it was.
    editor.ConfirmDelete = [](const AnsiString&, const AnsiString&) { return false; };
    editor.Selection = {request(0)};
    editor.RunCommand(MbCommand::Delete);
    EXPECT_EQ(lists.Sequence.size(), 2u);
}
