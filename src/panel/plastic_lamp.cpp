/*
 * Shows a voltage as the colour of a child LED that fills the element inside its frame. A voltage
 * passes through SetIstSpannung, which limits it, drops it if it equals LetzteSpannung and
 * otherwise lets LampColour derive the shown colour from Grundfarbe. Grundfarbe stays as it is, so
 * applying the nominal voltage brings the base colour back. Loading and the property dialog hold
 * off the alignment through the LED's AlignToClient flag while they change its settings.
 */
#include "panel/plastic_lamp.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/frame_widths.h"
#include "panel/lamp3d.h"
#include "panel/leds.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TPLampe)

TPLampe::TPLampe()
{
    Lampe = new TIAgaloLED(this);
    Lampe->SetLedPlasticDepth(1);
    Lampe->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumSize(16, 16);
    resize(32, 32);
    Hint = Lang3("Plastiklampe", "Plastic lamp", "Lampe plastique");
    Grundfarbe = Lampe->LedPlasticColor();
    alignLamp();
}

TPLampe::~TPLampe() = default;

// Does nothing while AlignToClient is false. An element too small for its frame gives the LED an
// empty rectangle at the frame's inner corner instead of one of negative size.
void TPLampe::alignLamp()
{
    if (!Lampe->AlignToClient)
        return;
    const int fw = FrameWidth();
    const QRect inner = rect().adjusted(fw, fw, -fw, -fw);
    Lampe->AlignTo(inner.isValid() ? inner : QRect(fw, fw, 0, 0));
}

void TPLampe::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    alignLamp();
}

void TPLampe::SetEingeschaltet(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    Lampe->SetLedOn(on);
    Lampe->update();
}

// The nominal voltage is applied as the actual one too: at a ratio of 1 LampColour returns the
// base colour, provided u is above 0 and differs from LetzteSpannung.
void TPLampe::SetNennSpannung(Extended u)
{
    m_nenn = u;
    SetIstSpannung(u);
    Lampe->update();
}

TColor TPLampe::LampColour(TColor base, Extended u, Extended nominal)
{
    int ch[3] = {int(base & 0xFF), int((base >> 8) & 0xFF), int((base >> 16) & 0xFF)};
    if (!(nominal > 0) || u <= nominal) {
        // Without a usable nominal voltage the ratio is 1 for any lit lamp (no 0 / 0).
        double k = nominal > 0 ? double(u / nominal) : (u > 0 ? 1.0 : 0.0);
        // Below half the nominal voltage the lamp is held at 30 %. For a base channel of 255 and 5
        // V nominal, 3 V gives 0.6 and so 153, while 2 V gives 0.4, replaced by 0.3, and so 76.
        if (k < 0.5)
            k = 0.3;
        for (int& c : ch)
            c = std::max<int>(0, int(RoundEven(c * k)));
    } else {
        // m is the room above the brightest channel, which therefore reaches 255 just at twice the
        // nominal voltage. Base channels 128, 0, 0 at 10 V with 5 V nominal have m = 127 and
        // become 255, 127, 127. A base with a channel at 255 is not brightened.
        const int m = 255 - std::max({ch[0], ch[1], ch[2]});
        const double a = double(m * (u - nominal) / nominal);
        for (int& c : ch)
            c = std::min<int>(255, int(RoundEven(c + a)));
    }
    return TColor(ch[0] + 256 * ch[1] + 65536 * ch[2]);
}

void TPLampe::SetIstSpannung(Extended value)
{
    Extended u = std::fabs(value);
    if (m_nenn > 0 && u > 2 * m_nenn)
        u = 2 * m_nenn;
    // NaN slips past the limit above, as comparisons with it are false, and becomes 0 here; so
    // does infinity when no nominal voltage above 0 has limited it.
    if (!(u >= 0) || !std::isfinite(double(u)))
        u = std::isinf(double(u)) && m_nenn > 0 ? 2 * m_nenn : 0;
    // An equal voltage ends here without recolouring, so a changed Grundfarbe does not show until
    // a different voltage arrives.
    if (u == LetzteSpannung)
        return;
    LetzteSpannung = u;
    m_ist = u;
    m_on = true;
    Lampe->SetLedOn(true);
    Lampe->SetLedPlasticColor(LampColour(Grundfarbe, u, m_nenn));
    Lampe->update();
}

void TPLampe::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    Lampe->update();
}

// LoadElementData reads these fields in the same order and widths, so both must change together.
void TPLampe::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    w.WriteInteger(std::int32_t(width()));
    w.WriteInteger(std::int32_t(height()));
    WriteRaw32(w, Grundfarbe);
    WriteRaw8(w, Lampe->LedClass());
    w.WriteInteger(std::int32_t(Lampe->Angle()));
    w.WriteInteger(std::int32_t(Lampe->OuterBorderDepth()));
    WriteRaw8(w, Lampe->OuterBorderStyle());
    w.WriteFloat(m_nenn);
}

void TPLampe::LoadElementData(TReader& r, int version)
{
    Lampe->AlignToClient = false;
    TFP_Element::LoadElementData(r, version);
    const int w = r.ReadInteger();
    const int h = r.ReadInteger();
    resize(std::clamp(w, 0, 32767), std::clamp(h, 0, 32767));
    Grundfarbe = ReadRaw32(r);
    Lampe->SetLedClass(TIALedClass(
        StoredChoice(ReadRaw8(r), ialcRect, ialcTrapezium, UnknownChoice::Refuse, TranslateU("Form"))));
    Lampe->SetAngle(r.ReadInteger());
    Lampe->SetOuterBorderDepth(ReadStoredWidth(r, TranslateU("Breite")));
    Lampe->SetOuterBorderStyle(TIABorderLedStyle(
        StoredChoice(ReadRaw8(r), iablsUp, iablsNone, UnknownChoice::Refuse, TranslateU("Stil"))));
    Lampe->AlignToClient = true;
    alignLamp();
    if (version > 2)
        SetNennSpannung(r.ReadFloat());
    update();
}

int TPLampe::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18015;
    Extended voltage = m_nenn;
    TColor colour = Grundfarbe;
    int form = Lampe->LedClass();
    // Angles are in tenths of a degree, 900 to a quarter turn; -900 gives -1, which becomes 3, the
    // 270° entry.
    int turns = Lampe->Angle() / 900;
    if (turns < 0)
        turns += 4;
    const int shownTurns = turns;
    int style = Lampe->OuterBorderStyle();
    int depth = Lampe->OuterBorderDepth();
    AnsiString hint = Hint;
    page.AddEditRow(TranslateU("Spannung") + " [V]", EditedFloat(voltage), 0, 64);
    page.AddColorRow(TranslateU("Farbe"), colour);
    page.AddComboRow(TranslateU("Form"), form,
                     {TranslateU("Rechteck"), TranslateU("Kreis"), TranslateU("Raute"),
                      TranslateU("Halbkreis"), TranslateU("Dreieck"), TranslateU("Trapez")},
                     120);
    page.AddComboRow(TranslateU("Drehung"), turns, {"0\xB0", "90\xB0", "180\xB0", "270\xB0"}, 64);
    page.AddCaptionRow(TranslateU("Rand"));
    page.AddComboRow(TranslateU("Stil"), style,
                     {TranslateU("Erhöhung"), TranslateU("Vertiefung"), TranslateU("Kein")}, 120);
    page.AddSpinRow(TranslateU("Breite"), depth, 0, 6, 64);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), hint, 0, 190);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        Grundfarbe = colour;
        Hint = hint;
    }
    // Whatever the result, the lamp returns to its base colour (another voltage first forces the recolouring);
    // the voltage itself changes only when it was edited and taken with OK.
    SetNennSpannung(voltage + 1);
    SetNennSpannung(voltage);
    if (result == kPropOk) {
        Lampe->AlignToClient = false;
        Lampe->SetLedClass(TIALedClass(std::clamp(form, 0, 5)));
        // An angle read from a file that is no quarter turn of the list stays unless another is chosen.
        if (turns != shownTurns)
            Lampe->SetAngle(turns * 900);
        Lampe->SetOuterBorderStyle(TIABorderLedStyle(std::clamp(style, 0, 2)));
        Lampe->SetOuterBorderDepth(depth);
        Lampe->AlignToClient = true;
        alignLamp();
    }
    update();
    return result;
}

} // namespace mx
