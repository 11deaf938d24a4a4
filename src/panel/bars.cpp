/*
 * Shows a value as a bar or a dot, either as a row of LEDs (TLEDBAR) or as a continuous strip
 * (TLeuchtbalken). SetWert turns the value into a percentage of the range, and applyPercentage
 * turns that into a target: an LED number or a pixel coordinate. The displayed position jumps
 * there when the attack or decay time is zero; otherwise the rise and fall timers bring it closer
 * tick by tick. Painting uses the displayed state and not the target. The properties dialog is
 * shared, with hooks for the LED rows, and each element reads its record in exactly the order it
 * writes it.
 */
#include "panel/bars.h"

#include <cmath>

#include <QPainter>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/leds.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TBarElement)
MX_CLASS_IMPL(TLEDBAR)
MX_CLASS_IMPL(TLeuchtbalken)

namespace {

// The mode and the orientation, as both records store them (raw bytes).
int readModus(TReader& r)
{
    // A stored byte other than 0 or 1 is refused rather than adjusted.
    return StoredChoice(ReadRaw8(r), 0, 1, UnknownChoice::Refuse, TranslateU("Modus"));
}
int readOrientation(TReader& r)
{
    return StoredChoice(ReadRaw8(r), 0, 3, UnknownChoice::Refuse, TranslateU("Orientierung"));
}

// Colours 2, 3, 4, 1 and the three limits, as both records store them.
void writeZones(TWriter& w, const TColor (&colour)[4], const int (&limit)[3])
{
    // The first colour goes last. readZones uses the same order, and changing one of the two alone
    // would mix up the colours of stored elements.
    for (int i : {1, 2, 3, 0})
        WriteRaw32(w, std::int32_t(colour[i]));
    for (int l : limit)
        WriteRaw16(w, l);
}

void readZones(TReader& r, TColor (&colour)[4], int (&limit)[3])
{
    for (int i : {1, 2, 3, 0})
        colour[i] = TColor(ReadRaw32(r));
    for (int& l : limit)
        l = ReadRaw16(r);
}

} // namespace

// ---- shared
// -------------------------------------------------------------------------------------------------

TBarElement::TBarElement()
{
    resize(16, 160);
    BackgroundFromPanel = true;
    // The rise timer is set but not started: a running QTimer with interval 0 would fire on every
    // pass of the event loop. SetLEDAttack starts it once there is a positive time.
    RiseTimer.setInterval(0);
    FallTimer.setInterval(50);
    QObject::connect(&RiseTimer, &QTimer::timeout, this, [this] { RiseTick(); });
    QObject::connect(&FallTimer, &QTimer::timeout, this, [this] { FallTick(); });
    FallTimer.start();
}

void TBarElement::SetWert(Extended v)
{
    m_wert = v;
    const double span = std::fabs(Bis - Von);
    int p = 0;
    // An empty range (only a stream can bring one) shows the bar at its start.
    if (span > 0) {
        // From -10 to 10, a value of 5 gives 15 / 20 * 100 = 75. The ends are tested before the
        // conversion to int, so a value far outside the range cannot overflow it.
        const double q = double((v - Von) / span * 100);
        p = q >= 100 ? 100 : q <= 0 ? 0 : int(RoundEven(q));
    }
    SetLEDProzent(p);
}

void TBarElement::SetLEDProzent(int v)
{
    // Applied even when the percentage is unchanged; the setters for mode and peak hold rely on
    // this to pass their change on.
    m_prozent = std::clamp(v, 0, 100);
    applyPercentage();
}

void TBarElement::SetLEDModus(TModus m)
{
    m_modus = m;
    SetLEDProzent(m_prozent);
}

void TBarElement::SetLEDAttack(int ms)
{
    m_attack = std::max(0, ms);
    RiseTimer.setInterval(m_attack);
    // With a time of 0 the timer rests and applyPercentage makes the jump itself. A negative time
    // counts as 0.
    if (m_attack > 0)
        RiseTimer.start();
    else
        RiseTimer.stop();
}

void TBarElement::SetLEDDecay(int ms)
{
    m_decay = std::max(0, ms);
    FallTimer.setInterval(m_decay);
    // Same rule as for the attack time: 0 stops the timer, and a falling bar then jumps.
    if (m_decay > 0)
        FallTimer.start();
    else
        FallTimer.stop();
}

TColor TBarElement::ZoneColour(double q) const
{
    // The last limit reached decides, whatever the order of the limits. With 50, 70 and 90, a q of
    // 75 gives Colour[2]. A q exactly on a limit already takes the next colour, while
    // TLeuchtbalken::Paint changes colour only above it.
    TColor c = Colour[0];
    if (q >= Limit[0])
        c = Colour[1];
    if (q >= Limit[1])
        c = Colour[2];
    if (q >= Limit[2])
        c = Colour[3];
    return c;
}

int TBarElement::editBar(bool leds)
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = leds ? 18020 : 18025;
    // The range applies as edited only: ends typed with more digits keep them.
    double from = Von, to = Bis;
    // The rows edit these copies, which reach the element only when the dialog ends with kPropOk.
    int orientation = m_orientation, modus = m_modus, attack = m_attack, decay = m_decay;
    int limits[3] = {Limit[0], Limit[1], Limit[2]};
    TColor colours[4] = {Colour[0], Colour[1], Colour[2], Colour[3]};
    int count = 0, gap = 0, shape = 0;
    bool peak = false;
    page.AddRangeRow(TranslateU("Bereich"), EditedFloat(from), EditedFloat(to));
    page.AddComboRow(TranslateU("Orientierung"), orientation,
                     {TranslateU("Auf"), TranslateU("Ab"), TranslateU("Rechts"), TranslateU("Links")}, 120);
    page.AddComboRow(TranslateU("Modus"), modus, {TranslateU("Balken"), TranslateU("Punkt")}, 120);
    page.AddSpinRow(TranslateU("Anstiegszeit"), attack, 0, 10, 64);
    page.AddSpinRow(TranslateU("Abfallzeit"), decay, 0, 10, 64);
    // The rows write into these variables while the dialog runs, so they have to live here and not
    // inside the hook.
    addLedRows(page, count, gap, shape, peak);
    page.AddCaptionRow(TranslateU("Farbe"));
    const AnsiString farbe = TranslateU("Farbe"), grenze = TranslateU("Grenze");
    for (int i = 0; i < 4; ++i) {
        page.AddColorRow(farbe + " " + std::to_string(i + 1), colours[i]);
        if (i < 3)
            page.AddSpinRow(grenze + " " + std::to_string(i + 1) + " [%]", limits[i], 1, 100, 64);
    }
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 255, 190);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        // Limits and colours come before applyLedRows, because a new LED count computes each LED's
        // colour from them.
        for (int i = 0; i < 3; ++i)
            Limit[i] = limits[i];
        for (int i = 0; i < 4; ++i)
            Colour[i] = colours[i];
        SetLEDAttack(attack);
        SetLEDDecay(decay);
        // Set directly, without the setter; the SetWert at the end applies it together with the
        // new range.
        m_modus = TModus(std::clamp(modus, 0, 1));
        if (leds)
            applyLedRows(-1, -1, shape, peak);
        const auto o = TOrientation(std::clamp(orientation, 0, 3));
        const bool wasVertical = Vertical();
        // Has to precede the resize, since the strip's resizeEvent asks for the new direction.
        // Turning the bar swaps its sides, so 16 x 160 becomes 160 x 16 and the bar keeps its
        // length.
        m_orientation = o;
        if (wasVertical != Vertical())
            resize(height(), width());
        if (leds)
            applyLedRows(count, gap, -1, peak);
        // An empty, reversed or tiny range is ignored and the previous one stays.
        if (to > from && to - from > 1e-4) {
            Von = from;
            Bis = to;
        }
    }
    // Computes the percentage again, as the same value may lie elsewhere in the new range.
    SetWert(m_wert);
    update();
    return result;
}

// ---- TLEDBAR
// ------------------------------------------------------------------------------------------------

TLEDBAR::TLEDBAR()
{
    Hint = Lang3("LED-Bar", "LED bar", "Bargraph à leds");
    SetLEDAnzahl(10);
}

void TLEDBAR::SetLEDAnzahl(int n)
{
    // The LED arrays are indexed from 1 to m_count, so they need room for index 50.
    m_count = std::clamp(n, 3, 50);
    // LED 1 is at the full end and LED m_count at the zero end. Of 10 LEDs, number 10 takes the
    // colour of 0 % and number 1 that of 90 %.
    for (int i = 1; i <= m_count; ++i)
        m_colour[i] = ZoneColour(double(m_count - i) * 100 / m_count);
    update();
}

void TLEDBAR::SetLEDPeakHold(bool on)
{
    m_peakHold = on;
    SetLEDProzent(m_prozent);
}

void TLEDBAR::applyPercentage()
{
    const int n = m_count;
    // The level is the lowest LED number that is lit, so a smaller level means a longer bar. With
    // 10 LEDs, 0 % gives 11 (none lit), 35 % gives int(6.5) + 1 = 7 (LEDs 7 to 10) and 100 % gives
    // 1 (all lit).
    const int t = int((100.0 - m_prozent) / 100 * n) + 1;
    // The peak follows a level that rises or repeats and stays put when the level falls. With 10
    // LEDs, going from 80 % to 30 % moves the target from 3 to 8 and leaves the peak at 3.
    if (m_target >= t)
        m_peak = t;
    m_target = t;
    // Without an attack time a rise is shown at once; otherwise RiseTick covers the distance. The
    // next test does the same for falling and the decay time.
    if (m_attack == 0 && m_current > t) {
        showLevel(t);
        m_current = t;
    }
    if (m_decay == 0 && m_current < t) {
        showLevel(t);
        m_current = t;
    }
}

void TLEDBAR::showLevel(int level)
{
    LastInvalidated = QRegion();
    for (int i = m_count; i >= 1; --i) {
        // Balken lights everything from the level down to the zero end, plus the held peak. The
        // other mode lights one LED, or none when the level is m_count + 1.
        const bool on = m_modus == Balken ? (i >= level || (i == m_peak && m_peakHold)) : i == level;
        // Only LEDs that change state are repainted. m_on is what Paint shows, so it has to be
        // updated along with the region.
        if (on != m_on[i]) {
            m_on[i] = on;
            LastInvalidated += LedRect(i);
        }
    }
    if (!LastInvalidated.isEmpty())
        update(LastInvalidated);
}

void TLEDBAR::FallTick()
{
    if (m_current < m_target)
        m_current += std::max(1, (m_target - m_current) / 10);
    // Called even when nothing moves, so a changed mode or peak also reaches the LEDs.
    showLevel(m_current);
}

void TLEDBAR::RiseTick()
{
    // The mirror of FallTick: rising means counting down towards LED 1.
    if (m_target < m_current)
        m_current -= std::max(1, (m_current - m_target) / 10);
    showLevel(m_current);
}

QRect TLEDBAR::LedRect(int i) const
{
    const int f = FrameWidth();
    const int w = width(), h = height();
    const int n = m_count, g = Gap;
    const bool vertical = Vertical();
    const int axis = vertical ? h - 2 * f : w - 2 * f;
    // `s` is an LED's length along the bar and `m` half of what the division leaves over. Without
    // a frame, a height of 160 with 10 LEDs and a gap of 2 gives s = 142 / 10 = 14 and m = (160 -
    // 140 - 18) / 2 = 1.
    const int s = int(double(axis - g * (n - 1)) / n);
    const int m = (axis - s * n - g * (n - 1)) / 2;
    const int k = i - 1;
    int start = 0;
    // LED 1 is the full end, so it starts at the top for LBoben and at the left for LBlinks; the
    // other two count from the opposite side. In the example above LBoben puts LED 1 at 1, LED 2
    // at 17 and LED 10 at 145.
    switch (m_orientation) {
    case LBoben: start = f + m + k * (s + g); break;
    case LBunten: start = f + m + (n - 1 - k) * (s + g); break;
    case LBrechts: start = f + m + (n - 1 - k) * (s + g); break;
    case LBlinks: start = f + m + k * (s + g); break;
    }
    int a0, a1;
    // Shape 0 gets a centred square of side s: 14 in a width of 16 runs from 1 to 15. The other
    // shapes fill the width between the frames.
    if (Shape == 0) {
        const int across = vertical ? w : h;
        a0 = (across - s) / 2;
        a1 = (across + s) / 2;
    } else {
        a0 = f;
        a1 = (vertical ? w : h) - f;
    }
    return vertical ? QRect(a0, start, a1 - a0, s) : QRect(start, a0, s, a1 - a0);
}

void TLEDBAR::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    for (int i = 1; i <= m_count; ++i)
        TPLED::PaintLedShape(p, LedRect(i), Shape, font(), 0, {}, m_on[i] ? m_colour[i] : kLedGrey);
}

void TLEDBAR::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    // The order and width of these fields are the record format, so a change here needs the same
    // change in LoadElementData.
    writeZones(w, Colour, Limit);
    WriteRaw8(w, Shape);
    WriteRaw16(w, m_count);
    WriteRaw8(w, m_modus);
    WriteRaw8(w, m_peakHold ? 1 : 0);
    WriteRaw16(w, m_attack);
    WriteRaw16(w, m_decay);
    WriteRaw8(w, m_orientation);
    WriteRaw16(w, 0); // reserved
    WriteRawDouble(w, Von);
    WriteRawDouble(w, Bis);
    WriteRaw16(w, Gap);
}

void TLEDBAR::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    readZones(r, Colour, Limit);
    int shape = StoredChoice(ReadRaw8(r), 0, 5, UnknownChoice::Refuse, TranslateU("Form"));
    const int count = StoredChoice(ReadRaw16(r), 3, 50, UnknownChoice::Refuse, TranslateU("Anzahl") + " [LEDs]");
    const int modus = readModus(r);
    const bool peak = ReadRaw8(r) != 0;
    const int attack = ReadRaw16(r);
    const int decay = ReadRaw16(r);
    const int orientation = readOrientation(r);
    // Read and discarded to keep the fields after it in position.
    ReadRaw16(r); // reserved
    Von = ReadRawDouble(r);
    Bis = ReadRawDouble(r);
    // Records below version 40 hold no gap. It then follows from the stored shape, before shape 2
    // is turned into 1.
    if (version >= 40) {
        Gap = ReadRaw16(r);
    } else {
        Gap = shape == 0 ? 2 : 0;
        if (shape == 2)
            shape = 1;
    }
    // SetLEDPeakHold goes on to applyPercentage, which may work out LED rectangles, so gap, shape,
    // mode and orientation have to be in place before it.
    Shape = shape;
    m_modus = TModus(modus);
    m_orientation = TOrientation(orientation);
    SetLEDPeakHold(peak);
    SetLEDAttack(attack);
    SetLEDDecay(decay);
    // Gives the LEDs their colours and therefore needs the zones read above.
    SetLEDAnzahl(count);
}

void TLEDBAR::addLedRows(TPropPage& page, int& count, int& gap, int& shape, bool& peak)
{
    peak = m_peakHold;
    count = m_count;
    gap = Gap;
    shape = Shape;
    page.AddCheckRow("Peak hold", peak);
    page.AddCaptionRow("LEDs");
    page.AddSpinRow(TranslateU("Anzahl") + " [LEDs]", count, 3, 50, 64);
    page.AddSpinRow(TranslateU("Abstand"), gap, 0, 50, 64);
    const AnsiString tri = TranslateU("Dreieck") + " ";
    page.AddComboRow(TranslateU("Form"), shape,
                     {TranslateU("Kreis"), TranslateU("Rechteck"), tri + TranslateU("Auf"), tri + TranslateU("Ab"),
                      tri + TranslateU("Links"), tri + TranslateU("Rechts")},
                     120);
}

void TLEDBAR::applyLedRows(int count, int gap, int shape, bool peak)
{
    // A negative shape or count leaves that part alone. editBar uses this to set the shape before
    // the bar is turned and the count and gap after it.
    if (shape >= 0) {
        Shape = std::clamp(shape, 0, 5);
        m_peakHold = peak;
    }
    if (count >= 0) {
        SetLEDAnzahl(count);
        Gap = std::max(0, gap);
    }
}

int TLEDBAR::EditElementProperties()
{
    return editBar(true);
}

// ---- TLeuchtbalken
// ------------------------------------------------------------------------------------------

TLeuchtbalken::TLeuchtbalken()
{
    Hint = Lang3("Leuchtbalken", "Luminous row", "Rampe lumineuse");
    // Target and displayed position start together at the zero end, so the ticks have nothing to
    // move yet.
    m_current = m_target = Coordinate(0);
}

void TLeuchtbalken::SetLEDOrientation(TOrientation o)
{
    if (o == m_orientation)
        return;
    m_orientation = o;
    // The same percentage lies at another coordinate now, so the target is computed again.
    SetWert(m_wert);
}

int TLeuchtbalken::Coordinate(double v) const
{
    const int f = FrameWidth();
    const int a = Vertical() ? height() : width();
    // Coordinates grow downwards and to the right, so bars that fill upwards or to the left count
    // backwards. With a length of 161 and no frame, 25 % is 1 + int(159 * 0.75) = 120 for LBoben
    // and 1 + int(159 * 0.25) = 40 for LBrechts.
    const double frac = (m_orientation == LBoben || m_orientation == LBlinks) ? (100 - v) / 100 : v / 100;
    return f + 1 + int((a - 2 * f - 2) * frac);
}

bool TLeuchtbalken::rising(int c) const
{
    // For LBoben and LBlinks a smaller coordinate means a fuller bar. An equal coordinate is not
    // rising.
    return (m_orientation == LBoben || m_orientation == LBlinks) ? c < m_current : c > m_current;
}

void TLeuchtbalken::applyPercentage()
{
    m_target = Coordinate(m_prozent);
    const bool up = rising(m_target);
    // Equal coordinates count as neither up nor down, so nothing is redrawn for them.
    const bool down = m_target != m_current && !up;
    if ((m_attack == 0 && up) || (m_decay == 0 && down)) {
        m_current = m_target;
        drawTo(m_current);
    }
}

void TLeuchtbalken::FallTick()
{
    if (m_target != m_current && !rising(m_target)) {
        // A tenth of the distance, at least 1: 45 pixels give a step of 4. The step is never
        // longer than the distance, so the bar cannot overshoot.
        const int step = std::max(1, std::abs(m_target - m_current) / 10);
        m_current += m_target > m_current ? step : -step;
    }
    drawTo(m_current);
}

void TLeuchtbalken::RiseTick()
{
    // Here rising() decides, as the sign of the movement depends on the orientation.
    if (rising(m_target)) {
        const int step = std::max(1, std::abs(m_target - m_current) / 10);
        m_current += m_target > m_current ? step : -step;
    }
    drawTo(m_current);
}

void TLeuchtbalken::drawTo(int c)
{
    // The timers come by here on every tick, and a bar at rest must not cause a repaint each time.
    if (c == m_drawn)
        return;
    m_drawn = c;
    update();
}

void TLeuchtbalken::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    // Coordinates depend on the size, so the target has to be computed again.
    SetWert(m_wert);
    if (Vertical()) {
        // The length is brought to a multiple of 4 plus 1 to suit the grid lines, so 160 and 163
        // both become 161. The resize leads back here, but 161 maps to itself and the recursion
        // ends.
        const int h = (height() / 4) * 4 + 1;
        if (h != height())
            resize(width(), h);
    } else {
        const int w = (width() / 4) * 4 + 1;
        if (w != width())
            resize(w, height());
    }
}

void TLeuchtbalken::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const int f = FrameWidth();
    const int w = width(), h = height();
    p.save();
    p.fillRect(QRect(QPoint(f + 1, f + 1), QPoint(w - f - 2, h - f - 2)), WinColor(kLedGrey));
    const bool vertical = Vertical();
    const int across0 = f + 1, across1 = (vertical ? w : h) - f - 2;
    // A band between two axis coordinates across the bar.
    auto band = [&](int c0, int c1, TColor colour) {
        // The ends may come in either order, because the full end has the smaller coordinate in
        // two of the orientations.
        const int lo = std::min(c0, c1), hi = std::max(c0, c1);
        const QRect r = vertical ? QRect(QPoint(across0, lo), QPoint(across1, hi))
                                 : QRect(QPoint(lo, across0), QPoint(hi, across1));
        p.fillRect(r, WinColor(colour));
    };
    const int y = m_current;
    const int zero = Coordinate(0), full = Coordinate(100);
    const int hgt = m_prozent;
    if (m_modus == Balken) {
        const int c1 = Coordinate(Limit[0]), c2 = Coordinate(Limit[1]), c3 = Coordinate(Limit[2]);
        band(full, y, kLedGrey);
        // Starts with the highest zone reached and works back to zero. At 80 % with limits 50, 70
        // and 90, a bar that has arrived shows Colour[0] up to 50, Colour[1] up to 70 and
        // Colour[2] to its end. Neighbouring bands share a coordinate, where the one painted later
        // shows.
        if (Limit[2] < hgt) {
            band(c3, y, Colour[3]);
            band(c2, c3, Colour[2]);
            band(c1, c2, Colour[1]);
            band(zero, c1, Colour[0]);
        } else if (Limit[1] < hgt) {
            band(c2, y, Colour[2]);
            band(c1, c2, Colour[1]);
            band(zero, c1, Colour[0]);
        } else if (Limit[0] < hgt) {
            band(c1, y, Colour[1]);
            band(zero, c1, Colour[0]);
        } else {
            band(zero, y, Colour[0]);
        }
    } else {
        TColor c = Colour[0];
        if (Limit[0] < hgt)
            c = Colour[1];
        if (Limit[1] < hgt)
            c = Colour[2];
        if (Limit[2] < hgt)
            c = Colour[3];
        // The dot is a band four pixels thick around the position, in the colour of its zone.
        band(y - 2, y + 1, c);
    }
    p.setPen(WinColor(kLedSilver));
    const int a = vertical ? h : w;
    // Lines every four pixels cut the strip into segments and are drawn last to lie on top. A
    // length of 161 without a frame gives 40 of them, at 1, 5 and so on up to 157.
    for (int k = 0; k <= (a - 2 * f - 2) / 4; ++k) {
        const int c = f + 1 + 4 * k;
        if (vertical)
            p.drawLine(across0, c, across1, c);
        else
            p.drawLine(c, across0, c, across1);
    }
    p.restore();
    // Tells drawTo what is on the screen, so it asks for a repaint only after the next movement.
    m_drawn = y;
}

void TLeuchtbalken::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    // The size comes before the zones, and LoadElementData expects it there.
    w.WriteInteger(std::int32_t(width()));
    w.WriteInteger(std::int32_t(height()));
    writeZones(w, Colour, Limit);
    WriteRaw8(w, m_modus);
    WriteRaw16(w, m_attack);
    WriteRaw16(w, m_decay);
    WriteRaw8(w, m_orientation);
    WriteRawDouble(w, Von);
    WriteRawDouble(w, Bis);
}

void TLeuchtbalken::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int w = r.ReadInteger();
    const int h = r.ReadInteger();
    readZones(r, Colour, Limit);
    const int modus = readModus(r);
    const int attack = ReadRaw16(r);
    const int decay = ReadRaw16(r);
    const int orientation = readOrientation(r);
    Von = ReadRawDouble(r);
    Bis = ReadRawDouble(r);
    m_modus = TModus(modus);
    m_orientation = TOrientation(orientation);
    // Comes after the orientation, because resizeEvent trims the length along the bar's direction.
    // A stored size that is not positive leaves the present one.
    if (w > 0 && h > 0)
        resize(w, h);
    SetLEDAttack(attack);
    SetLEDDecay(decay);
    // Needed besides the resize: an unchanged size or a hidden widget brings no resize event now,
    // and the percentage must follow the range just read.
    SetWert(m_wert);
}

int TLeuchtbalken::EditElementProperties()
{
    return editBar(false);
}

} // namespace mx
