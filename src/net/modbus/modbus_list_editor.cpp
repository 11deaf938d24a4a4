/*
 * Edits the device presets, request presets and request sequence through light nodes that hold a
 * kind and an item's address. The lists own the items; a node is looked up by address before its
 * item is touched, so one whose item has gone yields -1 or nullptr. User actions enter through
 * RunCommand, Drop, ApplyEdit and the two assign methods. Those that can alter the order or
 * function of requests finish with Renumber, so the labels match the sequence again.
 */
#include "net/modbus/modbus_list_editor.h"

#include <algorithm>

#include "core/translation.h"

namespace mx {

// The index is not the Modbus code itself, so it is translated first. The four codes address
// single bits, which is why applyRequest fixes the value type for them.
bool ModbusCoilFunction(int functionIndex)
{
    const int code = ModbusFunctionCode(functionIndex);
    return code == 1 || code == 2 || code == 5 || code == 15;
}

namespace {

// Compares addresses and never dereferences item, so a node left over from a deleted item may be
// passed in and gives -1.
template <class T> int indexIn(const std::vector<std::unique_ptr<T>>& list, const void* item)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == item)
            return int(i);
    return -1;
}

// Adds the suffix at most once: "Pump" becomes "Pump (Copy)", and a copy of that keeps the name.
// Names need not be unique, since items are told apart by address.
AnsiString copyName(const AnsiString& name)
{
    return name.find("Copy") != AnsiString::npos ? name : name + " (Copy)";
}

} // namespace

AnsiString ModbusListEditor::RootText(MbNodeKind root)
{
    const bool de = LanguageIndex() == 0;
    switch (root) {
    case MbNodeKind::DeviceRoot:
        return de ? "Vordefinierte GER\xC4TE" : "DEVICE PRESETS";
    case MbNodeKind::PresetRoot:
        return de ? "Vordefinierte ABFRAGEN" : "REQUEST PRESETS";
    default:
        return de ? "ABLAUFSEQUENZ" : "REQUEST SEQUENCE";
    }
}

MbNodeKind ModbusListEditor::RootOf(MbNodeKind kind)
{
    switch (kind) {
    case MbNodeKind::Device:
        return MbNodeKind::DeviceRoot;
    case MbNodeKind::Preset:
        return MbNodeKind::PresetRoot;
    case MbNodeKind::Request:
        return MbNodeKind::SequenceRoot;
    default:
        return kind;
    }
}

AnsiString ModbusListEditor::NodeText(const MbNode& node) const
{
    if (node.IsRoot())
        return RootText(node.Kind);
    if (const TModbusConnectData* d = DeviceOf(node))
        return d->DeviceName;
    if (const TModbusRequest* r = RequestOf(node))
        return r->RequestName;
    return {};
}

// The nodes outlast moves within a list and growth of the vector, because they hold the address of
// the object and not of its unique_ptr slot. Destroying the item ends them.
std::vector<MbNode> ModbusListEditor::Children(MbNodeKind root) const
{
    std::vector<MbNode> out;
    switch (RootOf(root)) {
    case MbNodeKind::DeviceRoot:
        for (auto& d : Lists.Devices)
            out.push_back({MbNodeKind::Device, d.get()});
        break;
    case MbNodeKind::PresetRoot:
        for (auto& p : Lists.Presets)
            out.push_back({MbNodeKind::Preset, p.get()});
        break;
    default:
        for (auto& s : Lists.Sequence)
            out.push_back({MbNodeKind::Request, s.get()});
        break;
    }
    return out;
}

// Reads and writes count separately in list order: read, write, read gives $R1, $W1, $R2. One
// changed request can therefore relabel those after it.
void ModbusListEditor::Renumber()
{
    int reads = 0, writes = 0;
    for (auto& r : Lists.Sequence)
        r->Description = r->IsRead() ? "$R" + std::to_string(++reads) : "$W" + std::to_string(++writes);
}

int ModbusListEditor::IndexOf(const MbNode& node) const
{
    switch (node.Kind) {
    case MbNodeKind::Device:
        return indexIn(Lists.Devices, node.Item);
    case MbNodeKind::Preset:
        return indexIn(Lists.Presets, node.Item);
    case MbNodeKind::Request:
        return indexIn(Lists.Sequence, node.Item);
    default:
        return -1;
    }
}

int ModbusListEditor::ListSize(MbNodeKind kind) const
{
    switch (RootOf(kind)) {
    case MbNodeKind::DeviceRoot:
        return int(Lists.Devices.size());
    case MbNodeKind::PresetRoot:
        return int(Lists.Presets.size());
    default:
        return int(Lists.Sequence.size());
    }
}

bool ModbusListEditor::Contains(const MbNode& node) const
{
    return node.IsRoot() || IndexOf(node) >= 0;
}

// Searching the list instead of casting node.Item turns the const address into a writable item and
// detects one that has gone. Presets take the same path, being TModbusRequest objects too.
TModbusRequest* ModbusListEditor::RequestOf(const MbNode& node) const
{
    if (node.Kind == MbNodeKind::Preset) {
        const int i = indexIn(Lists.Presets, node.Item);
        return i < 0 ? nullptr : Lists.Presets[std::size_t(i)].get();
    }
    if (node.Kind == MbNodeKind::Request) {
        const int i = indexIn(Lists.Sequence, node.Item);
        return i < 0 ? nullptr : Lists.Sequence[std::size_t(i)].get();
    }
    return nullptr;
}

TModbusConnectData* ModbusListEditor::DeviceOf(const MbNode& node) const
{
    if (node.Kind != MbNodeKind::Device)
        return nullptr;
    const int i = indexIn(Lists.Devices, node.Item);
    return i < 0 ? nullptr : Lists.Devices[std::size_t(i)].get();
}

// Changes only the lists; the selection and the labels are left to RunCommand. For a root, index
// is -1, so Up, Down, Copy and Delete return it unchanged, while New needs only the root kind.
MbNode ModbusListEditor::NodeCommand(MbCommand command, const MbNode& node)
{
    const MbNodeKind root = RootOf(node.Kind);
    const int index = IndexOf(node);
    // Swaps neighbours. Down at index 2 of three items gives to = 3, outside the list, and nothing
    // happens. Only the owning pointers trade places, so the node still names the same item.
    auto moveIn = [&](auto& list) -> MbNode {
        const int to = command == MbCommand::Up ? index - 1 : index + 1;
        if (index < 0 || to < 0 || to >= int(list.size()))
            return node;
        std::swap(list[std::size_t(index)], list[std::size_t(to)]);
        return node;
    };
    switch (command) {
    case MbCommand::Up:
    case MbCommand::Down:
        if (root == MbNodeKind::DeviceRoot)
            return moveIn(Lists.Devices);
        if (root == MbNodeKind::PresetRoot)
            return moveIn(Lists.Presets);
        return moveIn(Lists.Sequence);
    case MbCommand::New:
        if (root == MbNodeKind::DeviceRoot) {
            Lists.Devices.push_back(std::make_unique<TModbusConnectData>());
            return {MbNodeKind::Device, Lists.Devices.back().get()};
        }
        if (root == MbNodeKind::PresetRoot) {
            Lists.Presets.push_back(std::make_unique<TPreset>());
            return {MbNodeKind::Preset, Lists.Presets.back().get()};
        }
        Lists.Sequence.push_back(std::make_unique<TModbusRequest>());
        return {MbNodeKind::Request, Lists.Sequence.back().get()};
    case MbCommand::Copy:
        if (index < 0)
            return node;
        if (node.Kind == MbNodeKind::Device) {
            auto copy = std::make_unique<TModbusConnectData>();
            copy->Assign(*Lists.Devices[std::size_t(index)]);
            copy->DeviceName = copyName(copy->DeviceName);
            Lists.Devices.push_back(std::move(copy));
            return {MbNodeKind::Device, Lists.Devices.back().get()};
        }
        if (node.Kind == MbNodeKind::Preset) {
            auto copy = std::make_unique<TPreset>();
            copy->AssignPreset(*Lists.Presets[std::size_t(index)]);
            copy->RequestName = copyName(copy->RequestName);
            Lists.Presets.push_back(std::move(copy));
            return {MbNodeKind::Preset, Lists.Presets.back().get()};
        }
        {
            auto copy = Lists.Sequence[std::size_t(index)]->Clone();
            copy->RequestName = copyName(copy->RequestName);
            Lists.Sequence.push_back(std::move(copy));
            return {MbNodeKind::Request, Lists.Sequence.back().get()};
        }
    case MbCommand::Delete: {
        if (index < 0)
            return node;
        const AnsiString name = NodeText(node);
        const bool de = LanguageIndex() == 0;
        const AnsiString message = de ? "\"" + name + "\" l\xF6schen?" : "DELETE \"" + name + "\"?";
        const AnsiString caption = de ? "L\xF6schen besat\xE4tigen" : "Confirm DELETE";
        // With no callback installed nothing is deleted; calling an empty std::function would
        // throw, so it is tested first.
        if (!ConfirmDelete || !ConfirmDelete(message, caption))
            return node;
        if (node.Kind == MbNodeKind::Device)
            Lists.Devices.erase(Lists.Devices.begin() + index);
        else if (node.Kind == MbNodeKind::Preset)
            Lists.Presets.erase(Lists.Presets.begin() + index);
        else
            Lists.Sequence.erase(Lists.Sequence.begin() + index);
        // The item is destroyed by now, so its root is answered and the old address is not handed
        // on.
        return {RootOf(node.Kind), nullptr};
    }
    }
    return node;
}

void ModbusListEditor::RunCommand(MbCommand command)
{
    // A copy, because the confirmation callback runs inside the loop and a change to Selection
    // there could invalidate the iterators.
    const std::vector<MbNode> selected = Selection;
    std::vector<MbNode> produced;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (!Contains(*it))
            continue;
        const MbNode result = NodeCommand(command, *it);
        // Several nodes can produce the same result: deleting two devices gives the device root
        // twice, and it is selected once.
        if (Contains(result) && std::find(produced.begin(), produced.end(), result) == produced.end())
            produced.push_back(result);
    }
    // A copy is selected only when one node was selected; the other commands keep what they produced.
    if (command == MbCommand::Copy && selected.size() != 1)
        produced = selected;
    Selection = produced;
    Renumber();
}

// Judges by kind and identity alone, without looking the items up; Drop checks their presence
// itself. Each test relies on the cases ruled out above it.
bool ModbusListEditor::DropAllowed(const MbNode& dragged, const MbNode& target)
{
    if (dragged.IsRoot() || target.Kind == MbNodeKind::DeviceRoot)
        return false;
    const bool draggedRequest = dragged.Kind == MbNodeKind::Preset || dragged.Kind == MbNodeKind::Request;
    if (target.Kind == MbNodeKind::Device)
        return !draggedRequest && !(dragged == target);
    if (target.Kind == MbNodeKind::Preset && dragged.Kind == MbNodeKind::Device)
        return false;
    if (!target.IsRoot())
        return !(dragged == target);
    // A request is refused on its own root, whereas a preset is accepted on the preset root and
    // duplicated there.
    if (target.Kind == MbNodeKind::SequenceRoot)
        return dragged.Kind == MbNodeKind::Device || dragged.Kind == MbNodeKind::Preset;
    return draggedRequest; // the request-preset root
}

MbNode ModbusListEditor::Drop(const MbNode& dragged, const MbNode& target)
{
    // A refused drop leaves the lists, the labels and the selection as they were.
    if (!DropAllowed(dragged, target) || !Contains(dragged) || !Contains(target))
        return target;
    // Both positions are taken before a list changes. For a root as target, to is -1, so only the
    // branches with an item as target may use it.
    const int from = IndexOf(dragged);
    const int to = IndexOf(target);
    // The two items trade places and those between stay: dragging A onto D in A B C D gives D B C
    // A.
    auto swapIn = [&](auto& list) {
        std::swap(list[std::size_t(from)], list[std::size_t(to)]);
        return dragged;
    };
    MbNode result = target;
    if (target.Kind == MbNodeKind::PresetRoot) {
        auto preset = std::make_unique<TPreset>();
        preset->AssignPreset(*RequestOf(dragged));
        Lists.Presets.push_back(std::move(preset));
        result = {MbNodeKind::Preset, Lists.Presets.back().get()};
    } else if (target.Kind == MbNodeKind::SequenceRoot && dragged.Kind == MbNodeKind::Device) {
        for (auto& r : Lists.Sequence)
            r->Device->Assign(*DeviceOf(dragged));
    } else if (target.Kind == MbNodeKind::SequenceRoot && dragged.Kind == MbNodeKind::Preset) {
        auto request = std::make_unique<TModbusRequest>();
        request->AssignPreset(*RequestOf(dragged));
        Lists.Sequence.push_back(std::move(request));
        result = {MbNodeKind::Request, Lists.Sequence.back().get()};
    } else if (dragged.Kind == MbNodeKind::Preset && target.Kind == MbNodeKind::Preset) {
        result = swapIn(Lists.Presets);
    } else if (dragged.Kind == MbNodeKind::Preset && target.Kind == MbNodeKind::Request) {
        // A preset brings no connection, so the new request takes that of the request it is
        // dropped on. It goes in front of the target: dropped on index 1, it becomes index 1 and
        // the target index 2.
        auto request = std::make_unique<TModbusRequest>();
        request->Device->Assign(*RequestOf(target)->Device);
        request->AssignPreset(*RequestOf(dragged));
        Lists.Sequence.insert(Lists.Sequence.begin() + to, std::move(request));
        result = {MbNodeKind::Request, Lists.Sequence[std::size_t(to)].get()};
    } else if (dragged.Kind == MbNodeKind::Request && target.Kind == MbNodeKind::Preset) {
        auto preset = std::make_unique<TPreset>();
        preset->AssignPreset(*RequestOf(dragged));
        Lists.Presets.insert(Lists.Presets.begin() + to, std::move(preset));
        result = {MbNodeKind::Preset, Lists.Presets[std::size_t(to)].get()};
    } else if (dragged.Kind == MbNodeKind::Request && target.Kind == MbNodeKind::Request) {
        result = swapIn(Lists.Sequence);
    } else if (dragged.Kind == MbNodeKind::Device && target.Kind == MbNodeKind::Device) {
        result = swapIn(Lists.Devices);
    } else if (dragged.Kind == MbNodeKind::Device && target.Kind == MbNodeKind::Request) {
        RequestOf(target)->Device->Assign(*DeviceOf(dragged));
    }
    Renumber();
    Selection = {result};
    return result;
}

// An empty selection answers true, as all_of then never calls the test, which also keeps front()
// from running on an empty vector. Both panel methods check for empty first.
bool ModbusListEditor::OneKind() const
{
    return std::all_of(Selection.begin(), Selection.end(),
                       [&](const MbNode& n) { return !n.IsRoot() && n.Kind == Selection.front().Kind; });
}

bool ModbusListEditor::RequestPanelShown() const
{
    if (Selection.empty() || !OneKind())
        return false;
    const MbNodeKind k = Selection.front().Kind;
    return k == MbNodeKind::Preset || k == MbNodeKind::Request;
}

bool ModbusListEditor::DevicePanelShown() const
{
    if (Selection.empty() || !OneKind())
        return false;
    // A request preset carries no connection of its own.
    return Selection.front().Kind != MbNodeKind::Preset;
}

// Expects v to be 0 or more, as ApplyEdit ensures. The two rules after the switch run whichever
// field was edited.
void ModbusListEditor::applyRequest(TModbusRequest& r, MbField field, int v, const AnsiString& text)
{
    switch (field) {
    case MbField::Function:
        r.FunctionIndex = std::uint8_t(std::min(v, 7));
        if (ModbusCoilFunction(r.FunctionIndex))
            r.OutFormat = MbHex;
        r.ValueCount = 1;
        break;
    case MbField::OutFormat:
        r.OutFormat = std::uint8_t(std::min(v, int(ModbusOutFormatNames().size()) - 1));
        break;
    case MbField::VarType:
        r.VarType = std::uint8_t(std::min(v, int(ModbusVarTypeNames().size()) - 1));
        break;
    case MbField::OneBased:
        r.OneBased = v != 0;
        break;
    case MbField::Address:
        r.StartAddress = v;
        break;
    case MbField::ValueCount:
        r.ValueCount = std::clamp(v, 1, 32);
        break;
    case MbField::ResponseTimeout:
        r.ResponseTimeout = v;
        break;
    case MbField::UnitId:
        r.UnitId = v;
        break;
    case MbField::WordSwap:
        r.WordSwap = v != 0;
        break;
    case MbField::ByteSwap:
        r.ByteSwap = v != 0;
        break;
    case MbField::Pause:
        r.PauseAfter = v;
        break;
    case MbField::DefaultWrite:
        r.DefaultWrite = text;
        break;
    case MbField::RequestName:
        r.RequestName = text;
        break;
    default:
        // Fields of the device panel end here and go to the request's own connection; where there
        // is no Device they are ignored.
        if (r.Device)
            applyDevice(*r.Device, field, v, text);
        break;
    }
    // One-based addresses begin at 1, so 0 is raised whether the address or the switch was edited
    // last. Switching OneBased off does not bring the 0 back.
    if (r.OneBased && r.StartAddress == 0)
        r.StartAddress = 1;
    // A VarType chosen for a coil function is put back at once. The hex format, by contrast, is
    // set only when the function is edited and can be changed afterwards.
    if (ModbusCoilFunction(r.FunctionIndex))
        r.VarType = MbUInt16;
}

// Serves device presets and the connection inside a request. A request-panel field answers false
// and changes nothing, which is how a selected device ignores it.
bool ModbusListEditor::applyDevice(TModbusConnectData& d, MbField field, int v, const AnsiString& text)
{
    switch (field) {
    case MbField::DeviceName:
        d.DeviceName = text;
        return true;
    case MbField::ConnType:
        d.ConnType = std::uint8_t(std::min(v, 2));
        return true;
    case MbField::TcpPort:
        d.TcpPort = v;
        return true;
    case MbField::ComNumber:
        d.ComNumber = std::min(v, 99);
        return true;
    case MbField::Host:
        d.Host = text;
        return true;
    case MbField::ConnectTimeout:
        d.ConnectTimeout = v;
        return true;
    case MbField::Checksum:
        d.ChecksumCheck = v != 0;
        return true;
    case MbField::Baud:
        // The limit comes before the cast to eight bits: 300 ends as 17, while a bare cast would
        // wrap to 44.
        d.BaudIndex = std::uint8_t(std::min(v, 17));
        return true;
    case MbField::DataBits:
        d.DataBitsIndex = std::uint8_t(std::min(v, 4));
        return true;
    case MbField::Parity:
        d.ParityIndex = std::uint8_t(std::min(v, 4));
        return true;
    case MbField::StopBits:
        d.StopBitsIndex = std::uint8_t(std::min(v, 2));
        return true;
    case MbField::Flow:
        d.FlowIndex = std::uint8_t(std::min(v, 2));
        return true;
    default:
        return false;
    }
}

void ModbusListEditor::ApplyEdit(MbField field, int value, const AnsiString& text)
{
    // Done here for all fields, because many of them are capped only at the top and a cast to an
    // unsigned byte would turn -1 into 255.
    value = std::max(value, 0);
    for (const MbNode& node : Selection) {
        if (TModbusRequest* r = RequestOf(node))
            applyRequest(*r, field, value, text);
        else if (TModbusConnectData* d = DeviceOf(node))
            applyDevice(*d, field, value, text);
    }
    // Editing Function can turn a read into a write, which shifts the labels of other requests as
    // well.
    Renumber();
}

// Needs no Renumber, since the labels depend only on the order and on IsRead, not on the
// connection.
void ModbusListEditor::AssignDevicePreset(const TModbusConnectData& preset)
{
    for (const MbNode& node : Selection)
        if (TModbusRequest* r = RequestOf(node); r && r->Device)
            r->Device->Assign(preset);
}

void ModbusListEditor::AssignRequestPreset(const TModbusRequest& preset)
{
    for (const MbNode& node : Selection)
        if (TModbusRequest* r = RequestOf(node))
            r->AssignPreset(preset);
    Renumber();
}

} // namespace mx
