/*
 * Records up to four analog inputs on the chart of its panel element and can play the samples back
 * to outputs. Edges at the control inputs, found in Calculate, and the element's buttons, through
 * callbacks, lead to the same start and stop methods. Sampling hangs on the element's timer, which
 * calls SampleTick, and not on Calculate. `Recording` is true in both modes and means that the
 * timer is at work; `Playing` tells playback apart. StopRecording ends either mode and, after a
 * real recording with a file prefix, saves the chart.
 */
#include "instruments/bt_graf.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/autosave_name.h"
#include "instruments/chart_text.h"
#include "instruments/yt_recorder.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTGraf)

namespace {

// An empty folder stands for the program's "Data" folder. The setting is shared by all recorders.
QString& autoSaveFolder()
{
    static QString folder;
    return folder;
}

constexpr TColor kClGreen = 0x008000;

} // namespace

// Returns the folder set before, so that a caller can put it back.
QString TBTGraf::SetAutoSaveFolder(const QString& folder)
{
    QString previous = autoSaveFolder();
    autoSaveFolder() = folder;
    return previous;
}

void TBTGraf::Create()
{
    inherited::Create();
    SetInputCount(6);
    SetOutputCount(0);
    ElementClassName = "TFPGraf";
    ShortName = "YT";
    HelpContext = 18065;
    HasPropertyPage = true;
    Period = 0.1;
}

void TBTGraf::NameInputs()
{
    SetInputNames({"|REC", "|STP", "E1", "E2", "E3", "E4", "|PLY"});
}

void TBTGraf::NameOutputs()
{
    SetOutputNames({"REC", "PLY", "O4", "O3", "O2", "O1"});
}

AnsiString TBTGraf::GetDisplayName() const
{
    return Lang3("Y(t)-Schreiber", "Y(t)-plotter", "Plotteur Y(t)");
}

// The play input and the six outputs exist only with playback: 7 inputs and 6 outputs with it, 6
// and 0 without. Calculate and SampleTick test the same flag before they touch those pins.
void TBTGraf::SetAllowPlayback(bool on)
{
    m_allowPlayback = on;
    SetOutputCount(on ? 6 : 0);
    SetInputCount(on ? 7 : 6);
    if (m_graf)
        m_graf->SetPlaybackOffered(on);
}

void TBTGraf::SetFrontElement(IFrontElement* element)
{
    // The callbacks capture `this`, so the old element must forget them before another one is
    // bound; otherwise its buttons and timer would still drive this component.
    if (m_graf) {
        m_graf->OnTimebaseChange = nullptr;
        m_graf->OnRecord = nullptr;
        m_graf->OnPlay = nullptr;
        m_graf->OnStop = nullptr;
        m_graf->Timer.OnTimer = nullptr;
    }
    inherited::SetFrontElement(element);
    m_graf = dynamic_cast<TFPGraf*>(element);
    if (!m_graf)
        return;
    m_graf->OnTimebaseChange = [this](QObject*) { TimebaseChanged(); };
    m_graf->OnRecord = [this](QObject*) { StartRecording(); };
    m_graf->OnPlay = [this](QObject*) { StartPlayback(); };
    m_graf->OnStop = [this](QObject*) { StopRecording(); };
    m_graf->SetPlaybackOffered(m_allowPlayback);
    // The element's period from now on: a run start hands it back to the element.
    TimebaseChanged();
}

// ---- symbol
// -------------------------------------------------------------------------------------------------

void TBTGraf::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int cx = Body.Left + (Body.Right - Body.Left) / 2;
    const int cy = Body.Top + (Body.Bottom - Body.Top) / 2;
    canvas.save();
    QFont font = SymbolFont(50, true);
    font.setBold(true);
    canvas.setFont(font);
    canvas.setPen(WinColor(kClGray));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawText(QRect(cx - 46, cy - 100, 400, 200), Qt::AlignLeft | Qt::AlignTop,
                    QStringLiteral("Y( t )"));
    // Of the strokes drawn here only the axes show the selection; the two curves keep their
    // colours.
    canvas.setPen(QPen(WinColor(Selected ? kClRed : SymbolColor), 3));
    canvas.drawLine(cx - 26, cy + 34, cx - 26, cy - 36);
    canvas.drawLine(cx - 26, cy - 36, cx - 20, cy - 30);
    canvas.drawLine(cx - 26, cy - 36, cx - 32, cy - 30);
    canvas.drawLine(cx - 30, cy + 30, cx + 39, cy + 30);
    canvas.drawLine(cx + 39, cy + 30, cx + 33, cy + 36);
    canvas.drawLine(cx + 39, cy + 30, cx + 33, cy + 24);
    canvas.setPen(QPen(WinColor(kClRed), 3));
    const QPoint red[3] = {{cx - 26, cy + 30}, {cx - 6, cy - 10}, {cx + 29, cy - 10}};
    canvas.drawPolyline(red, 3);
    canvas.setPen(QPen(WinColor(0xFF0000), 3));
    canvas.drawLine(cx - 26, cy + 18, cx + 29, cy + 18);
    canvas.restore();
}

// ---- stream and page
// ----------------------------------------------------------------------------------------

void TBTGraf::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteBoolean(m_allowPlayback);
}

void TBTGraf::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Older files have no playback flag; the member then keeps its value, and the pin check below
    // uses that.
    if (version >= 40)
        m_allowPlayback = reader.ReadBoolean();
    // The step indexes the pins of its mode.
    RequireFittingPins(*this, m_allowPlayback ? 7 : 6, m_allowPlayback ? 6 : 0);
    NameInputs();
    NameOutputs();
}

int TBTGraf::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = 18065;
    // The page edits a copy, so playback and its pins change only when the page is closed with OK.
    bool allow = m_allowPlayback;
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(
        TranslateU("Name"),
        VarRef<AnsiString>([this] { return GetLabel(); }, [this](const AnsiString& s) { SetLabel(s); }), 0,
        120);
    // Playback brings pins of its own: kept as they are while a run holds them.
    const bool structural = !mx::RunActive() && !IsRuntimeMode();
    if (structural)
        page.AddCheckRow(TranslateU("Wiedergabe"), allow);
    const int result = page.ShowModal();
    if (result == kPropOk && structural)
        SetAllowPlayback(allow);
    return result;
}

// ---- run
// ----------------------------------------------------------------------------------------------------

void TBTGraf::TimebaseChanged()
{
    if (m_graf)
        Period = m_graf->Period;
    int every = 0;
    if (Period > 0) {
        // Aims at one chart refresh per 0.1 s: a period of 0.01 s gives 10 samples per refresh. A
        // period of 1 s gives 0.1, which rounds to 0 and is raised to 1 below.
        const Extended r = RoundEven(Extended(0.1L) / Period);
        // Only the low byte survives for very short periods: 0.0001 s gives 1000, of which 232
        // remains.
        every = r >= 0 && r < 256 ? int(r) : int(std::int64_t(r) & 0xFF);
    }
    DisplayEvery = std::uint8_t(every == 0 ? 1 : every);
    // One short of the limit, so the next sample refreshes the chart at once unless resetRun sets
    // the counter to 0 first.
    DisplayCounter = std::int16_t(DisplayEvery - 1);
}

void TBTGraf::Calculate()
{
    if (m_allowPlayback) {
        WriteOutputLogic(1, Playing);
        // `Recording` is also true during playback, so the REC output has to exclude it.
        WriteOutputLogic(0, Recording && !Playing);
    }
    const bool rec = ReadInputLogic(0);
    const bool stp = ReadInputLogic(1);
    // The control inputs act on their falling edge. Stop is tested before record: when both fall
    // in one pass, a running recording is closed and a new one begins.
    if (Recording && !stp && PrevStp)
        StopRecording();
    if (!Recording && !rec && PrevRec)
        StartRecording();
    bool ply = false;
    if (m_allowPlayback) {
        ply = ReadInputLogic(6);
        if (!Recording && !ply && PrevPly)
            StartPlayback();
    }
    // Stored last, because StartRecording clears these flags through ResetRun; the real levels
    // must be put back for the next pass.
    PrevStp = stp;
    PrevRec = rec;
    PrevPly = ply;
}

namespace {

void startTimer(TFPGraf& g, Extended period, std::function<void()> handler)
{
    // Periods above 60 s run on a one-minute timer and SampleTick counts the minutes. Very short
    // ones are raised to 1 ms, since 0.0004 s would round to 0.
    const int ms = period > 60 ? 60000 : std::max(1, int(RoundEven(period * 1000)));
    g.Timer.SetInterval(ms);
    g.Timer.OnTimer = std::move(handler);
    g.Timer.SetEnabled(true);
}

} // namespace

void TBTGraf::StartRecording()
{
    if (Recording)
        StopRecording();
    // Sets the counters to zero, notes which inputs are connected and clears the chart unless it
    // shows an imported file.
    ResetRun();
    if (!m_graf)
        return;
    m_graf->SetStatus(QStringLiteral("REC"), kClRed);
    m_graf->ApplyTimebase();
    MinuteCount = 0;
    startTimer(*m_graf, Period, [this] { SampleTick(); });
    Recording = true;
    Playing = false;
    PlayIndex = m_graf->FirstVisibleIndex();
    m_graf->SetRunState(true);
    m_graf->Chart->SetStartZeit(DateTimeToDays(GetClock().Now()));
}

void TBTGraf::StartPlayback()
{
    if (!m_allowPlayback || Playing || !m_graf)
        return;
    // Ends and, with a prefix, saves the recording first. There is no ResetRun here, as it would
    // clear the very samples to be played.
    if (Recording)
        StopRecording();
    Playing = true;
    m_graf->Playing = true;
    m_graf->SetStatus(QStringLiteral("PLAY"), kClGreen);
    m_graf->ApplyTimebase();
    MinuteCount = 0;
    startTimer(*m_graf, Period, [this] { SampleTick(); });
    // Needed in playback too: SampleTick and StopRecording return at once without it.
    Recording = true;
    PlayIndex = m_graf->FirstVisibleIndex();
    m_graf->SetRunState(true);
}

void TBTGraf::StopRecording()
{
    if (!Recording)
        return;
    // Kept before the flags are cleared: played samples are not saved a second time.
    const bool wasPlaying = Playing;
    // The state goes back to idle before the save, so a failed save cannot leave a recording without timer.
    Recording = false;
    Playing = false;
    if (!m_graf)
        return;
    PlayIndex = m_graf->FirstVisibleIndex();
    m_graf->SetStatus(QStringLiteral("STOP"), kClBlack);
    m_graf->SetRunState(false);
    m_graf->Timer.SetEnabled(false);
    m_graf->Timer.OnTimer = nullptr;
    // An empty prefix means that automatic saving is off.
    if (m_graf->FilePrefix.empty() || wasPlaying)
        return;
    LastSaveError.clear();
    const QString folder =
        autoSaveFolder().isEmpty() ? AppDataFolder(QStringLiteral("Data")) : autoSaveFolder();
    const QString path =
        RecorderAutoSavePath(AnsiToQ(m_graf->FilePrefix), m_graf->OverwriteFile, GetClock().Now(), folder);
    QString error;
    if (path.isEmpty()) {
        error = Lang3Q("Ungültiger Dateiname", "Invalid file name", "Nom de fichier non valable");
    } else if (!QDir().mkpath(folder)) {
        error = Lang3Q("Ordner kann nicht angelegt werden: ", "Cannot create the folder: ",
                       "Impossible de créer le dossier : ") +
                folder;
    } else {
        // A non-empty `error` marks failure from here on, so a success drops leftover text and a
        // failure without text takes the path instead.
        if (m_graf->SaveGraphFile(path, &error))
            error.clear();
        else if (error.isEmpty())
            error = path;
    }
    if (!error.isEmpty()) {
        LastSaveError = error;
        m_graf->SetStatus(Lang3Q("Nicht gespeichert: ", "Not saved: ", "Non sauvé : ") + error, kClRed);
        // An input/output error: told (and logged) without holding the run, once per run for this recorder.
        ShowRunMessage({.text = FileMessageText(m_graf->MessageName(), error, QString()),
                        .flags = MB_ICONERROR,
                        .cause = MessageCause(this, "recording")});
    }
}

void TBTGraf::SampleTick()
{
    if (!Recording || !m_graf)
        return;
    // The timer fires once a minute for these periods. With 120 s the first tick only raises
    // MinuteCount to 1; at the second, 120 is no longer above 2 * 60 and the sample is taken.
    if (Period > 60 && Period > Extended(MinuteCount + 1) * 60) {
        ++MinuteCount;
        return;
    }
    if (!Playing) {
        bool sampled = false;
        // Time follows from the sample number, not from the clock: the first sample lies at 0, and
        // with a period of 0.1 s the fourth at 0.3.
        const double t = double(Period * Extended(SampleCount));
        for (int i = 0; i < 4; ++i) {
            if (!ChannelActive[i])
                continue;
            // Inputs 0 and 1 are REC and STP, so channel i reads pin i + 2. The outputs run
            // backwards: channel 0 passes E1 on to pin 5, which is O1.
            const Extended v = ReadInputAnalog(i + 2);
            if (m_allowPlayback)
                WriteOutputAnalog(5 - i, v);
            m_graf->AddSample(i, t, double(v));
            MinuteCount = 0;
            sampled = true;
            if (!Recording) // the sample filled the buffer: the recording was stopped and saved
                return;
        }
        ++SampleCount;
        ++DisplayCounter;
        if (DisplayCounter >= DisplayEvery) {
            if (sampled)
                m_graf->ShowNewSamples(DisplayEvery);
            DisplayCounter = 0;
        }
        return;
    }
    bool found = false;
    for (int i = 0; i < 4; ++i) {
        if (PlayIndex < 0)
            PlayIndex = 0;
        const TChannel& ch = m_graf->Channel(i);
        // Channels may differ in length; one that has run out is no longer written, while the
        // others go on.
        if (ch.Count() > std::size_t(PlayIndex)) {
            const TSample& s = ch[std::size_t(PlayIndex)];
            WriteOutputAnalog(5 - i, s.y);
            // The play cursor follows the first channel alone, at the time stored with its sample.
            if (i == 0) {
                TRaster* raster = m_graf->Chart->Raster;
                m_graf->Chart->PlayCursor->setGeometry(raster->XToPixel(s.t), 0, 1, raster->height());
            }
            found = true;
        }
        MinuteCount = 0;
    }
    // Playback ends when no channel has a sample left at this index or the index has passed the
    // visible range.
    if (!found || m_graf->LastVisibleIndex() < PlayIndex) {
        if (m_graf->OnStop)
            m_graf->OnStop(nullptr);
        else
            StopRecording();
    }
    // Also runs after a stop just above; both start methods set PlayIndex anew, so the extra step
    // has no effect.
    ++PlayIndex;
    ++SampleCount;
}

void TBTGraf::StopRun()
{
    StopRecording();
    // A recording that could not be saved stays on the chart until the next start: the user saves it by hand.
    resetRun(LastSaveError.isEmpty());
}

void TBTGraf::ResetRun()
{
    // Stopping comes first, so that a running recording is saved before its samples are cleared.
    StopRecording();
    resetRun(true);
}

void TBTGraf::resetRun(bool clearSamples)
{
    // An imported curve is kept, whatever the caller asks for.
    if (clearSamples && m_graf && !m_graf->ImportLoaded) {
        m_graf->Period = Period;
        m_graf->ClearSamples();
    }
    SampleCount = 0;
    MinuteCount = 0;
    DisplayCounter = 0;
    // Connections are looked up only here: a wire attached later joins in after the next reset.
    for (int i = 0; i < 4; ++i)
        ChannelActive[i] = i + 2 < InputCount && Inputs[std::size_t(i + 2)]->Connected;
    // With the old levels low, an input must first be seen high before its fall counts, so one
    // that rests low starts nothing.
    PrevRec = PrevPly = PrevStp = false;
}

void TBTGraf::PrepareRun()
{
    if (!m_graf)
        return;
    // Set again only when the file exists and loads; after a failed import the chart is cleared
    // like any other.
    m_graf->ImportLoaded = false;
    if (!m_graf->ImportFile.empty()) {
        const QString file = m_graf->ImportPath();
        if (QFileInfo::exists(file) && m_graf->LoadGraphFile(file))
            m_graf->ImportLoaded = true;
    }
    m_graf->SetPlaybackOffered(m_allowPlayback);
    // The element's period from now on: a run start hands it back to the element.
    TimebaseChanged();
}

} // namespace mx
