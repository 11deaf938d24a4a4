/*
 * Samples eight logic inputs into the analyser window and keeps that window's settings. Calculate
 * does the work of a run: it evaluates the trigger, starts a sweep when none is running, and
 * stores one byte per sample until the sweep is full; TimerTick only advances the counter that the
 * time clock compares. While the window exists it holds the settings, and before that the stored
 * record does: loading fills the record and applies it, saving reads the window back through
 * current(). The first binding to a panel element creates the window, which then moves along when
 * the element changes.
 */
#include "instruments/bt_analyser.h"

#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QRadioButton>

#include "core/colors.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/bt_scope.h"
#include "panel/leds.h"
#include "panel/user_text.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBT_Analyser)

namespace {

constexpr TColor kGreen = 0x00FF00;
constexpr int kNameField = 31;

// Stores the low byte first, whatever the machine's byte order. The detour through unsigned keeps
// negative values intact: -1 becomes FF FF, which get16 turns back into -1.
void put16(std::uint8_t* p, std::int16_t v)
{
    p[0] = std::uint8_t(std::uint16_t(v));
    p[1] = std::uint8_t(std::uint16_t(v) >> 8);
}

std::int16_t get16(const std::uint8_t* p)
{
    return std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
}

} // namespace

TAnalyserRecord TAnalyserRecord::Defaults()
{
    TAnalyserRecord d;
    for (int i = 0; i < kAnalyserChannels; ++i)
        d.Names[std::size_t(i)] = "Data " + std::to_string(i);
    d.SysClock = true;
    d.Left = d.Top = 40;
    d.Width = 400;
    d.Height = 310;
    d.Colours.fill(kGreen);
    d.Print.ZoomPosition = 120;
    d.Print.ZoomFactor = 0.5L;
    d.Print.PageCentre = true;
    d.Print.PrinterIndex = -1;
    return d;
}

// Eight name fields of 31 bytes (a length byte and up to 30 characters) fill bytes 0 to 247. Three
// flags, two clock indices, a zero byte at 255 and the position follow, 260 bytes in all.
// DecodeChannelBlock uses the same offsets, so both must change together.
TChannelBlockBytes TAnalyserRecord::EncodeChannelBlock() const
{
    TChannelBlockBytes b{};
    for (int i = 0; i < kAnalyserChannels; ++i) {
        std::uint8_t* field = b.data() + i * kNameField;
        const AnsiString& name = Names[std::size_t(i)];
        // Longer names are cut to 30 bytes; the unused rest of a field stays zero.
        const std::size_t n = std::min<std::size_t>(name.size(), kNameField - 1);
        field[0] = std::uint8_t(n);
        std::memcpy(field + 1, name.data(), n);
    }
    b[248] = SysClock ? 1 : 0;
    b[249] = TimeClock ? 1 : 0;
    b[250] = ExtClock ? 1 : 0;
    put16(&b[251], SysClockIndex);
    put16(&b[253], TimeClockIndex);
    b[255] = 0;
    put16(&b[256], Left);
    put16(&b[258], Top);
    return b;
}

void TAnalyserRecord::DecodeChannelBlock(const TChannelBlockBytes& b)
{
    for (int i = 0; i < kAnalyserChannels; ++i) {
        const std::uint8_t* field = b.data() + i * kNameField;
        // The length byte comes from the file, so it is limited to the field: a stored 200 still
        // reads only 30 characters.
        const std::size_t n = std::min<std::size_t>(field[0], kNameField - 1);
        Names[std::size_t(i)] = AnsiString(reinterpret_cast<const char*>(field + 1), n);
    }
    SysClock = b[248] != 0;
    TimeClock = b[249] != 0;
    ExtClock = b[250] != 0;
    SysClockIndex = get16(&b[251]);
    TimeClockIndex = get16(&b[253]);
    Left = get16(&b[256]);
    Top = get16(&b[258]);
}

TBT_Analyser::~TBT_Analyser()
{
    // The QPointer is null when Qt has already destroyed the window along with a parent; the
    // delete then does nothing.
    delete m_window.data();
}

void TBT_Analyser::Create()
{
    inherited::Create();
    SetInputCount(10);
    SetOutputCount(0);
    ElementClassName = "TFP_Analyser";
    ShortName = "AN";
    HelpContext = 18080;
    WantsTick = true;
    RisingSlope = true;
}

void TBT_Analyser::NameInputs()
{
    SetInputNames({"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "|Trg", "|Ext"});
}

void TBT_Analyser::NameOutputs() {}

AnsiString TBT_Analyser::GetDisplayName() const
{
    return AnalyserName();
}

void TBT_Analyser::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == 10, true);
}

void TBT_Analyser::SetNumber(int number)
{
    inherited::SetNumber(number);
    UpdateFormCaption();
}

void TBT_Analyser::UpdateFormCaption()
{
    if (m_window)
        m_window->setWindowTitle(Lang3Q("8-Kanal-Analyser [", "Logic analyser [", "Analyseur logique [") +
                                 QString::number(Number) + QStringLiteral("]"));
}

void TBT_Analyser::SetFrontElement(IFrontElement* element)
{
    // The old element lets go of the window before the new one receives it, so that two elements
    // never hold it at once. Binding the same element again skips this.
    if (m_element && m_element.data() != element)
        m_element->SetWindow(nullptr);
    inherited::SetFrontElement(element);
    m_element = dynamic_cast<TFP_Analyser*>(element);
    if (!m_element)
        return;
    // Happens once, at the first binding. ApplyFormSettings does nothing without a window, so a
    // record loaded earlier reaches the controls only here.
    if (!m_window) {
        m_window = new TMyAnalyser();
        m_window->hide();
        UpdateFormCaption();
        ApplyFormSettings();
    }
    m_element->SetWindow(m_window);
    m_element->SetHintergrundFarbe(m_element->HintergrundFarbe());
}

void TBT_Analyser::ApplyFormSettings()
{
    if (!m_window)
        return;
    const TAnalyserRecord s = m_recordRead ? m_stored : TAnalyserRecord::Defaults();
    TMyAnalyser& w = *m_window;
    for (int i = 0; i < kAnalyserChannels; ++i) {
        TLabel_D* l = w.Labels[std::size_t(i)];
        ShowAsTyped(*l, AnsiToQ(s.Names[std::size_t(i)]));
        w.Strips[std::size_t(i)]->TraceColour = s.Colours[std::size_t(i)];
        w.Strips[std::size_t(i)]->update();
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, WinColor(s.Colours[std::size_t(i)]));
        l->setPalette(pal);
    }
    if (s.SysClock)
        w.SelectClock(0);
    if (s.TimeClock)
        w.SelectClock(1);
    if (s.ExtClock)
        w.SelectClock(2);
    TOscillograph::SelectItem(w.CB_Systemtakt, s.SysClockIndex);
    TOscillograph::SelectItem(w.CB_TimeBase, s.TimeClockIndex);
    w.FillTriggerList();
    w.SetTriggerIndex(s.TriggerIndex);
    w.SetFloatBounds(QRect(s.Left, s.Top, s.Width, s.Height));
    w.cb_Fill->setChecked(s.Fill);
    w.cb_FillClick();
    w.SetTriggerPositiv(RisingSlope);
    w.LayoutChannels();
    // A record older than version 40 carries no print settings; the window then keeps its own
    // instead of taking the empty ones of the record.
    if (!m_recordRead || m_printRead) {
        w.Print = s.Print;
        w.Print.PrintOrigin = s.Print.StoredPrintOrigin;
    }
}

TAnalyserRecord TBT_Analyser::current() const
{
    // Without a window there is nothing to read back, so a loaded record is written out again as
    // it was.
    if (!m_window)
        return m_recordRead ? m_stored : TAnalyserRecord::Defaults();
    const TMyAnalyser& w = *m_window;
    TAnalyserRecord s;
    for (int i = 0; i < kAnalyserChannels; ++i) {
        s.Names[std::size_t(i)] = QToAnsi(w.Labels[std::size_t(i)]->text());
        s.Colours[std::size_t(i)] = w.Strips[std::size_t(i)]->TraceColour;
    }
    s.SysClock = w.RB_System->isChecked();
    s.TimeClock = w.RB_Time->isChecked();
    s.ExtClock = w.RB_Ext->isChecked();
    s.SysClockIndex = std::int16_t(w.CB_Systemtakt->currentIndex());
    s.TimeClockIndex = std::int16_t(w.CB_TimeBase->currentIndex());
    const QRect b = w.FloatBounds();
    s.Left = std::int16_t(b.left());
    s.Top = std::int16_t(b.top());
    s.TriggerIndex = w.TriggerIndex();
    s.Width = b.width();
    s.Height = b.height();
    s.Fill = w.cb_Fill->isChecked();
    s.Print = w.Print;
    return s;
}

// The order of the writes is the file format: LoadFromStream reads the same fields in the same
// sequence.
void TBT_Analyser::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    const TAnalyserRecord s = current();
    const TChannelBlockBytes block = s.EncodeChannelBlock();
    writer.Write(block.data(), block.size());
    writer.WriteInteger(s.TriggerIndex);
    writer.WriteInteger(s.Width);
    writer.WriteInteger(s.Height);
    writer.WriteBoolean(s.Fill);
    for (TColor c : s.Colours)
        WriteRaw32(writer, std::int32_t(c));
    WriteInstrumentPrint(writer, s.Print);
}

void TBT_Analyser::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Starts from the present record, so print settings that an older file lacks keep their
    // values.
    TAnalyserRecord s = m_stored;
    TChannelBlockBytes block{};
    reader.Read(block.data(), block.size());
    s.DecodeChannelBlock(block);
    // The window's clock lists: none chosen (-1) is what a window without a choice stores.
    StoredChoice(s.SysClockIndex, -1, kAnalyserSysClocks - 1, UnknownChoice::Refuse, "Sys");
    StoredChoice(s.TimeClockIndex, -1, kAnalyserTimeClocks - 1, UnknownChoice::Refuse, "Time");
    if (version >= 3) {
        // A trigger source the list lacks is no source.
        s.TriggerIndex = ReadChoice(reader, 3 + kAnalyserChannels, UnknownChoice::Keep, "Trigger");
        s.Width = reader.ReadInteger();
        s.Height = reader.ReadInteger();
        s.Fill = reader.ReadBoolean();
        for (TColor& c : s.Colours)
            c = TColor(ReadRaw32(reader));
    } else {
        // Files before version 3 end after the channel block, so fixed values stand in for the
        // fields added since.
        s.TriggerIndex = 0;
        s.Fill = false;
        s.Width = 300;
        s.Height = 165;
        s.Colours.fill(kGreen);
    }
    m_printRead = version >= 40;
    if (m_printRead)
        ReadInstrumentPrint(reader, s.Print);
    // Assigned only when everything has been read: an exception on the way leaves the previous
    // m_stored in place.
    m_stored = s;
    m_recordRead = true;
    NameInputs();
    ApplyFormSettings();
}

// ---- run
// ----------------------------------------------------------------------------------------------------

std::uint8_t TBT_Analyser::readData() const
{
    // Input i becomes bit i: D0 and D3 high give 9.
    std::uint8_t d = 0;
    for (int i = 0; i < kAnalyserChannels; ++i)
        if (ReadInputLogic(i))
            d = std::uint8_t(d | (1 << i));
    return d;
}

void TBT_Analyser::Calculate()
{
    if (!m_window)
        return;
    TMyAnalyser& w = *m_window;
    const bool trg = ReadInputLogic(8);
    const bool ext = ReadInputLogic(9);
    const std::uint8_t d = readData();
    // Index 0 is the manual trigger, 1 runs freely, 2 is the trigger input and 3 to 10 are the
    // data inputs, so index 5 looks at bit 2 (D2). With another index `t` stays false and no sweep
    // starts.
    const int s = w.TriggerIndex();
    bool t = false;
    if (s == 0) {
        t = w.ManualTrigger;
    } else if (s == 1) {
        t = true;
    } else if (s >= 2 && s <= 10) {
        const bool level = s == 2 ? trg : ((d >> (s - 3)) & 1) != 0;
        // An edge is a change since the previous Calculate: high now and low before for the
        // positive slope, the reverse for the negative one.
        t = w.TriggerPositiv() ? level && !PreviousTrigger : !level && PreviousTrigger;
    }
    // Clock mode and rates are taken over at the start of a sweep, so a change in the window
    // during a sweep counts from the next one. The block below runs in the same pass and may
    // already store the first sample.
    if (t && !w.Aufnahme()) {
        if (w.RB_System->isChecked())
            ClockMode = 0;
        if (w.RB_Time->isChecked())
            ClockMode = 1;
        if (w.RB_Ext->isChecked())
            ClockMode = 2;
        // A counter left from a longer skip would never meet a shorter one: a new count starts afresh.
        const int skip = w.SysClockSkip();
        if (skip != SkipCount)
            SkipCounter = 0;
        SkipCount = skip;
        TicksPerSample = w.TimeClockTicks();
        w.SetAufnahme(true);
        w.ManualTrigger = false;
        SampleIndex = 0;
    }
    if (w.Aufnahme()) {
        bool sample = false;
        switch (ClockMode) {
        case 0:
            // A skip count of 3 lets three passes go by and samples on the fourth; 0 samples on
            // each pass.
            if (SkipCounter >= SkipCount) {
                sample = true;
                SkipCounter = 0;
            } else {
                ++SkipCounter;
            }
            break;
        case 1:
            // At most one sample per pass, and surplus ticks are dropped: with 5 ticks per sample,
            // 12 waiting ticks give one sample, not two.
            if (TickCounter >= TicksPerSample) {
                sample = true;
                TickCounter = 0;
            }
            break;
        default:
            // The external clock samples on its falling edge.
            sample = PreviousExt && !ext;
            break;
        }
        if (sample) {
            w.StoreSample(SampleIndex, readData());
            // The sample at index 99 completes the sweep. Clearing Aufnahme lets the next trigger
            // start another one.
            if (++SampleIndex >= kAnalyserSamples) {
                w.SetAufnahme(false);
                SampleIndex = 0;
                w.RefreshChannels();
            }
        }
    }
    // The old levels are replaced only after the edge tests above, which would otherwise compare
    // the inputs with themselves.
    PreviousExt = ext;
    if (s == 2)
        PreviousTrigger = trg;
    else if (s >= 3 && s <= 10)
        PreviousTrigger = ((d >> (s - 3)) & 1) != 0;
}

void TBT_Analyser::TimerTick()
{
    // Ticks between sweeps are not counted, so idle time does not add up.
    if (m_window && m_window->Aufnahme())
        ++TickCounter;
}

void TBT_Analyser::ResetRun()
{
    // With the old level taken as low, a trigger input that is already high at the first pass
    // counts as a rising edge.
    PreviousExt = PreviousTrigger = false;
    if (m_window)
        m_window->SetAufnahme(false);
    SampleIndex = SkipCounter = TickCounter = 0;
}

void TBT_Analyser::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, Lang3("Logik-Analyser", "Logic analyser", "Analyseur logique"),
                        SymbolColor);
}

} // namespace mx
