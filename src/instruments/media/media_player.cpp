/*
 * Plays a media file inside a panel element and lets a component control it by input edges and a
 * percentage. The element owns the backend and loads its file anew on resize, load, confirmed edit
 * and display reinitialisation. The component reaches the backend through the element at each step
 * and works in percent of the medium's length, so a length of 0 makes it ignore commands. In the
 * other direction the element calls back through OnReset, which ResetRun installs and
 * SetFrontElement clears.
 */
#include "instruments/media/media_player.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/panel_globals.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TMediPlayer)
MX_CLASS_IMPL(TBTMediaPlayer)

namespace {

// The order matters: HotkeyAction switches on the list index, so "= RUN" must stay at 1, "= STP"
// at 2 and "= RST" at 3.
const char* const kHotkeyActions[] = {" ---", "= RUN", "= STP", "= RST"};

// Input indexes, in the order NameInputs gives the pins.
enum : int { kRun, kStop, kRewind, kPos };

} // namespace

TMediPlayer::TMediPlayer()
{
    Hint = "Media";
    setFocusPolicy(Qt::NoFocus);
    BackgroundFromPanel = true;
    SetHintergrundFarbe(Panel().PanelColour);
    CreateHotkeys(10, [this](THotkey& hk) { HotkeyAction(hk); });
    HotkeyNames.assign(std::begin(kHotkeyActions), std::end(kHotkeyActions));
    m_player = CreateMediaBackend(this);
    resize(128, 96);
}

TMediPlayer::~TMediPlayer() = default;

QRect TMediPlayer::displayRect() const
{
    const int fw = FrameWidth();
    // Clamped at 0, as a frame can be wider than a tiny element: width 10 with a frame of 6 would
    // give -2.
    return QRect(fw, fw, std::max(0, width() - 2 * fw), std::max(0, height() - 2 * fw));
}

void TMediPlayer::ReopenMedia()
{
    if (m_player)
        m_player->Open(FoundDataFile(FileName), displayRect(), 0.5);
}

void TMediPlayer::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    // The medium is loaded again for the new size, so a resize also gives up the current position
    // and returns to the middle.
    ReopenMedia();
}

void TMediPlayer::HotkeyAction(THotkey& hk)
{
    if (!m_player)
        return;
    switch (hk.ListIndex()) {
    case 1:
        m_player->Play();
        break;
    case 2:
        m_player->Stop();
        break;
    case 3:
        // Empty until the component's ResetRun has run; the key then does nothing.
        if (OnReset)
            OnReset();
        break;
    default:
        break;
    }
}

void TMediPlayer::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const int fw = FrameWidth();
    p.save();
    p.setPen(QPen(WinColor(userEdit ? TColor(0) : Panel().PanelColour), 0, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A one pixel pen draws the right and bottom edges just outside the rectangle's size, hence
    // the extra -1.
    p.drawRect(QRect(fw, fw, width() - 2 * fw - 1, height() - 2 * fw - 1));
    p.restore();
}

void TMediPlayer::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    w.WriteString(FileName);
}

void TMediPlayer::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    // The name stays as the user chose it, also when the file is not there now; the player looks it up.
    FileName = r.ReadString();
    ReopenMedia();
}

int TMediPlayer::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18087;
    // The rows edit copies of these values, which are taken over only on OK.
    AnsiString file = FileName, hint = Hint;
    TColor background = HintergrundFarbe();
    const bool ownBackground = !BackgroundFromPanel && !GetBisteTransparent();
    page.AddCaptionRow("Media");
    page.AddFileRow(TranslateU("Datei") + " [*.*]", file, 0, 300, "Media (*.*)|*.*", "");
    page.AddCaptionRow(TranslateU("Hotkeys"));
    for (std::size_t i = 0; i < Hotkeys.size(); ++i)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(i + 1), Hotkeys[i], HotkeyNames);
    page.AddCaptionRow(TranslateU("Optionen"));
    if (ownBackground)
        page.AddColorRow(TranslateU("Hintergrund"), background);
    page.AddEditRow(TranslateU("Hinweistext"), hint, 0, 190);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    // Cancel leaves the medium where it plays.
    if (result == kPropOk) {
        FileName = file;
        Hint = hint;
        if (ownBackground)
            SetHintergrundFarbe(background);
        ReopenMedia();
    }
    update();
    return result;
}

void TMediPlayer::ReinitDisplay()
{
    ReopenMedia();
    SetElementEnabled(false);
}

void TMediPlayer::PaintToBitmap(QImage&) {}

bool TMediPlayer::IsPublished() const
{
    return false;
}

// ---- TBTMediaPlayer

void TBTMediaPlayer::Create()
{
    inherited::Create();
    SetInputCount(4);
    SetOutputCount(1);
    ElementClassName = "TMediPlayer";
    ShortName = "MPL";
    HelpContext = 18087;
}

void TBTMediaPlayer::NameInputs()
{
    SetInputNames({"|RUN", "|STP", "|RST", "POS"});
}

void TBTMediaPlayer::NameOutputs()
{
    SetOutputNames({"POS"});
}

AnsiString TBTMediaPlayer::GetDisplayName() const
{
    return Lang3("Medienwiedergabe", "Media player", "Lecteur Media");
}

void TBTMediaPlayer::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == 4, OutputCount == 1);
}

void TBTMediaPlayer::SetFrontElement(IFrontElement* element)
{
    // The old element must not keep a callback into this component once another element takes its
    // place.
    if (m_player)
        m_player->OnReset = nullptr;
    inherited::SetFrontElement(element);
    m_player = dynamic_cast<TMediPlayer*>(element);
}

qint64 TBTMediaPlayer::length() const
{
    return m_player && m_player->Player() ? std::max<qint64>(0, m_player->Player()->Length()) : 0;
}

void TBTMediaPlayer::seekPercent(Extended p)
{
    // Callers must have checked that length() is above 0, which also proves the element and its
    // player exist. A length of 8000 ms and 25 percent seek to 2000 ms.
    m_player->Player()->Seek(qint64(RoundEven(Extended(length()) / 100 * p)));
}

void TBTMediaPlayer::Calculate()
{
    const bool run = ReadInputLogic(kRun), stop = ReadInputLogic(kStop), rewind = ReadInputLogic(kRewind);
    Extended p = ReadInputAnalog(kPos);
    // NaN is caught first because clamp would let it through, and it would then differ from
    // LastPosition at every step and seek each time.
    p = std::isnan(double(p)) ? 0 : std::clamp<Extended>(p, 0, 100);
    const qint64 len = length();
    IMediaBackend* media = len > 0 ? m_player->Player() : nullptr;
    if (media) {
        if (LastRun && !run)
            media->Play();
        if (LastStop && !stop)
            media->Stop();
        // Comes after play and stop, so when all three inputs fall in one step the medium ends up
        // halted at "POS". Storing p keeps the check below from seeking a second time.
        if (LastRewind && !rewind) {
            media->Stop();
            seekPercent(p);
            LastPosition = p;
        }
    }
    // Stored even without a medium, so an edge that came meanwhile is not made up for later.
    LastRun = run;
    LastStop = stop;
    LastRewind = rewind;
    // 1500 ms of 6000 ms gives 25.
    WriteOutputAnalog(0, media ? std::clamp<Extended>(Extended(media->Position()) / len * 100, 0, 100) : 0);
    // LastPosition changes only with a seek, so a "POS" changed while no medium was open is still
    // applied once one is.
    if (media && p != LastPosition) {
        seekPercent(p);
        LastPosition = p;
    }
}

void TBTMediaPlayer::Rewind()
{
    if (length() <= 0)
        return;
    Extended p = ReadInputAnalog(kPos);
    p = std::isnan(double(p)) ? 0 : std::clamp<Extended>(p, 0, 100);
    m_player->Player()->Stop();
    seekPercent(p);
    // Marks "POS" as applied, so the next Calculate does not seek again for the same value.
    LastPosition = p;
}

void TBTMediaPlayer::ResetRun()
{
    if (m_player)
        m_player->OnReset = [this] { Rewind(); };
    // The first step seeks to "POS" whatever it is; the stored levels are turned over as the edges expect.
    LastPosition -= 50;
    LastRun = !LastRun;
    LastStop = !LastStop;
    LastRewind = !LastRewind;
}

AnsiString TBTMediaPlayer::GetMediaFileName() const
{
    return m_player ? QToAnsi(FoundDataFile(m_player->FileName)) : AnsiString();
}

void TBTMediaPlayer::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const TColor colour = Selected ? kClRed : SymbolColor;
    canvas.save();
    canvas.setPen(WinColor(colour));
    canvas.setBrush(WinColor(Selected ? kClRed : kClGray));
    DrawVerticalCaption(canvas, *this, "Media", Selected ? kClRed : kClGray);
    canvas.restore();
}

} // namespace mx
