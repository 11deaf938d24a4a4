/*
 * Implements the multiplexers and demultiplexers of all sizes in two base classes that derive
 * everything from the number of select inputs. Each Create calls the inherited one and then passes
 * that number to SetupMux or SetupDemux, which sets pin counts and names. Calculate relies on the
 * pin order fixed there: the enable input first, then the selects, then any data inputs. A
 * multiplexer writes both outputs in each call, while a demultiplexer writes only when its
 * selection changes.
 */
#include "components/logic/bt_mux.h"

#include <string>
#include <vector>

#include "components/logic/logic_common.h"
#include "core/colors.h"
#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TBTMUX2)
MX_CLASS_IMPL(TBTMUX4)
MX_CLASS_IMPL(TBTMUX8)
MX_CLASS_IMPL(TBTMUX16)
MX_CLASS_IMPL(TBTDMUX2)
MX_CLASS_IMPL(TBTDMUX4)
MX_CLASS_IMPL(TBTDMUX8)
MX_CLASS_IMPL(TBTDMUX16)

namespace {

constexpr int kHelpContext = 27000;

// "EN", then "S0".."S(selects-1)".
std::vector<AnsiString> EnableAndSelectNames(int selects)
{
    // "EN" must stay at index 0 and the selects from index 1, since both Calculate methods read
    // them by position.
    std::vector<AnsiString> names{"EN"};
    for (int i = 0; i < selects; ++i)
        names.push_back("S" + std::to_string(i));
    return names;
}

AnsiString MuxName(int n)
{
    const std::string c = std::to_string(n);
    const std::string fr = n == 8 ? "Multplixeur\r8 canaux" : "Multiplexeur\r" + c + " canaux";
    // The temporary strings live until the end of the full expression, so the pointers stay valid
    // while Lang3 runs.
    return Lang3((c + "-Kanal\rMultiplexer").c_str(), (c + "-Channel\rMultiplexer").c_str(), fr.c_str());
}

AnsiString DemuxName(int n)
{
    const std::string c = std::to_string(n);
    return Lang3((c + "-Kanal\rDemultiplexer").c_str(), (c + "-Channel\rDemultiplexer").c_str(),
                 ("Démultiplexeur\r" + c + " canaux").c_str());
}

} // namespace

// ---- multiplexers
// ---------------------------------------------------------------------------------------------

void TBTMuxBase::SetupMux(int selects, const char* shortName)
{
    // Set first, because ExpectedInputs and NameInputs compute from it. Two selects give 1 + 2 + 4
    // = 7 inputs.
    m_selects = selects;
    SetInputCount(ExpectedInputs());
    SetOutputCount(2);
    NameInputs(); // the count may equal the default, which does not rename
    ShortName = shortName;
    HasPropertyPage = false;
    HelpContext = kHelpContext;
}

void TBTMuxBase::NameInputs()
{
    std::vector<AnsiString> names = EnableAndSelectNames(m_selects);
    for (int i = 0; i < DataCount(); ++i)
        names.push_back("D" + std::to_string(i));
    logic::NamePins(Inputs, names);
}

void TBTMuxBase::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTMuxBase::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, ExpectedInputs(), 2);
}

void TBTMuxBase::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, "Mux (" + std::to_string(DataCount()) + ")", kClBlack);
}

void TBTMuxBase::Calculate()
{
    if (ReadInputLogic(0)) {
        // Data inputs start after "EN" and the selects. With two selects and s = 2 the index is 1
        // + 2 + 2 = 5, the pin named "D2".
        const int s = int(logic::ReadInputNumber(*this, 1, m_selects));
        const bool d = ReadInputLogic(1 + m_selects + s);
        WriteOutputLogic(1, d);
        WriteOutputLogic(0, !d);
    } else {
        WriteOutputLogic(1, false);
        WriteOutputLogic(0, true);
    }
}

void TBTMuxBase::ResetRun()
{
    // The same levels as Calculate writes while "EN" is LOW.
    WriteOutputLogic(0, true);
    WriteOutputLogic(1, false);
}

void TBTMUX2::Create()
{
    inherited::Create();
    SetupMux(1, "2MUX");
}
AnsiString TBTMUX2::GetDisplayName() const
{
    return MuxName(2);
}

void TBTMUX4::Create()
{
    inherited::Create();
    SetupMux(2, "4MUX");
}
AnsiString TBTMUX4::GetDisplayName() const
{
    return MuxName(4);
}

void TBTMUX8::Create()
{
    inherited::Create();
    SetupMux(3, "8MUX");
}
AnsiString TBTMUX8::GetDisplayName() const
{
    return MuxName(8);
}

void TBTMUX16::Create()
{
    inherited::Create();
    SetupMux(4, "16MUX");
}
AnsiString TBTMUX16::GetDisplayName() const
{
    return MuxName(16);
}

// ---- demultiplexers
// -------------------------------------------------------------------------------------------

void TBTDemuxBase::SetupDemux(int selects, const char* shortName)
{
    // Set first, because ChannelCount and both naming methods depend on it. Three selects give 4
    // inputs and 8 outputs.
    m_selects = selects;
    SetInputCount(1 + selects);
    SetOutputCount(ChannelCount());
    NameInputs();
    NameOutputs();
    ShortName = shortName;
    HasPropertyPage = false;
    HelpContext = kHelpContext;
    LastSelection = -1;
}

void TBTDemuxBase::NameInputs()
{
    logic::NamePins(Inputs, EnableAndSelectNames(m_selects));
}

void TBTDemuxBase::NameOutputs()
{
    // The highest output first, "Q0" last.
    std::vector<AnsiString> names;
    for (int i = ChannelCount() - 1; i >= 0; --i)
        names.push_back("Q" + std::to_string(i));
    logic::NamePins(Outputs, names);
}

void TBTDemuxBase::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1 + m_selects, ChannelCount());
}

void TBTDemuxBase::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int n = ChannelCount();
    DrawVerticalCaption(canvas, *this, n == 2 ? AnsiString("DMux") : "DMux (" + std::to_string(n) + ")",
                        kClBlack);
}

void TBTDemuxBase::Calculate()
{
    // Disabled counts as selection -1, which matches no channel in the loop below, so all outputs
    // go LOW.
    const int selection = ReadInputLogic(0) ? int(logic::ReadInputNumber(*this, 1, m_selects)) : -1;
    if (selection == LastSelection)
        return;
    const int n = ChannelCount();
    // Outputs are named from the highest down: with n = 4 and selection 1, output 4 - 1 - 1 = 2,
    // named "Q1", goes HIGH and the others LOW.
    for (int i = 0; i < n; ++i)
        WriteOutputLogic(n - 1 - i, i == selection);
    LastSelection = selection;
}

void TBTDemuxBase::ResetRun()
{
    for (int j = 0; j < OutputCount; ++j)
        WriteOutputLogic(j, false);
    // All outputs are LOW now, which is exactly what -1 stands for. A run that starts disabled can
    // therefore skip its writes, and one that starts enabled differs from -1 and writes.
    LastSelection = -1;
}

void TBTDMUX2::Create()
{
    inherited::Create();
    SetupDemux(1, "2DMX");
}
AnsiString TBTDMUX2::GetDisplayName() const
{
    return DemuxName(2);
}

void TBTDMUX4::Create()
{
    inherited::Create();
    SetupDemux(2, "4DMX");
}
AnsiString TBTDMUX4::GetDisplayName() const
{
    return DemuxName(4);
}

void TBTDMUX8::Create()
{
    inherited::Create();
    SetupDemux(3, "8DMX");
}
AnsiString TBTDMUX8::GetDisplayName() const
{
    return DemuxName(8);
}

void TBTDMUX16::Create()
{
    inherited::Create();
    SetupDemux(4, "16DMX");
}
AnsiString TBTDMUX16::GetDisplayName() const
{
    return DemuxName(16);
}

} // namespace mx
