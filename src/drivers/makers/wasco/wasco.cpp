/*
 * Lets a circuit read or write one register of a WASCO card, chosen by an index into a fixed table
 * of names and offsets. The chosen function sets the number and direction of the data pins, and
 * the last pin is the clock that triggers a transfer. Run start loads the library and opens the
 * board, which provides the handle that the port's step looks up by board number. The
 * configuration dialog and the stream both set function and register index, and the flat pin list
 * is rebuilt afterwards.
 */
#include "drivers/makers/wasco/wasco.h"

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/wasco/wasco_binding.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"

namespace mx {

MX_CLASS_IMPL(TWascoFunctionPort)
MX_CLASS_IMPL(TWasco)

namespace {

// Builds the table in the order of the dialog's list. The position of an entry is what
// RegisterIndex holds and what is saved, so inserting or moving entries would make stored circuits
// address other registers. The default index 15 also relies on it: 5 + 4 + 4 + 2 entries come
// before OPTO_IN_A.
std::vector<WascoRegister> buildRegisters()
{
    std::vector<WascoRegister> r;
    auto add = [&r](const AnsiString& name, std::uint32_t offset) { r.push_back({name, offset}); };
    // Pairs names and offsets by position; the offset list must be at least as long as the name
    // list, since only the names end the loop.
    auto group = [&add](std::initializer_list<const char*> names, std::initializer_list<std::uint32_t> offsets) {
        auto o = offsets.begin();
        for (const char* name : names)
            add(name, *o++);
    };
    group({"AD_CON_1", "AD_CON_2", "AD_CON_3", "AD_CON_4", "AD_CON_5"}, {0, 1, 2, 3, 14});
    group({"PIO_PORT_A", "PIO_PORT_B", "PIO_PORT_C", "PIO_CTRL"}, {4, 5, 6, 7});
    group({"TIMER_0", "TIMER_1", "TIMER_2", "TIMER_CTRL"}, {8, 9, 10, 11});
    group({"DA_LOW", "DA_HIGH"}, {12, 13});
    group({"OPTO_IN_A", "OPTO_IN_B", "OPTO_OUT_A", "OPTO_OUT_B", "OPTO_INPUT", "OPTO_INT_CTRL"},
          {0, 1, 2, 3, 14, 33});
    // OPT0 to OPT7 get the offsets 32 to 39.
    for (std::uint32_t k = 0; k <= 7; ++k)
        add("OPT" + std::to_string(k) + "_INT_RESET", 32 + k);
    group({"TIMER_INT_CTRL", "TIMER_INT_RESET"}, {34, 40});
    // The bases are not evenly spaced: PIO2 covers 4 to 7, but PIO3 starts at 12 and covers 12 to
    // 15.
    const std::uint32_t pioBase[] = {0, 4, 12, 16, 20, 24, 28};
    for (int j = 1; j <= 7; ++j) {
        const AnsiString stem = "PIO" + std::to_string(j);
        const std::uint32_t base = pioBase[j - 1];
        add(stem + "_PORT_A", base);
        add(stem + "_PORT_B", base + 1);
        add(stem + "_PORT_C", base + 2);
        add(stem + "_CTRL", base + 3);
    }
    add("PIO_RESET", 47);
    group({"AD_SWTRIG", "AD_ADDAT", "AD_ADRANGE", "AD_ADCONT", "AD_ADSTAT", "AD_STARTCH", "AD_STOPCH"},
          {0, 0, 2, 4, 6, 6, 8});
    group({"INTCONT", "RESETINT", "RESETFIFO", "RESETERRORFLAG"}, {10, 12, 14, 16});
    group({"DAOUT1", "DAOUT2", "DAOUT3", "DAOUT4"}, {32, 34, 36, 38});
    // These registers are two bytes apart: DAOUT1_16 is at 0 and DAOUT16_16 at 30.
    for (std::uint32_t k = 1; k <= 16; ++k)
        add("DAOUT" + std::to_string(k) + "_16", 2 * (k - 1));
    group({"OPTO_IN_A_16", "OPTO_IN_B_16", "OPTO_IN_C_16", "OPTO_IN_D_16"}, {0, 2, 4, 6});
    group({"OPTO_OUT_A_16", "OPTO_OUT_B_16", "OPTO_OUT_C_16", "OPTO_OUT_D_16"}, {32, 34, 36, 38});
    group({"TTL_IN_16", "TTL_OUT_16"}, {64, 96});
    group({"TIMER_0_16", "TIMER_1_16", "TIMER_2_16", "TIMER_CTRL_16"}, {128, 130, 132, 134});
    group({"INT_CTRL_16", "TIMER_INT_RESET_16", "OPTOIN_MASK_16", "OPTOIN_INPUT_16", "OPTOIN_RESET_16"},
          {160, 190, 162, 176, 192});
    group({"TTL_IN_A_32", "TTL_IN_B_32", "TTL_IN_C_32", "TTL_IN_D_32", "TTL_IN_E_32"}, {64, 68, 72, 76, 80});
    group({"TTL_OUT_A_32", "TTL_OUT_B_32", "TTL_OUT_C_32", "TTL_OUT_D_32", "TTL_OUT_E_32"},
          {96, 100, 104, 108, 112});
    group({"TIMER_0_32", "TIMER_1_32", "TIMER_2_32", "TIMER_CTRL_32"}, {128, 132, 136, 140});
    group({"INT_CTRL_32", "TIMER_INT_RESET_32", "DIGIN_MASK_32", "DIGIN_INPUT_32", "DIGIN_RESET_32"},
          {160, 188, 164, 176, 192});
    return r;
}

} // namespace

// Built on first use and unchanged afterwards, so indexes and references into it stay valid.
const std::vector<WascoRegister>& WascoRegisters()
{
    static const std::vector<WascoRegister> table = buildRegisters();
    return table;
}

const std::vector<AnsiString>& WascoFunctionTexts()
{
    static const std::vector<AnsiString> texts = {"Read Port (BYTE)",  "Read Port (WORD)",  "Read Port (DWORD)",
                                                  "Write Port (BYTE)", "Write Port (WORD)", "Write Port (DWORD)"};
    return texts;
}

// ---- port

void TWascoFunctionPort::Create()
{
    inherited::Create();
    Name = "WASCO Port";
    SetFunction(0);
}

// Function 4, for example, is a write with 8 << (4 % 3) = 16 data pins, and the clock makes 17.
// The register index is left alone.
void TWascoFunctionPort::SetFunction(int function)
{
    Function = function;
    RebuildPins(*this, [&] {
        const bool write = function >= 3;
        SetIsInput(!write);
        const int bits = 8 << (function % 3); // 8, 16, 32
        const AnsiString name = write ? "Write Bit" : "Read Bit";
        const AnsiString label = write ? "WB" : "RB";
        for (int n = 0; n < bits; ++n)
            AddPin(name + std::to_string(n), label + std::to_string(n), 0, kHigh, false);
        // The clock must be added last, because clock() takes the last pin.
        TPin& clock = AddPin("Clock", "|CLK", 0, kHigh, false);
        clock.IsOutput = true;
    });
}

void TWascoFunctionPort::SimStart()
{
    // The clock's first level in a run counts as a change, whatever it stood at before: a clock held LOW from
    // the start performs the function once in the first step.
    Clock.ResetTo(true);
    inherited::SimStart();
}

// Does nothing without a loaded library or with a handle of 0, which stands for a board that is
// not open. Otherwise a falling clock moves one value between the pins and the selected register,
// provided the library has the entry point for it.
void TWascoFunctionPort::MachEsJetzt()
{
    const WascoApi& api = Wasco();
    const std::uint16_t handle = WascoHandle(BaseAddress);
    if (!WascoLoaded() || handle == 0)
        return;
    // Feed stands first in the condition so that the clock level is recorded in every step that
    // gets here, even if the register index is out of range.
    if (Clock.Feed(clock().IsHigh()) == RunEdge::Falling && RegisterIndex >= 0 &&
        RegisterIndex < int(WascoRegisters().size())) {
        const std::uint32_t r = WascoRegisters()[std::size_t(RegisterIndex)].offset;
        switch (Function) {
        case 0:
            if (api.InportB)
                WriteWord16(std::uint8_t(api.InportB(handle, r)));
            break;
        case 1:
            if (api.InportW)
                WriteWord16(api.InportW(handle, r));
            break;
        case 2:
            if (api.InportD)
                WriteWord32(api.InportD(handle, r));
            break;
        case 3:
            // Only eight data pins exist for this function, so the low byte is the whole value.
            if (api.OutportB)
                api.OutportB(handle, r, std::uint8_t(ReadWord16()));
            break;
        case 4:
            if (api.OutportW)
                api.OutportW(handle, r, ReadWord16());
            break;
        case 5:
            if (api.OutportD)
                api.OutportD(handle, r, ReadWord32());
            break;
        default:
            break;
        }
    }
}

// ---- device

void TWasco::Create()
{
    inherited::Create();
    AddPort<TWascoFunctionPort>();
    Name = "WASCO PCI PORT";
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

bool TWasco::checkDriver()
{
    if (LoadWascoLibrary())
        return true;
    ShowDriverMissing("Wasco");
    return false;
}

// Fills the rows before the inherited dialog runs and takes over function and register only after
// OK. A missing driver is reported, but the dialog still opens, with "Kein" as the only board.
int TWasco::ShowConfigDialog()
{
    checkDriver();
    if (Dialog) {
        SetPortliste({Ports.front().get()});
        std::vector<AnsiString> boards{Translate("Kein")};
        unsigned char info[kWascoBoardInfoSize];
        // Boards are asked from 1 up to the first unknown one. With "Kein" at position 0, the
        // position in the list is the board number itself.
        for (int n = 1; n < kWascoBoards && WascoBoardInfo(n, info); ++n)
            boards.push_back(AnsiString(reinterpret_cast<const char*>(info)));
        // A stored board that is not in the list falls back to "Kein".
        if (BaseEdit < 0 || BaseEdit >= int(boards.size()))
            BaseEdit = 0;
        FunctionEdit = FunctionPort().Function;
        RegisterEdit = FunctionPort().RegisterIndex;
        Dialog->AddComboRow("Board", BaseEdit, boards, 200);
        // With a fixed layout the function cannot be chosen; FunctionEdit then still equals the
        // port's function and the pins stay as they are.
        if (!LayoutFixed())
            Dialog->AddComboRow(Translate("Funktion"), FunctionEdit, WascoFunctionTexts(), 200);
        std::vector<AnsiString> registers;
        for (const WascoRegister& reg : WascoRegisters())
            registers.push_back(reg.name);
        Dialog->AddComboRow("Port", RegisterEdit, registers, 200);
    }
    const int result = inherited::ShowConfigDialog();
    if (result == kPropOk) {
        TWascoFunctionPort& port = FunctionPort();
        // SetFunction replaces all pins, so it is called only for a real change.
        if (FunctionEdit >= 0 && FunctionEdit < kWascoFunctions && FunctionEdit != port.Function)
            port.SetFunction(FunctionEdit);
        if (RegisterEdit >= 0 && RegisterEdit < int(WascoRegisters().size()))
            port.RegisterIndex = RegisterEdit;
        BuildFlatPinList();
    }
    return result;
}

void TWasco::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = BaseEdit;
    BuildFlatPinList();
    UpdatePorts();
}

// A missing library makes the device inert for this run. Otherwise the board's record is fetched
// first, because the open call needs it.
void TWasco::SimStart()
{
    inherited::SimStart();
    UpdatePorts();
    Inert = !checkDriver();
    if (Inert)
        return;
    unsigned char info[kWascoBoardInfoSize];
    // WascoBoardInfo already refuses negative numbers, so only the upper limit is tested here. The
    // open call receives the address of the board's handle slot, the same slot the port reads in
    // each step.
    if (WascoBoardInfo(BaseAddress, info) && Wasco().OpenBoard && BaseAddress < kWascoBoards)
        Wasco().OpenBoard(&WascoHandle(BaseAddress), info);
}

// Function first, then register index; readFromStream relies on this order.
void TWasco::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(std::int32_t(FunctionPort().Function));
    w.WriteInteger(std::int32_t(FunctionPort().RegisterIndex));
}

// The function is restored through SetFunction because the pins depend on it, and the flat pin
// list is rebuilt once they are in place. Both values are checked against the number of choices,
// with unknown ones refused.
void TWasco::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    FunctionPort().SetFunction(ReadChoice(r, kWascoFunctions, UnknownChoice::Refuse, Translate("Funktion")));
    FunctionPort().RegisterIndex = ReadChoice(r, int(WascoRegisters().size()), UnknownChoice::Refuse, "Port");
    BuildFlatPinList();
}

} // namespace mx
