/*
 * Sorts incoming x/y pairs into one record per pixel column of the plot area and rebuilds the
 * chart's single curve from the columns that hold a value. AddPoint is the data path: ColumnOf
 * finds the column, the record and its flag in Set are written, and BuildCurve copies the flagged
 * records to the chart. Points and Set run in parallel and have the plot width of the last
 * ClearPoints; a changed width makes the next AddPoint start over. The chart keeps its own view,
 * so changed range fields reach it through applyRanges.
 */
#include "instruments/xy_recorder.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/chart_text.h"
#include "instruments/record_fields.h"
#include "panel/leds.h"
#include "panel/user_text.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TFPXY)

namespace {

// The position in this list is the ListIndex that HotkeyPress and HotkeyRelease test, so the order
// must match their numbers.
const char* const kHotkeyActions[] = {" ---", "= RST", "= ADD", "= CPY", "= PRT"};

// Lets mouse events through to the plot beneath it, so the dot never blocks work with the chart.
class MarkerShape : public QWidget {
public:
    explicit MarkerShape(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(QColor(255, 255, 0));
        // One pixel less than the widget in both directions, so the outline on the right and
        // bottom edge is not cut off: a marker of 8 by 8 draws in 7 by 7.
        p.drawEllipse(QRect(0, 0, width() - 1, height() - 1));
    }
};

} // namespace

TFPXY::TFPXY()
{
    BevelOuter = bvLowered;
    BevelWidth = 1;
    PopupMenu = new QMenu(this);
    // The numbers are the action codes of MenuAction, not positions; 0 stands for a separator.
    const std::pair<QString, int> entries[] = {
        {QStringLiteral("Reset"), 1},
        {QString(), 0},
        {AnsiToQ(TranslateU("Eigenschaften") + "..."), 4},
        {QString(), 0},
        {Lang3Q("Drucken...", "Print...", "Imprimer..."), 2},
        {Lang3Q("Zwischenablage", "Clipboard", "Presse-papiers"), 3},
    };
    for (const auto& [text, action] : entries) {
        if (action == 0) {
            PopupMenu->addSeparator();
            continue;
        }
        // The lambda outlives the loop and needs its own copy; before C++20 a structured binding
        // could not be captured at all.
        const int a = action;
        connect(PopupMenu->addAction(text), &QAction::triggered, this, [this, a] { MenuAction(a); });
    }

    // The chart must exist before showUnits, SetHintergrundFarbe and the first resize event, which
    // all reach into it.
    Chart = new TGraf(this);
    Chart->SetTimeMode(tmNone);
    Chart->Raster->ZoomFrameOff = true;
    Chart->AddCurve().Color = 0x0000FF;
    Chart->Raster->SetView(-10, 10, -10, 10);
    Chart->SetFrameStyle(0, 0, 0, 0);
    Chart->SetChartColor(0xC0C0C0);
    Chart->SetStartZeit(DateTimeToDays(GetClock().Now()));
    Chart->PrintSize = 0.5;
    Chart->PrintSizePosition = 120;
    Chart->PrintCentered = true;
    Chart->PrinterIndex = -1;
    showUnits();
    setMinimumSize(115, 92);

    // As a child of the plot panel the marker uses the panel's coordinates and is clipped at its
    // edges.
    Marker = new MarkerShape(Chart->PlotPanel);
    Marker->setGeometry(0, 0, 8, 8);
    Marker->raise();

    resize(320, 192);
    Hint = Lang3("XY-Schreiber", "XY-Plotter", "Plotteur-XY");
    BackgroundFromPanel = false;
    SetHintergrundFarbe(0xFFFFFF);
    CreateHotkeys(
        10, [this](THotkey& hk) { HotkeyPress(hk); }, [this](THotkey& hk) { HotkeyRelease(hk); });
    HotkeyNames.assign(std::begin(kHotkeyActions), std::end(kHotkeyActions));
    Chart->SetZoomWindow(xRangeLow, xRangeHigh, yRangeLow, yRangeHigh);
}

// Does not touch the points. If the plot went from 200 to 250 columns, the old curve stays until
// the next AddPoint sees the different count and clears it.
void TFPXY::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    const int fw = FrameWidth();
    Chart->setGeometry(rect().adjusted(fw, fw, -fw, -fw));
    Chart->Relayout();
    Marker->raise();
}

void TFPXY::contextMenuEvent(QContextMenuEvent* e)
{
    if (!ElementEnabled())
        return;
    PopupMenu->popup(e->globalPos());
    e->accept();
}

// The layout is redone last, because both labels may have changed their size with the new text.
void TFPXY::showUnits()
{
    ShowAsTyped(*Chart->YUnitLabel, AnsiToQ(yRangeUnit));
    Chart->YUnitLabel->adjustSize();
    ShowAsTyped(*Chart->XUnitLabel, AnsiToQ(xRangeUnit));
    Chart->XUnitLabel->adjustSize();
    Chart->Relayout();
}

void TFPXY::repaintChart()
{
    Chart->PlotPanel->update();
    Chart->Raster->update();
    Chart->XScale->update();
    Chart->YScale->update();
}

void TFPXY::applyRanges()
{
    Chart->SetZoomWindow(xRangeLow, xRangeHigh, yRangeLow, yRangeHigh);
    repaintChart();
}

void TFPXY::SetTextColour(TColor c)
{
    m_textColour = c;
    Chart->SetTextColor(c);
}

int TFPXY::PlotWidth() const
{
    return Chart->PlotPanel->width();
}

// The x value at which column i starts the scale. With -10 to 10 over 200 columns, column 50 gives
// -10 + 0.1 * 50 = -5. The lower bound of 1 avoids a division by zero while the plot has no width.
Extended TFPXY::ColumnX(int i) const
{
    return xRangeLow + (xRangeHigh - xRangeLow) / Extended(std::max(1, PlotWidth())) * i;
}

// The reverse of ColumnX, rounded to the nearest column: with -10 to 10 over 200 columns, -5 gives
// 50 and 10 gives 200. NaN is tested first since it would pass both range comparisons. A range
// whose low end is above its high end yields -1 for any x.
int TFPXY::ColumnOf(Extended x) const
{
    const int w = PlotWidth();
    // Equal ends give no columns: such a recorder takes no points.
    if (!(xRangeHigh != xRangeLow) || w <= 0 || std::isnan(double(x)))
        return -1;
    if (x < xRangeLow || x > xRangeHigh)
        return -1;
    const Extended c = RoundEven((x - xRangeLow) / ((xRangeHigh - xRangeLow) / w));
    // The bounds are tested on the wide type before the cast, so the int conversion cannot
    // overflow.
    return c >= 0 && c <= Extended(w) ? int(c) : -1;
}

// Sets up an unset record for each current column, so it must run after the ranges and the plot
// width are final. As no flag in Set is true afterwards, BuildCurve hands the chart an empty
// curve.
void TFPXY::ClearPoints()
{
    const int w = std::max(0, PlotWidth());
    Points.clear();
    Set.clear();
    for (int i = 0; i < w; ++i) {
        Points.push_back({double(ColumnX(i)), 0});
        Set.push_back(false);
    }
    Chart->Raster->ClearAnnotations();
    BuildCurve();
    applyRanges();
}

// A point outside the x range is dropped silently, and so is one at the very high end, because
// ColumnOf returns the plot width there and the last record is one below it.
void TFPXY::AddPoint(Extended x, Extended y)
{
    const int w = PlotWidth();
    // The stored columns belong to another plot width and cannot be mapped to the new one, so all
    // earlier points go.
    if (std::size_t(std::max(0, w)) != Points.size())
        ClearPoints();
    const int c = ColumnOf(x);
    if (c < 0 || c >= w)
        return;
    TSample& p = Points[std::size_t(c)];
    // The same y in an occupied column would not change the picture, so the rebuild is saved; the
    // older x stays.
    if (Set[std::size_t(c)] && p.y == double(y))
        return;
    // Keeps the exact x, not that of the column. Rounding preserves order, so a higher column
    // still holds a higher x.
    p = {double(x), double(y)};
    Set[std::size_t(c)] = true;
    BuildCurve();
    Chart->Raster->update();
}

// Walks the columns from low to high, which orders the curve by x whatever order the points came
// in. Unset columns are skipped, so the line joins their neighbours directly.
void TFPXY::BuildCurve()
{
    std::vector<TSample> curve;
    for (std::size_t i = 0; i < Points.size(); ++i)
        if (Set[i])
            curve.push_back(Points[i]);
    Chart->Curves[0]->Points.Assign(std::move(curve));
}

// Places the marker around the pixel of the point, shifted by 2: for pixel 100 and a width of 8
// the left edge lies at 100 - 4 + 2 = 98. The point need not be in Points.
void TFPXY::SetMarker(Extended x, Extended y)
{
    const QPoint p(Chart->Raster->XToPixel(x), Chart->Raster->YToPixel(y));
    Marker->setGeometry(p.x() - Marker->width() / 2 + 2, p.y() - Marker->height() / 2 + 2, Marker->width(),
                        Marker->height());
    Marker->raise();
}

// These codes differ from the hot key numbers: 2 prints here but adds a point in HotkeyPress.
void TFPXY::MenuAction(int action)
{
    switch (action) {
    case 1:
        ClearPoints();
        break;
    case 2:
        Chart->ShowPrintPreview();
        break;
    case 3:
        Chart->CopyToClipboard();
        break;
    case 4:
        EditElementProperties();
        break;
    default:
        break;
    }
}

void TFPXY::HotkeyPress(THotkey& hk)
{
    switch (hk.ListIndex()) {
    case 1:
        ClearPoints();
        break;
    case 2:
        // Calling an empty std::function throws, so a recorder without a handler ignores the key.
        if (AddRequest)
            AddRequest(this);
        break;
    case 3:
        Chart->CopyToClipboard();
        break;
    default:
        break;
    }
}

// Printing is the one action bound to the release of the key; HotkeyPress ignores index 4.
void TFPXY::HotkeyRelease(THotkey& hk)
{
    if (hk.ListIndex() == 4)
        Chart->Print();
}

void TFPXY::ReinitDisplay()
{
    ClearPoints();
}

// The chart keeps its own plot and axis colours, so they have to follow the element's background
// here.
void TFPXY::SetHintergrundFarbe(TColor c)
{
    TFP_Element::SetHintergrundFarbe(c);
    Chart->SetPlotColor(c);
    Chart->SetAxisColor(c);
}

// Edits local copies and assigns them after OK. The background colour and the hot keys are handed
// over as the recorder's own and therefore have no assignment below.
int TFPXY::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 0;
    // The ranges apply on OK, and only as edited: one typed with more digits keeps them.
    Extended xLow = xRangeLow, xHigh = xRangeHigh, yLow = yRangeLow, yHigh = yRangeHigh;
    AnsiString xUnit = xRangeUnit, yUnit = yRangeUnit;
    TColor grid = Chart->Raster->GridColor, zero = Chart->Raster->ZeroLineColor;
    TColor text = m_textColour;
    AnsiString hint = Hint;
    const AnsiString bereich = TranslateU("Bereich");
    page.AddCaptionRow(bereich + " X");
    page.AddRangeRow(bereich, EditedFloat(xLow), EditedFloat(xHigh));
    page.AddEditRow(TranslateU("Einheit"), xUnit, 10, 64);
    page.AddCaptionRow(bereich + " Y");
    page.AddRangeRow(bereich, EditedFloat(yLow), EditedFloat(yHigh));
    page.AddEditRow(TranslateU("Einheit"), yUnit, 10, 64);
    page.AddCaptionRow(TranslateU("Farbe"));
    page.AddColorRow(TranslateU("Hintergrund"), VarRef<TColor>([this] { return HintergrundFarbe(); },
                                                               [this](const TColor& c) { SetHintergrundFarbe(c); }));
    page.AddColorRow(TranslateU("Raster"), grid);
    page.AddColorRow(TranslateU("Nulllinien"), zero);
    page.AddColorRow(TranslateU("Text"), text);
    page.AddCaptionRow(TranslateU("Hotkeys"));
    for (std::size_t i = 0; i < Hotkeys.size(); ++i)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(i + 1), Hotkeys[i], HotkeyNames);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), hint, 0, 140);
    const int result = page.ShowModal();
    if (result != kPropOk)
        return result;
    Hint = hint;
    // Cut to 10 characters, the same limit LoadSettings applies.
    xRangeUnit = xUnit.substr(0, 10);
    yRangeUnit = yUnit.substr(0, 10);
    xRangeLow = xLow;
    xRangeHigh = xHigh;
    yRangeLow = yLow;
    yRangeHigh = yHigh;
    Chart->Raster->GridColor = grid;
    Chart->Raster->ZeroLineColor = zero;
    SetTextColour(text);
    showUnits();
    applyRanges();
    // Must follow the assignment of the ranges: the old points were sorted into columns of the old
    // x range, and the new records take their x from the new one.
    ClearPoints();
    return result;
}

// The order of the fields is the format: y comes before x, and LoadElementData must read exactly
// the same sequence.
void TFPXY::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteRaw16(w, width());
    WriteRaw16(w, height());
    WriteRawReal48(w, yRangeLow);
    WriteRawReal48(w, yRangeHigh);
    WriteCountedString(w, yRangeUnit, 11);
    WriteRawReal48(w, xRangeLow);
    WriteRawReal48(w, xRangeHigh);
    WriteCountedString(w, xRangeUnit, 11);
    w.WriteInteger(std::int32_t(Chart->Raster->GridColor));
    w.WriteInteger(std::int32_t(Chart->Raster->ZeroLineColor));
    w.WriteInteger(std::int32_t(m_textColour));
    WriteChartPrintSettings(w, *Chart);
}

void TFPXY::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int w = ReadRaw16(r);
    const int h = ReadRaw16(r);
    yRangeLow = ReadRawReal48(r);
    yRangeHigh = ReadRawReal48(r);
    yRangeUnit = ReadCountedString(r, 11);
    xRangeLow = ReadRawReal48(r);
    xRangeHigh = ReadRawReal48(r);
    xRangeUnit = ReadCountedString(r, 11);
    // A stored size of zero or less becomes 1, and the widget's minimum size still applies on top.
    setGeometry(x(), y(), std::max(1, w), std::max(1, h));
    showUnits();
    applyRanges();
    // Records before version 40 have no colours or print settings; reading on would consume bytes
    // that belong to whatever follows.
    if (version < 40)
        return;
    Chart->Raster->GridColor = TColor(r.ReadInteger());
    Chart->Raster->ZeroLineColor = TColor(r.ReadInteger());
    SetTextColour(TColor(r.ReadInteger()));
    ReadChartPrintSettings(r, *Chart);
    repaintChart();
}

namespace {

// Must match the keys SaveSettings writes, or the check in LoadSettings fails for a complete
// section.
const char* const kXYKeys[] = {"yRangeLow", "yRangeHigh", "yRangeUnit", "xRangeLow", "xRangeHigh", "xRangeUnit"};

} // namespace

void TFPXY::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    const QString s = AnsiToQ(prefix + "." + ElementName);
    file.WriteFloat(s, QStringLiteral("yRangeLow"), double(yRangeLow));
    file.WriteFloat(s, QStringLiteral("yRangeHigh"), double(yRangeHigh));
    file.WriteString(s, QStringLiteral("yRangeUnit"), AnsiToQ(yRangeUnit));
    file.WriteFloat(s, QStringLiteral("xRangeLow"), double(xRangeLow));
    file.WriteFloat(s, QStringLiteral("xRangeHigh"), double(xRangeHigh));
    file.WriteString(s, QStringLiteral("xRangeUnit"), AnsiToQ(xRangeUnit));
}

// With checkOnly it just reports whether all keys are present and changes nothing. Otherwise a
// missing key leaves the present value, which is passed as the default.
bool TFPXY::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString s = AnsiToQ(prefix + "." + ElementName);
    if (checkOnly) {
        for (const char* key : kXYKeys)
            if (!file.ValueExists(s, QString::fromLatin1(key)))
                return false;
        return true;
    }
    yRangeLow = file.ReadFloat(s, QStringLiteral("yRangeLow"), double(yRangeLow));
    yRangeHigh = file.ReadFloat(s, QStringLiteral("yRangeHigh"), double(yRangeHigh));
    yRangeUnit = QToAnsi(file.ReadString(s, QStringLiteral("yRangeUnit"), AnsiToQ(yRangeUnit))).substr(0, 10);
    xRangeLow = file.ReadFloat(s, QStringLiteral("xRangeLow"), double(xRangeLow));
    xRangeHigh = file.ReadFloat(s, QStringLiteral("xRangeHigh"), double(xRangeHigh));
    xRangeUnit = QToAnsi(file.ReadString(s, QStringLiteral("xRangeUnit"), AnsiToQ(xRangeUnit))).substr(0, 10);
    showUnits();
    applyRanges();
    return true;
}

} // namespace mx
