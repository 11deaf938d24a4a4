#pragma once
// Bar graphs: a row of separate LEDs and a continuous light bar. Both show a value between two range ends as
// a lit bar coloured in four zones, and move the shown level toward the value with a rise and a fall timer,
// so that a bar can rise at once and fall slowly like an audio level meter. The LED bar can hold the top of
// the latest rise.

#include <cstdint>

#include <QRegion>
#include <QTimer>

#include "panel/fp_element.h"

namespace mx {

enum TModus : int { Balken = 0, Punkt = 1 };
enum TOrientation : int { LBoben = 0, LBunten = 1, LBrechts = 2, LBlinks = 3 };

// What both bars share: range, value, percentage, mode, timers, zones.
class TBarElement : public TFP_Element {
    MX_CLASS(TBarElement, TFP_Element)
public:
    double Von = 0;
    double Bis = 100;
    Extended Wert() const { return m_wert; }
    void SetWert(Extended v);
    int LEDProzent() const { return m_prozent; }
    void SetLEDProzent(int v);
    TModus LEDModus() const { return m_modus; }
    void SetLEDModus(TModus m);
    int LEDAttack() const { return m_attack; }
    void SetLEDAttack(int ms);
    int LEDDecay() const { return m_decay; }
    void SetLEDDecay(int ms);
    TOrientation LEDOrientation() const { return m_orientation; }

    int Limit[3] = {40, 60, 80};
    TColor Colour[4] = {0x00FF80, 0x00FFFF, 0x0080FF, 0x0000FF};
    // The zone colour of a position q in percent from the 0 % end.
    TColor ZoneColour(double q) const;
    bool Vertical() const { return m_orientation == LBoben || m_orientation == LBunten; }

    // One tick of the rise / fall timer (the timers call them; tests step them by hand).
    virtual void RiseTick() {}
    virtual void FallTick() {}
    QTimer RiseTimer;
    QTimer FallTimer;

    TBarElement();

protected:
    // The target for the current percentage, and the immediate jumps when a direction's timer is off.
    virtual void applyPercentage() {}
    // The row set shared by both property pages; `leds` adds the LED bar's own rows.
    int editBar(bool leds);
    virtual void addLedRows(class TPropPage&, int&, int&, int&, bool&) {}
    virtual void applyLedRows(int, int, int, bool) {}

    Extended m_wert = 0;
    int m_prozent = 0;
    TModus m_modus = Balken;
    int m_attack = 0;
    int m_decay = 50;
    TOrientation m_orientation = LBoben;
};

class TLEDBAR : public TBarElement {
    MX_CLASS(TLEDBAR, TBarElement)
public:
    TLEDBAR();

    int LEDAnzahl() const { return m_count; }
    void SetLEDAnzahl(int n);
    bool LEDPeakHold() const { return m_peakHold; }
    void SetLEDPeakHold(bool on);
    void SetLEDOrientation(TOrientation o) { m_orientation = o; }
    int Shape = 0;
    int Gap = 2;

    // LED i = 1..LEDAnzahl (1 at the 100 % end).
    bool LedOn(int i) const { return m_on[i]; }
    TColor LedColour(int i) const { return m_colour[i]; }
    QRect LedRect(int i) const;
    int TargetIndex() const { return m_target; }
    int CurrentIndex() const { return m_current; }
    int PeakIndex() const { return m_peak; }
    // The LEDs repainted by the last level change.
    QRegion LastInvalidated;

    void RiseTick() override;
    void FallTick() override;

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;

protected:
    void applyPercentage() override;
    void addLedRows(TPropPage& page, int& count, int& gap, int& shape, bool& peak) override;
    void applyLedRows(int count, int gap, int shape, bool peak) override;

private:
    void showLevel(int level);
    int m_count = 10;
    bool m_peakHold = true;
    bool m_on[51] = {};
    TColor m_colour[51] = {};
    int m_target = 1;
    int m_current = 1;
    int m_peak = 0;
};

class TLeuchtbalken : public TBarElement {
    MX_CLASS(TLeuchtbalken, TBarElement)
public:
    TLeuchtbalken();

    void SetLEDOrientation(TOrientation o);
    // The axis coordinate of a percentage.
    int Coordinate(double percent) const;
    int TargetCoordinate() const { return m_target; }
    int CurrentCoordinate() const { return m_current; }

    void RiseTick() override;
    void FallTick() override;

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    bool GetBisteHSkalierbar() const override { return true; }
    bool GetBisteVSkalierbar() const override { return true; }

protected:
    void applyPercentage() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // True when the coordinate lies on the rising side of the current one.
    bool rising(int c) const;
    void drawTo(int c);
    int m_target = 0;
    int m_current = 0;
    int m_drawn = -1;
};

} // namespace mx
