#include "components/sequential/flip_flops.h"

#include "components/sequential/sequential_common.h"
#include "core/translation.h"
#include "platform/ini_file.h"

namespace mx {

using namespace sequential;

MX_CLASS_IMPL(TBTRSFF)
MX_CLASS_IMPL(TBTRSFFZ)
MX_CLASS_IMPL(TBTDFFZ)
MX_CLASS_IMPL(TBTRSFFF)
MX_CLASS_IMPL(TBTJKFF)
MX_CLASS_IMPL(TBTDFFF)

namespace {

constexpr int kNotQ = 0;
constexpr int kQ = 1;

void WriteQ(TIOBauteil& c, bool q)
{
    c.WriteOutputLogic(kQ, q);
    c.WriteOutputLogic(kNotQ, !q);
}

void SetupFlipFlop(TIOBauteil& c, int inputs, const AnsiString& shortName, int helpContext)
{
    c.SetInputCount(inputs);
    c.SetOutputCount(2);
    c.ShortName = shortName;
    c.HelpContext = helpContext;
}

const QString kKeyQ = QStringLiteral("Q");
const QString kKeyQInternal = QStringLiteral("Qinternal");
const QString kKeyJ = QStringLiteral("J1internal");
const QString kKeyK = QStringLiteral("K1internal");

} // namespace

// ---- TBTRSFF
// ------------------------------------------------------------------------------------------------

void TBTRSFF::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 2, "RS", 18300);
    State = false;
}

AnsiString TBTRSFF::GetDisplayName() const
{
    return Lang3("RS-FlipFlop", "RS-FF", "RS-FF");
}

void TBTRSFF::NameInputs()
{
    SetInputNames({"S", "R"});
}

void TBTRSFF::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTRSFF::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    KeepPinCounts(*this, 2, 2);
}

void TBTRSFF::Calculate()
{
    if (ReadInputLogic(0))
        State = true;
    if (ReadInputLogic(1))
        State = false; // R wins
    WriteQ(*this, State);
}

void TBTRSFF::ResetRun()
{
    State = false;
    WriteQ(*this, false);
}

void TBTRSFF::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteBool(StateSection(*this, sheetPath), kKeyQ, State);
}

void TBTRSFF::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    State = file.ReadBool(StateSection(*this, sheetPath), kKeyQ, false);
}

// ---- TBTRSFFZ
// -----------------------------------------------------------------------------------------------

void TBTRSFFZ::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 3, Lang3("RSZ", "RSC", "RSC"), 18305);
    State = false;
}

AnsiString TBTRSFFZ::GetDisplayName() const
{
    return Lang3("RS-FF\r(zustandsgest.)", "RS-FF\rwith clock", "RS-FF\ravec horloge");
}

void TBTRSFFZ::NameInputs()
{
    SetInputNames({"1S", "C1", "1R"});
}

void TBTRSFFZ::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTRSFFZ::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    KeepPinCounts(*this, 3, 2);
}

void TBTRSFFZ::Calculate()
{
    if (ReadInputLogic(1)) {
        const bool s = ReadInputLogic(0);
        const bool r = ReadInputLogic(2);
        if (s && !r)
            State = true;
        else if (r && !s)
            State = false;
    }
    WriteQ(*this, State);
}

void TBTRSFFZ::ResetRun()
{
    State = true;
    WriteQ(*this, true);
}

void TBTRSFFZ::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteBool(StateSection(*this, sheetPath), kKeyQ, State);
}

void TBTRSFFZ::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    State = file.ReadBool(StateSection(*this, sheetPath), kKeyQ, true);
}

// ---- TBTDFFZ
// ------------------------------------------------------------------------------------------------

void TBTDFFZ::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 2, Lang3("DZ", "DL", "LT"), 18320);
    State = false;
}

AnsiString TBTDFFZ::GetDisplayName() const
{
    return Lang3("D-FF\r(zustandsgest.)", "D-FF\r(transparent latch)", "Latch D-FF\r(transparent)");
}

void TBTDFFZ::NameInputs()
{
    SetInputNames({"1D", "C1"});
}

void TBTDFFZ::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTDFFZ::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    KeepPinCounts(*this, 2, 2);
}

void TBTDFFZ::Calculate()
{
    if (ReadInputLogic(1))
        State = ReadInputLogic(0);
    WriteQ(*this, State);
}

void TBTDFFZ::ResetRun()
{
    State = true;
    WriteQ(*this, true);
}

void TBTDFFZ::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteBool(StateSection(*this, sheetPath), kKeyQ, State);
}

void TBTDFFZ::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    State = file.ReadBool(StateSection(*this, sheetPath), kKeyQ, true);
}

// ---- TBTRSFFF
// -----------------------------------------------------------------------------------------------

void TBTRSFFF::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 5, Lang3("RSF", "RS-MS", "RS-MS"), 18310);
    PreviousClock = OutputState = Master = false;
}

AnsiString TBTRSFFF::GetDisplayName() const
{
    return Lang3("RS-FF\r(flankengest.)", "RS-FF\r(master-slave)", "RS-FF\r(maître-esclave)");
}

void TBTRSFFF::NameInputs()
{
    SetInputNames({"/S", "1S", "|C1", "1R", "/R"});
}

void TBTRSFFF::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTRSFFF::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintClockMark(canvas, 2);
}

void TBTRSFFF::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    KeepPinCounts(*this, 5, 2);
}

void TBTRSFFF::Calculate()
{
    const bool setHigh = ReadInputLogic(0);   // "/S"
    const bool resetHigh = ReadInputLogic(4); // "/R"
    const bool clock = ReadInputLogic(2);
    bool q = OutputState;
    // The asynchronous inputs reach the master too; "/R" wins.
    if (!setHigh) {
        Master = true;
        q = true;
    }
    if (!resetHigh) {
        Master = false;
        q = false;
    }
    if (setHigh && resetHigh) {
        if (!clock && PreviousClock) {
            q = Master;
        } else if (clock && !PreviousClock) {
            if (ReadInputLogic(1))
                Master = true;
            if (ReadInputLogic(3))
                Master = false;
        }
    }
    if (q != OutputState)
        WriteQ(*this, q);
    OutputState = q;
    PreviousClock = clock;
}

void TBTRSFFF::ResetRun()
{
    OutputState = true;
    Master = true;
    WriteQ(*this, true);
}

void TBTRSFFF::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    const QString section = StateSection(*this, sheetPath);
    file.WriteBool(section, kKeyQ, OutputState);
    file.WriteBool(section, kKeyQInternal, Master);
}

void TBTRSFFF::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    const QString section = StateSection(*this, sheetPath);
    OutputState = file.ReadBool(section, kKeyQ, true);
    Master = file.ReadBool(section, kKeyQInternal, true);
    WriteQ(*this, OutputState); // the step writes only on a change
}

// ---- TBTJKFF
// ------------------------------------------------------------------------------------------------

void TBTJKFF::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 5, "JK", 18315);
    PreviousClock = OutputState = StoredJ = StoredK = false;
}

AnsiString TBTJKFF::GetDisplayName() const
{
    return Lang3("JK-FlipFlop\r(master-slave)", "JK-FF\r(master-slave)", "JK-FF\r(maître-esclave)");
}

void TBTJKFF::NameInputs()
{
    SetInputNames({"/S", "1J", "|C1", "1K", "/R"});
}

void TBTJKFF::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTJKFF::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintClockMark(canvas, 2);
}

void TBTJKFF::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    KeepPinCounts(*this, 5, 2);
}

void TBTJKFF::Calculate()
{
    const bool setHigh = ReadInputLogic(0);
    const bool resetHigh = ReadInputLogic(4);
    const bool clock = ReadInputLogic(2);
    bool q = !resetHigh ? false : (!setHigh ? true : OutputState);
    if (setHigh && resetHigh) {
        if (!clock && PreviousClock) {
            if (StoredJ && !StoredK)
                q = true;
            else if (StoredK && !StoredJ)
                q = false;
            else if (StoredJ && StoredK)
                q = !OutputState;
        } else if (clock && !PreviousClock) {
            StoredJ = ReadInputLogic(1);
            StoredK = ReadInputLogic(3);
        }
    }
    if (q != OutputState)
        WriteQ(*this, q);
    OutputState = q;
    PreviousClock = clock;
}

void TBTJKFF::ResetRun()
{
    OutputState = true;
    StoredJ = StoredK = false;
    WriteQ(*this, true);
}

void TBTJKFF::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    const QString section = StateSection(*this, sheetPath);
    file.WriteBool(section, kKeyQ, OutputState);
    file.WriteBool(section, kKeyJ, StoredJ);
    file.WriteBool(section, kKeyK, StoredK);
}

void TBTJKFF::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    const QString section = StateSection(*this, sheetPath);
    OutputState = file.ReadBool(section, kKeyQ, true);
    StoredJ = file.ReadBool(section, kKeyJ, false);
    StoredK = file.ReadBool(section, kKeyK, false);
    WriteQ(*this, OutputState);
}

// ---- TBTDFFF
// ------------------------------------------------------------------------------------------------

void TBTDFFF::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 4, Lang3("DF", "D-MS", "D-MS"), 18325);
    PreviousClock = Master = OutputState = false;
}

AnsiString TBTDFFF::GetDisplayName() const
{
    return Lang3("D-FF\r(flankengest.)", "D-FF\r(master-slave)", "D-FF\r(maître-esclave)");
}

void TBTDFFF::NameInputs()
{
    SetInputNames({"/S", "1D", "|C1", "/R"});
}

void TBTDFFF::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTDFFF::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintClockMark(canvas, 2);
}

void TBTDFFF::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    KeepPinCounts(*this, 4, 2);
}

void TBTDFFF::Calculate()
{
    const bool setHigh = ReadInputLogic(0);
    const bool resetHigh = ReadInputLogic(3);
    const bool clock = ReadInputLogic(2);
    bool q = !resetHigh ? false : (!setHigh ? true : OutputState);
    if (setHigh && resetHigh) {
        if (!clock && PreviousClock)
            q = Master;
        else if (clock && !PreviousClock)
            Master = ReadInputLogic(1);
    }
    if (q != OutputState) {
        OutputState = q;
        WriteQ(*this, q);
    }
    PreviousClock = clock;
}

void TBTDFFF::ResetRun()
{
    OutputState = false;
    Master = false;
    WriteQ(*this, false);
}

void TBTDFFF::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    const QString section = StateSection(*this, sheetPath);
    file.WriteBool(section, kKeyQ, OutputState);
    file.WriteBool(section, kKeyQInternal, Master);
}

void TBTDFFF::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    const QString section = StateSection(*this, sheetPath);
    OutputState = file.ReadBool(section, kKeyQ, false);
    Master = file.ReadBool(section, kKeyQInternal, false);
    WriteQ(*this, OutputState);
}

} // namespace mx
