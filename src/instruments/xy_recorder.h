#pragma once
// TFPXY: the X/Y recorder's panel element. It plots a characteristic y = f(x) on the recorder chart: at most
// one point per pixel column of the plot area (the newest for a column wins), drawn in order of x as one
// curve, and a yellow marker that follows the live input point. The points live in memory only; printing,
// preview and clipboard copy are the chart's.

#include <functional>
#include <vector>

#include <QWidget>

#include "instruments/chart.h"
#include "panel/fp_element.h"

class QMenu;

namespace mx {

class TFPXY : public TFP_Element {
    MX_CLASS(TFPXY, TFP_Element)
public:
    TFPXY();

    Extended yRangeLow = -10, yRangeHigh = 10;
    AnsiString yRangeUnit = "mA";
    Extended xRangeLow = -10, xRangeHigh = 10;
    AnsiString xRangeUnit = "mV";
    // One record per plot-area column, and whether a point was added there.
    std::vector<TSample> Points;
    std::vector<bool> Set;
    TGraf* Chart = nullptr;
    QWidget* Marker = nullptr;
    QMenu* PopupMenu = nullptr;
    std::function<void(QObject* sender)> AddRequest;

    // The plot area's width in columns.
    int PlotWidth() const;
    Extended ColumnX(int i) const;
    // -1 outside the x range (and for a range whose ends are equal); the range's high end maps to PlotWidth().
    int ColumnOf(Extended x) const;
    void AddPoint(Extended x, Extended y);
    void ClearPoints();
    void BuildCurve();
    void SetMarker(Extended x, Extended y);
    void MenuAction(int action);

    TColor TextColour() const { return m_textColour; }
    void SetTextColour(TColor c);

    void HotkeyPress(THotkey& hk);
    void HotkeyRelease(THotkey& hk);

    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void ReinitDisplay() override;
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void SetHintergrundFarbe(TColor c) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void applyRanges();
    void showUnits();
    void repaintChart();

    TColor m_textColour = 0x000000;
};

} // namespace mx
