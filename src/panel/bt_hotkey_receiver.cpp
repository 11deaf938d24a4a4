/*
 * Feeds front-panel key events into circuit outputs through one list shared by the whole program.
 * Create hangs two callbacks on the component's hotkey and enters the component in the list, and
 * the destructor takes it out again. A key event walks the list, each hotkey judges for itself
 * whether the event concerns it, and its callback then writes output 0 directly, without a
 * Calculate step.
 */
#include "panel/bt_hotkey_receiver.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/project_tables.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TBTHotkey_Empfangen)

namespace {

std::vector<TBTHotkey_Empfangen*>& receiverList()
{
    // Built on first use, so it does not depend on the order in which source files initialise
    // their statics.
    static std::vector<TBTHotkey_Empfangen*> list;
    return list;
}

} // namespace

const std::vector<TBTHotkey_Empfangen*>& HotkeyReceivers()
{
    return receiverList();
}

void ReceiverKeyDown(std::uint16_t key, std::uint8_t shift)
{
    // By index: a callback never removes a receiver, but the list is read afresh for each one.
    auto& list = receiverList();
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->Hotkey.KeyDown(key, shift);
}

void ReceiverKeyUp(std::uint16_t key)
{
    auto& list = receiverList();
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->Hotkey.KeyUp(key);
}

TBTHotkey_Empfangen::~TBTHotkey_Empfangen()
{
    auto& list = receiverList();
    // A preview receiver was never entered: remove then returns end() and nothing is erased. The
    // others keep their creation order.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TBTHotkey_Empfangen::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    ShortName = "HKR";
    HelpContext = 18865;
    HasPropertyPage = true;
    // The callbacks hold a bare this pointer. That holds because Hotkey is a member and ends
    // together with the component.
    Hotkey.SetOnKeyDown([this](THotkey&) { WriteOutputLogic(0, true); });
    Hotkey.SetOnKeyUp([this](THotkey&) { WriteOutputLogic(0, false); });
    // A receiver of a preview (library panel, macro list) belongs to no project: no key reaches it.
    if (!ReadingPreview())
        receiverList().push_back(this);
}

void TBTHotkey_Empfangen::NameOutputs()
{
    SetOutputNames({""});
}

AnsiString TBTHotkey_Empfangen::GetDisplayName() const
{
    return Lang3("Hotkey empfangen", "Receive Hotkey", "Réception\rtouche raccourci");
}

void TBTHotkey_Empfangen::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == 0, OutputCount == 1);
}

void TBTHotkey_Empfangen::ResetRun()
{
    // Starts the run low, whatever level the last key callback left behind.
    WriteOutputLogic(0, false);
}

void TBTHotkey_Empfangen::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int cx = Body.Left + (Body.Right - Body.Left) / 2, cy = Body.Top + (Body.Bottom - Body.Top) / 2;
    canvas.save();
    canvas.setFont(SymbolFont(40));
    canvas.setPen(WinColor(Selected ? kClRed : SymbolColor));
    canvas.drawText(QPoint(cx - 30, cy - 34 + QFontMetrics(canvas.font()).ascent()), QStringLiteral("Key"));
    canvas.restore();
}

void TBTHotkey_Empfangen::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Hotkey.WriteToStream(writer);
}

void TBTHotkey_Empfangen::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The hotkey follows the inherited data, in the order SaveToStream wrote it.
    Hotkey.ReadFromStream(reader);
}

int TBTHotkey_Empfangen::EditProperties()
{
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = 18865;
    page.AddHotkeyRow(TranslateU("Hotkey"), Hotkey);
    page.AddOptionsSection(
        VarRef<AnsiString>([this] { return GetLabel(); }, [this](const AnsiString& s) { SetLabel(s); }),
        AdjustableAtRunTime, [] { return mx::RunActive(); }, [] { return IsRuntimeMode(); });
    return page.ShowModal();
}

} // namespace mx
