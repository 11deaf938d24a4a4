#pragma once
// The analog meter: one number shown as the pointer of a moving-coil instrument. The movement paints the dial
// (scale, ticks, texts) once into a cached image and draws the pointer over it, so a value change repaints
// only the pointer's area; a 50 ms timer moves the pointer toward its target with simulated inertia.

#include <cstdint>
#include <vector>

#include <QFont>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "panel/fp_element.h"

namespace mx {

enum TFarbStil : int { schwarz = 0, weiss = 1, gelb = 2 };

class TMeter;

// The paint box that fills the meter's client area.
class TMesswerk : public QWidget {
public:
    explicit TMesswerk(TMeter& meter);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TMeter& m_meter;
};

class TMeter : public TFP_Element {
    MX_CLASS(TMeter, TFP_Element)
public:
    TMeter();
    ~TMeter() override;

    static constexpr double kStart = 5 * 3.14159265358979323846 / 4; // the MLinks end
    static constexpr double kEnd = 3 * 3.14159265358979323846 / 4;   // the MRechts end

    double MWert() const { return m_wert; }
    void SetMWert(double v);
    double MLinks() const { return m_links; }
    void SetMLinks(double v);
    double MRechts() const { return m_rechts; }
    void SetMRechts(double v);
    const AnsiString& MEinheit() const { return m_unit; }
    void SetMEinheit(const AnsiString& unit);
    int MSkalenteile() const { return m_divisions; }
    void SetMSkalenteile(int n);
    int MGrossStart() const { return m_firstLong; }
    void SetMGrossStart(int n);
    int MGrossSchritt() const { return m_longStep; }
    void SetMGrossSchritt(int n);
    int MTraegheit() const { return m_inertia; }
    void SetMTraegheit(int n);
    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& caption);
    TFarbStil FarbStil() const { return m_style; }
    void SetFarbStil(TFarbStil style);

    int Characteristic = 0; // 0 linear, 1 logarithmic rising, 2 logarithmic falling
    int DialType = 0;       // 0..7
    int ScaleKind = 0;      // 0 linear, 1 log rising, 2 log falling, 3 none
    TColor ScaleColour = 0x000000;
    TColor PointerColour = 0x0000FF;
    TColor MirrorColour = 0xF0F0F0;
    TColor DialBackground = 0xFFFFFF;

    double TargetAngle() const { return m_target; }
    double CurrentAngle() const { return m_current; }
    // The movement's geometry for its current size and dial type.
    QSize MovementSize() const;
    QPoint Pivot() const;
    QPoint ScalePoint(double r, double phi) const;
    QPoint Tip(double phi) const;
    // The main pointer line and the one beside it, for a tip.
    QLine PointerLine(QPoint tip) const;
    QLine SecondLine(QPoint tip) const;
    // Tick angles of the scale and which ticks are long.
    std::vector<double> TickAngles() const;
    std::vector<bool> LongTicks() const;
    struct TextItem {
        AnsiString text;
        int fontHeight = 0; // Windows font height
        QPoint topLeft;
    };
    // The unit, left-value, right-value and caption items as laid out for the current size.
    std::vector<TextItem> TextItems() const;
    // The pointer tip now shown, and how often the pointer was redrawn.
    QPoint ShownTip() const { return m_tip; }
    int PointerDraws = 0;
    // One step of the 50 ms inertia timer (the timer calls it; tests step it by hand).
    void InertiaTick();
    QTimer Timer;
    // A picture of a dial type for the property page.
    static QImage DialPicture(int type, const QSize& size);

    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void SetBisteTransparent(bool b) override;
    Extended AspectRatio() const override;
    void SetHintergrundFarbe(TColor c) override;

    // Renders the movement (dial and pointer) at its size.
    void PaintMovement(QPainter& p);
    // Marks the cached dial stale.
    void InvalidateDial();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TMesswerk;
    void paintDial(QPainter& p, const QSize& size);
    void drawPointer(double phi);
    bool transparentDial() const;
    QFont itemFont(int height) const;
    static AnsiString valueText(double v);

    TMesswerk* m_movement = nullptr;
    double m_wert = 0;
    double m_links = 0;
    double m_rechts = 100;
    AnsiString m_unit = "mA";
    AnsiString m_caption;
    int m_divisions = 20;
    int m_firstLong = 1;
    int m_longStep = 5;
    int m_inertia = 20;
    TFarbStil m_style = weiss;
    double m_target = kStart;
    double m_current = kStart;
    QPoint m_tip;
    bool m_drawn = false;
    bool m_busy = true;
    QImage m_dial;
    bool m_dialStale = true;
};

} // namespace mx
