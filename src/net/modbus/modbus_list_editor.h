#pragma once
// The model behind the request-list editor: the tree of the three lists (one root per list), the selection,
// the toolbar commands, drag and drop, and taking a panel edit into every selected item. Widgets build on it;
// it works on the device's lists in place.

#include <functional>
#include <vector>

#include "net/modbus/modbus_lists.h"

namespace mx {

enum class MbNodeKind { DeviceRoot, PresetRoot, SequenceRoot, Device, Preset, Request };

struct MbNode {
    MbNodeKind Kind = MbNodeKind::SequenceRoot;
    const void* Item = nullptr; // the TModbusConnectData or TModbusRequest; nullptr for a root
    bool IsRoot() const { return Item == nullptr; }
    bool operator==(const MbNode& o) const { return Kind == o.Kind && Item == o.Item; }
};

// The editable fields of the two panels.
enum class MbField {
    // request panel
    Function, OutFormat, VarType, OneBased, Address, ValueCount, ResponseTimeout, UnitId, WordSwap, ByteSwap,
    Pause, DefaultWrite, RequestName,
    // device panel
    DeviceName, ConnType, TcpPort, ComNumber, Host, ConnectTimeout, Checksum, Baud, DataBits, Parity, StopBits,
    Flow
};

enum class MbCommand { New, Copy, Delete, Up, Down };

class ModbusListEditor {
public:
    explicit ModbusListEditor(ModbusLists& lists) : Lists(lists) {}

    ModbusLists& Lists;
    // In the order of selecting; commands run on the last selected first.
    std::vector<MbNode> Selection;
    // Asked before an item is deleted: (message, caption) → true for Yes.
    std::function<bool(const AnsiString& message, const AnsiString& caption)> ConfirmDelete;

    // Root texts by the language index (English when it is not 0).
    static AnsiString RootText(MbNodeKind root);
    AnsiString NodeText(const MbNode& node) const;
    // The children of a root, in list order.
    std::vector<MbNode> Children(MbNodeKind root) const;
    // Gives every sequence request its description "$R" + n or "$W" + n.
    void Renumber();
    // The root the node belongs to; -1 position for roots.
    static MbNodeKind RootOf(MbNodeKind kind);
    int IndexOf(const MbNode& node) const;
    int ListSize(MbNodeKind kind) const;
    bool Contains(const MbNode& node) const;

    // One toolbar command on one node; the node to select afterwards (the node itself when nothing changes).
    MbNode NodeCommand(MbCommand command, const MbNode& node);
    // The command on each selected node, last selected first; the selection then holds what it produced.
    void RunCommand(MbCommand command);

    static bool DropAllowed(const MbNode& dragged, const MbNode& target);
    // Carries out the drop; the node to select (the target when no effect applies).
    MbNode Drop(const MbNode& dragged, const MbNode& target);

    // All selected nodes carry items of one kind.
    bool OneKind() const;
    // The request panel edits (a single selection or requests/presets of one kind); the device panel edits.
    bool RequestPanelShown() const;
    bool DevicePanelShown() const;

    // Takes one control's value into every selected item it applies to. Numbers below 0 become 0.
    void ApplyEdit(MbField field, int value, const AnsiString& text = {});
    // Copies the device preset into every selected request's device definition.
    void AssignDevicePreset(const TModbusConnectData& preset);
    // Assigns the request preset to every selected request.
    void AssignRequestPreset(const TModbusRequest& preset);

    TModbusRequest* RequestOf(const MbNode& node) const;
    TModbusConnectData* DeviceOf(const MbNode& node) const;

private:
    void applyRequest(TModbusRequest& r, MbField field, int value, const AnsiString& text);
    static bool applyDevice(TModbusConnectData& d, MbField field, int value, const AnsiString& text);
};

// Whether a function index (0..7) is a coil function (codes 1, 2, 5 and 15).
bool ModbusCoilFunction(int functionIndex);

} // namespace mx
