/*
 * Samples two analog pins into an oscilloscope window and stores that window's settings with the
 * component. Settings travel from the stream to m_stored and through ApplyFormSettings into the
 * window; saving takes them back from the window through current(). Either the record or the
 * window may come first, so both LoadFromStream and createWindow apply the settings. During a run,
 * Calculate alternates between waiting for a trigger and filling a sweep, with the window's
 * Aufnahme flag telling which of the two is active.
 */
#include "instruments/bt_scope.h"

#include <QComboBox>
#include <QPainter>

#include "core/stream.h"
#include "core/translation.h"
#include "platform/catch_up_timer.h"
#include "platform/clock.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBT_Scope)

void WriteInstrumentPrint(TWriter& w, const TInstrumentPrint& ps)
{
    // The sequence is the file format: ReadInstrumentPrint has to take the same fields in the same
    // order and types.
    w.WriteInteger(std::int32_t(ps.StoredPrintOrigin.x()));
    w.WriteInteger(std::int32_t(ps.StoredPrintOrigin.y()));
    w.WriteInteger(std::int32_t(ps.StoredPreviewOffset.x()));
    w.WriteInteger(std::int32_t(ps.StoredPreviewOffset.y()));
    w.WriteInteger(std::int32_t(ps.ZoomPosition));
    w.WriteFloat(ps.ZoomFactor);
    w.WriteString(ps.Headline);
    w.WriteBoolean(ps.BlackWhite);
    w.WriteBoolean(ps.PageCentre);
    w.WriteBoolean(ps.Background);
    w.WriteInteger(std::int32_t(ps.PrinterIndex));
    w.WriteInteger(std::int32_t(ps.Orientation));
    WriteStringList(w, ps.CommentLines);
}

void ReadInstrumentPrint(TReader& r, TInstrumentPrint& ps)
{
    // Separate variables fix the order x, then y; as two arguments of QPoint the reads could run
    // in either order.
    const int ox = r.ReadInteger(), oy = r.ReadInteger();
    ps.StoredPrintOrigin = QPoint(ox, oy);
    const int px = r.ReadInteger(), py = r.ReadInteger();
    ps.StoredPreviewOffset = QPoint(px, py);
    ps.ZoomPosition = r.ReadInteger();
    ps.ZoomFactor = r.ReadFloat();
    ps.Headline = r.ReadString();
    ps.BlackWhite = r.ReadBoolean();
    ps.PageCentre = r.ReadBoolean();
    ps.Background = r.ReadBoolean();
    ps.PrinterIndex = r.ReadInteger();
    ps.Orientation = r.ReadInteger();
    ReadStringList(r, ps.CommentLines);
}

TScopeRecord TScopeRecord::Defaults()
{
    TScopeRecord d;
    d.Left = 10;
    d.Top = 10;
    d.Width = 100;
    d.Height = 100;
    d.TimeBase = 5;
    // Index 5 has no case of its own in Calculate, so a newly placed scope sweeps freely without
    // waiting for a trigger.
    d.TriggerIndex = 5;
    d.TriggerPositiv = true;
    d.TriggerLevel = 0.0001L;
    d.RangeA = d.RangeB = 21;
    d.FarbStil = 0;
    d.Print.ZoomPosition = 120;
    d.Print.ZoomFactor = 0.5L;
    d.Print.PageCentre = true;
    d.Print.PrinterIndex = -1;
    return d;
}

TBT_Scope::~TBT_Scope()
{
    // The guarded pointer is null when Qt has already destroyed the window with its parent, and
    // deleting null does nothing.
    delete m_window.data();
}

void TBT_Scope::Create()
{
    inherited::Create();
    SetInputCount(3);
    SetOutputCount(0);
    ElementClassName = "TFP_Scope";
    ShortName = "SCP";
    HelpContext = 18075;
    // Not applied to the window while m_recordRead is false; LoadFromStream starts from these
    // values, so they remain for fields an old record lacks.
    m_stored = TScopeRecord();
    m_stored.TriggerPositiv = true;
    m_stored.TriggerLevel = 0.0001L;
    m_stored.Print.ZoomFactor = 0;
}

void TBT_Scope::NameInputs()
{
    SetInputNames({"A", "B", "Trg"});
}

void TBT_Scope::NameOutputs() {}

AnsiString TBT_Scope::GetDisplayName() const
{
    return Lang3("2-Kanal-Scope", "2-Channel-Scope", "Oscilloscope\r2 canaux");
}

void TBT_Scope::SetNumber(int number)
{
    inherited::SetNumber(number);
    UpdateFormCaption();
}

void TBT_Scope::UpdateFormCaption()
{
    if (m_window)
        m_window->setWindowTitle(Lang3Q("2-Kanal-Scope [", "2-Channel-Scope [", "Oscilloscope 2 canaux [") +
                                 QString::number(Number) + QStringLiteral("]"));
}

void TBT_Scope::createWindow()
{
    if (m_window)
        return;
    m_window = new TOscillograph();
    m_window->hide();
    UpdateFormCaption();
    ApplyFormSettings();
}

void TBT_Scope::SetFrontElement(IFrontElement* element)
{
    // Released before rebinding, so that the former element does not hold on to a window that is
    // about to go to another.
    if (m_element && m_element.data() != element)
        m_element->SetWindow(nullptr);
    inherited::SetFrontElement(element);
    m_element = dynamic_cast<TFP_Scope*>(element);
    if (!m_element)
        return;
    createWindow();
    m_element->SetWindow(m_window);
}

void TBT_Scope::ApplyFormSettings()
{
    if (!m_window)
        return;
    // A component never read from a record starts as a placed one does: with the default record.
    const TScopeRecord s = m_recordRead ? m_stored : TScopeRecord::Defaults();
    TOscillograph& w = *m_window;
    w.SetFloatBounds(QRect(s.Left, s.Top, s.Width, s.Height));
    TOscillograph::SelectItem(w.CB_TimeBase, s.TimeBase);
    w.SetTriggerIndex(s.TriggerIndex);
    w.SetTriggerPositiv(s.TriggerPositiv);
    w.TriggerLevel = s.TriggerLevel;
    TOscillograph::SelectItem(w.RangeACombo, s.RangeA);
    TOscillograph::SelectItem(w.RangeBCombo, s.RangeB);
    w.SetFarbStil(TFarbStil(s.FarbStil));
    // The volts are derived from the combo's current index, so both combos have to be set before
    // this.
    w.SetRangeA(double(TOscillograph::RangeVoltsPerDiv(w.RangeACombo->currentIndex())));
    w.SetRangeB(double(TOscillograph::RangeVoltsPerDiv(w.RangeBCombo->currentIndex())));
    // A loaded record older than version 40 has no print settings; the window then keeps its own.
    if (!m_recordRead || m_printRead) {
        w.Print = s.Print;
        w.Print.PrintOrigin = s.Print.StoredPrintOrigin;
    }
}

TScopeRecord TBT_Scope::current() const
{
    if (!m_window)
        return m_recordRead ? m_stored : TScopeRecord::Defaults();
    // The live controls count, because m_stored is not updated when the user changes a setting in
    // the window.
    const TOscillograph& w = *m_window;
    TScopeRecord s;
    const QRect b = w.FloatBounds();
    s.Left = b.left();
    s.Top = b.top();
    s.Width = b.width();
    s.Height = b.height();
    s.TimeBase = w.CB_TimeBase->currentIndex();
    s.TriggerIndex = w.TriggerIndex();
    s.TriggerPositiv = w.TriggerPositiv();
    s.TriggerLevel = w.TriggerLevel;
    s.RangeA = w.RangeACombo->currentIndex();
    s.RangeB = w.RangeBCombo->currentIndex();
    s.FarbStil = int(w.FarbStil());
    s.Print = w.Print;
    return s;
}

void TBT_Scope::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    const TScopeRecord s = current();
    for (std::int32_t v : {s.Left, s.Top, s.Width, s.Height, s.TimeBase, s.TriggerIndex})
        writer.WriteInteger(v);
    writer.WriteBoolean(s.TriggerPositiv);
    writer.WriteFloat(s.TriggerLevel);
    writer.WriteInteger(s.RangeA);
    writer.WriteInteger(s.RangeB);
    writer.WriteInteger(s.FarbStil);
    WriteInstrumentPrint(writer, s.Print);
}

void TBT_Scope::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    TScopeRecord s = m_stored;
    s.Left = reader.ReadInteger();
    s.Top = reader.ReadInteger();
    s.Width = reader.ReadInteger();
    s.Height = reader.ReadInteger();
    // The window's lists: none chosen (-1) is what a window without a choice stores; a trigger source the
    // list lacks is no source, as a new scope's.
    s.TimeBase = ReadChoice(reader, -1, kScopeTimeBases - 1, UnknownChoice::Refuse, "Time/Div");
    s.TriggerIndex = ReadChoice(reader, 5, UnknownChoice::Keep, "Trigger");
    s.TriggerPositiv = reader.ReadBoolean();
    s.TriggerLevel = reader.ReadFloat();
    s.RangeA = ReadChoice(reader, -1, kScopeRanges - 1, UnknownChoice::Refuse, "V/Div A");
    s.RangeB = ReadChoice(reader, -1, kScopeRanges - 1, UnknownChoice::Refuse, "V/Div B");
    s.FarbStil = ReadChoice(reader, fsBlue, fsYellow, UnknownChoice::Refuse, TranslateU("Anzeige"));
    // Records before version 40 have no print block; trying to read one would consume the data
    // that follows.
    m_printRead = version >= 40;
    if (m_printRead)
        ReadInstrumentPrint(reader, s.Print);
    // The record is replaced only here, after every field has been read into the copy.
    m_stored = s;
    m_recordRead = true;
    NameInputs();
    ApplyFormSettings();
}

void TBT_Scope::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == 3, true);
}

// ---- run
// ----------------------------------------------------------------------------------------------------

void TBT_Scope::Calculate()
{
    if (!m_window)
        return;
    TOscillograph& w = *m_window;
    const Extended a = ReadInputAnalog(0);
    const Extended b = ReadInputAnalog(1);
    bool t = true;
    // The trigger is examined only between sweeps, so it cannot restart a running one.
    if (!w.Aufnahme()) {
        // An index of -1 would mask to 127 and reach the default case, which sweeps freely like
        // source 0.
        const int source = w.TriggerIndex() & 0x7F;
        switch (source) {
        case 0:
            t = true;
            break;
        case 1:
            t = w.ManualTrigger;
            break;
        case 2:
        case 3:
        case 4: {
            const Extended v = source == 2 ? a : source == 3 ? b : ReadInputAnalog(2);
            const Extended level = w.TriggerLevel;
            // A crossing is needed, not just a level: with level 1, going from 0.5 to 1.2 fires a
            // positive trigger, while staying at 1.2 does not, as the previous value is no longer
            // below the level.
            if (w.TriggerPositiv())
                t = v >= level && PreviousTrigger < level;
            else
                t = v <= level && PreviousTrigger >= level;
            // Not updated during a sweep, so it still holds the value that fired; a positive
            // trigger then has to see the signal below the level again.
            PreviousTrigger = v;
            break;
        }
        default:
            t = true;
            break;
        }
        if (t) {
            // Time base and shown channels are taken once per sweep, so a change in the middle
            // counts from the next one. The manual request is used up whichever source fired.
            SweepMsPerDiv = w.TimeBaseMsPerDiv();
            w.SetAufnahme(true);
            w.ManualTrigger = false;
            SampleIndex = 0;
            w.ChannelShown[0] = Inputs[0]->Connected;
            w.ChannelShown[1] = Inputs[1]->Connected;
        }
    }
    Clock& clock = GetClock();
    const std::int64_t now = clock.PerformanceCounter();
    if (!w.Aufnahme()) {
        // While waiting, the reference time follows the clock, so the first sample's period starts
        // at the last idle step and not in the previous sweep.
        LastSampleTime = now;
        return;
    }
    const std::int64_t freq = std::max<std::int64_t>(1, PerfFrequency());
    // A tenth of a division in counter ticks: 10000 combines ten samples per division with 1000 ms
    // per second. At 20 ms per division and 10,000,000 ticks per second this gives 20,000 ticks,
    // or 2 ms.
    if (!PeriodPassed(LastSampleTime, std::int64_t(RoundEven(Extended(SweepMsPerDiv) / 10000 * Extended(freq))), now,
                      std::int64_t(kCatchUpLimitMs) * freq / 1000))
        return;
    // Sweeps slower than 20 ms per division are drawn sample by sample; at 20 and below the
    // display is repainted once, at the end.
    const bool draw = SweepMsPerDiv > 20;
    if (w.ChannelShown[0])
        w.PutSample(SampleIndex, 0, double(a), draw);
    if (w.ChannelShown[1])
        w.PutSample(SampleIndex, 1, double(b), draw);
    // A sweep fills indices 0 to kScopeSamples - 2 and then goes back to waiting; the next step
    // may trigger again.
    if (++SampleIndex >= kScopeSamples - 1) {
        w.SetAufnahme(false);
        SampleIndex = 0;
        if (!draw)
            w.RepaintDisplay();
    }
}

void TBT_Scope::ResetRun()
{
    SampleIndex = 0;
    LastSampleTime = GetClock().PerformanceCounter();
    if (!m_window)
        return;
    // Ends a running sweep, so the next Calculate looks for a trigger first; the loop then
    // overwrites both channels with zeros.
    m_window->SetAufnahme(false);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < kScopeSamples; ++j)
            m_window->PutSample(j, c, 0, false);
}

// ---- symbol
// -------------------------------------------------------------------------------------------------

void TBT_Scope::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int cx = Body.Left + (Body.Right - Body.Left) / 2;
    const int cy = Body.Top + (Body.Bottom - Body.Top) / 2;
    canvas.save();
    canvas.setBrush(QColor(128, 128, 128));
    canvas.setPen(QPen(Qt::black, 0));
    canvas.drawRect(QRect(QPoint(cx - 38, cy - 52), QPoint(cx + 37, cy + 23)));
    canvas.setPen(QPen(Qt::white, 1));
    canvas.drawLine(cx - 36, cy - 14, cx + 35, cy - 14);
    canvas.restore();
}

void TBT_Scope::RefreshSymbol(QPainter& canvas)
{
    if (m_window) {
        const int cx = Body.Left + (Body.Right - Body.Left) / 2;
        const int cy = Body.Top + (Body.Bottom - Body.Top) / 2;
        // Corners are inclusive: a 72 by 72 area inside the grey screen that PaintSymbol draws.
        m_window->PaintDisplay(canvas, QRect(QPoint(cx - 36, cy - 50), QPoint(cx + 35, cy + 21)), false);
    }
    inherited::RefreshSymbol(canvas);
}

} // namespace mx
