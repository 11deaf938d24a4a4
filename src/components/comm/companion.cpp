/*
 * Turns input changes into messages to two different receivers. One component sends its function
 * code with the rounded input value through the companion channel whenever the value changes; the
 * other plays a stored hot key into the front panel through a hook shared by the whole program.
 * Both keep the last input state to detect a change, and both store their setting directly after
 * the base record, so loading must read in the order of saving.
 */
#include "components/comm/companion.h"

#include <cmath>
#include <utility>

#include <QPainter>

#include "components/comm/comm_common.h"
#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/companion_channel.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBtSendMessage)
MX_CLASS_IMPL(TBTHotkey_Senden)

namespace {

// A static inside the function is built on first use, so the hook can be installed at any time
// during program start.
PanelKeyHook& KeyHook()
{
    static PanelKeyHook hook;
    return hook;
}

} // namespace

// Hands back the hook that was installed before, so a caller can put it back later.
PanelKeyHook SetPanelKeyHook(PanelKeyHook hook)
{
    return std::exchange(KeyHook(), std::move(hook));
}

// ---- companion messages

void TBtSendMessage::Create()
{
    inherited::Create();
    ShortName = "QN";
    HelpContext = kHelpContext;
    HasPropertyPage = true;
    SetInputCount(1);
    FunctionCode = 33;
}

AnsiString TBtSendMessage::GetDisplayName() const
{
    return "Quendra 2.0\rmessage";
}

void TBtSendMessage::NameInputs()
{
    SetInputNames({"E"});
}

void TBtSendMessage::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const double cx = comm::CentreX(*this);
    const double cy = comm::CentreY(*this);
    canvas.save();
    QPen pen(WinColor(comm::Ink(*this)));
    pen.setWidth(2);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(QRectF(QPointF(cx - 10, cy - 24), QPointF(cx, cy - 4)));
    const QPointF cone[] = {{cx, cy - 24}, {cx + 10, cy - 34}, {cx + 10, cy + 6}, {cx, cy - 4}};
    canvas.drawPolyline(cone, 4);
    canvas.restore();
}

void TBtSendMessage::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    // The code is stored as two bytes, low byte first, whatever the byte order of the machine: 300
    // becomes 44, 1, and LoadFromStream joins them as 44 + 1 * 256.
    const std::uint8_t raw[2] = {std::uint8_t(FunctionCode & 0xFF), std::uint8_t(FunctionCode >> 8)};
    writer.Write(raw, 2);
}

void TBtSendMessage::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 0);
    std::uint8_t raw[2];
    reader.Read(raw, 2);
    FunctionCode = std::uint16_t(raw[0] | (raw[1] << 8));
}

AnsiString TBtSendMessage::GetInfoText() const
{
    return inherited::GetInfoText() + "\rMSG = " + std::to_string(FunctionCode);
}

// The position in this list is the function code that gets sent, so entries must not be reordered,
// and a new one needs kFunctionCount raised with it. The default code 33 is "Power On/Off".
std::vector<AnsiString> TBtSendMessage::FunctionEntries()
{
    const AnsiString l = Translate("Links");
    const AnsiString r = Translate("Rechts");
    const std::vector<AnsiString> texts = {
        "Freq. " + l + " +",      "Freq. " + l + " -",      "Freq. " + r + " +",      "Freq. " + r + " -",
        "Freq. " + l + " +1Hz",   "Freq. " + l + " -1Hz",   "Freq. " + r + " +1Hz",   "Freq. " + r + " -1Hz",
        "Freq. " + l + "=" + r,   "Vol. " + l + " +",       "Vol. " + l + " -",       "Vol. " + r + " +",
        "Vol. " + r + " -",       "Vol. " + l + " +0,1%",   "Vol. " + l + " -0,1%",   "Vol. " + r + " +0,1%",
        "Vol. " + r + " -0,1%",   "Vol. " + l + "=" + r,    l + "  0dB",              l + " -3dB",
        l + " -6dB",              l + " -10dB",             l + " -20dB",             l + " -30dB",
        "Mute " + l,              r + "  0dB",              r + " -3dB",              r + " -6dB",
        r + " -10dB",             r + " -20dB",             r + " -30dB",             "Mute " + r,
        "dB " + l + "=" + r,      "Power On/Off",           "Mod. Start",             "Mod. Stop",
        "Mod. Loop",              "Mod. FM",                "Mod. AM",                "Mod. Noise",
        "Freq. " + l,             "Freq. " + r,             "Vol. " + l,              "Vol. " + r,
        "Phase " + l + "/" + r,   "LFO Mode",               "LFO Duration",           "Mod. Freq. Max.",
        "Mod. Freq. Min.",        "Mod. AM %",              "Freq. Mode " + l,        "Freq. Mode " + r,
        "Wave " + l,              "Wave " + r};
    std::vector<AnsiString> entries;
    for (std::size_t n = 0; n < texts.size(); ++n)
        entries.push_back(std::to_string(n) + " - " + texts[n]);
    return entries;
}

int TBtSendMessage::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    // A stored code of 54 or more has no entry in the list and gives -1, no selection. If the
    // index is still negative on OK, the stored code is kept.
    int index = FunctionCode < kFunctionCount ? FunctionCode : -1;
    page.AddComboRow(Translate("Funktion") + " [wparam]", index, FunctionEntries(), 160);
    comm::AddOptionsTail(page, *this, 160);
    const int result = page.ShowModal();
    if (result == kPropOk && index >= 0)
        FunctionCode = std::uint16_t(index);
    return result;
}

void TBtSendMessage::ResetRun()
{
    // Puts back the start value, so the first input that differs from -30000 is sent in each run,
    // even if it is the same as at the end of the last one.
    LastValue = kStartValue;
}

void TBtSendMessage::Calculate()
{
    const Extended v = ReadInputAnalog(0);
    // The unrounded values are compared, so a step from 1.2 to 1.4 counts as a change. NaN is
    // neither sent nor remembered.
    if (v == LastValue || std::isnan(v) || std::isnan(LastValue))
        return;
    // Both bounds are exclusive. A value outside is not sent but is still remembered below, so the
    // sequence 5, 70000, 5 sends 5 twice.
    if (v > -65535 && v < 65535)
        Companion().Send(FunctionCode, RoundEven32(v));
    LastValue = v;
}

// ---- hot-key sending

void TBTHotkey_Senden::Create()
{
    inherited::Create();
    ShortName = "HKS";
    HelpContext = kHelpContext;
    HasPropertyPage = true;
    SetInputCount(1);
}

AnsiString TBTHotkey_Senden::GetDisplayName() const
{
    return Lang3("Hotkey senden", "Send Hotkey", "Envoi\rtouche raccourci");
}

void TBTHotkey_Senden::NameInputs()
{
    SetInputNames({"|SND"});
}

void TBTHotkey_Senden::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    comm::DrawText(canvas, *this, QStringLiteral("Key"), 40, comm::CentreX(*this) - 30, comm::CentreY(*this) - 34);
}

void TBTHotkey_Senden::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Hotkey.WriteToStream(writer);
}

void TBTHotkey_Senden::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 0);
    // The hot key follows the base record, as SaveToStream wrote it.
    Hotkey.ReadFromStream(reader);
}

int TBTHotkey_Senden::EditProperties()
{
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    page.AddHotkeyRow(Translate("Hotkey"), Hotkey);
    comm::AddOptionsTail(page, *this);
    return page.ShowModal();
}

// Works on edges only: a falling input calls the key-down handler and a rising one the key-up
// handler, so the key counts as pressed for as long as the input is LOW.
void TBTHotkey_Senden::Calculate()
{
    const bool l = ReadInputLogic(0);
    if (l == PreviousLevel)
        return;
    // Stored before the hook is looked up, so an edge without an installed hook is used up and not
    // played later.
    PreviousLevel = l;
    if (const PanelKeyHook& hook = KeyHook())
        hook(!l, Hotkey.Key(), Hotkey.ShiftState());
}

} // namespace mx
