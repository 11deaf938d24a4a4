#pragma once
// The two-channel oscilloscope of the front panel: its window (TOscillograph: sample buffer, traces, grid,
// trigger, time-base and range controls, printing) and its panel element (TFP_Scope: property page, hot keys,
// settings and web page), into which the window is docked. The component (TBT_Scope) owns the window and
// feeds the samples.
//
// The display keeps its picture in an image: a sample stored while a sweep runs is drawn into it at once (the
// old segment erased, the new one drawn), the widget shows the image.

#include <QPointer>
#include <QWidget>

#include "instruments/instrument_window.h"
#include "panel/fp_element.h"

class QComboBox;
class QGroupBox;
class QToolButton;

namespace mx {

enum TFarbStil : int { fsBlue = 0, fsGreen = 1, fsYellow = 2 };

constexpr int kScopeSamples = 101;
constexpr int kScopeTimeBases = 13;
constexpr int kScopeRanges = 34;

class TOscillograph;

// PB_Display: shows the display image of its window.
class TScopeDisplay : public QWidget {
    Q_OBJECT
public:
    TScopeDisplay(TOscillograph* owner, QWidget* parent);
    QImage Image;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TOscillograph* m_owner;
};

class TOscillograph : public TInstrumentWindow {
    Q_OBJECT
public:
    explicit TOscillograph(QWidget* parent = nullptr);

    TScopeDisplay* PB_Display = nullptr;
    QToolButton* SchwelleBtn = nullptr;
    QGroupBox* TimebaseGroup = nullptr;
    QGroupBox* RangeGroup = nullptr;
    QComboBox* CB_TimeBase = nullptr;
    QComboBox* RangeACombo = nullptr;
    QComboBox* RangeBCombo = nullptr;

    double RangeA() const { return m_rangeA; }
    void SetRangeA(double v);
    double RangeB() const { return m_rangeB; }
    void SetRangeB(double v);
    TFarbStil FarbStil() const { return m_farbStil; }
    void SetFarbStil(TFarbStil style);

    float Samples[2][kScopeSamples] = {};
    int Cursor = kScopeSamples - 1;
    bool ChannelShown[2] = {false, false};
    double TriggerLevel = 0;

    void PutSample(int index, int channel, double value, bool draw);
    void PaintDisplay(QPainter& canvas, const QRect& r, bool grid) const;
    // Redraws the whole display image and shows it.
    void RepaintDisplay();
    int TimeBaseMsPerDiv() const;
    static Extended RangeVoltsPerDiv(int index);
    static const char* TimeBaseText(int index);
    static const char* RangeText(int index);
    // The y of a value for a display `height` pixels high (-1 above, height + 1 below).
    static int ClampY(double y, int height);

    void CB_TimeBaseChange();
    void RangeAComboChange();
    void RangeBComboChange();
    void SchwelleBtnClick();
    // Item of a combo without its change handler.
    static void SelectItem(QComboBox* combo, int index);

    void PrintTo(QPainter& canvas, QSize target, TPreviewDlg* preview, bool blackWhite, bool background) override;
    QString PrintJobTitle() const override { return QStringLiteral("OSC"); }
    int ManualTriggerIndex() const override { return 1; }

protected:
    void LayoutParts() override;

private:
    friend class TScopeDisplay;
    void drawGrid(QPainter& p, int x1, int x2, int w, int h) const;
    void traces(QPainter& p, const QRect& r, int last) const;

    double m_rangeA = 10.0, m_rangeB = 10.0;
    TFarbStil m_farbStil = fsBlue;
};

class TFP_Scope : public TFP_Element {
    MX_CLASS(TFP_Scope, TFP_Element)
public:
    TFP_Scope();
    ~TFP_Scope() override;

    QPointer<TOscillograph> Window;
    // Docks the window into this element (nullptr releases it).
    void SetWindow(TOscillograph* window);

    void HotkeyPress(THotkey& hk);
    void HotkeyRelease(THotkey& hk);

    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void WriteHtmlDetails(QStringList& lines) override;
    void WriteHtmlBody(QStringList& lines) override;
    void WriteHtmlExtra(QStringList& lines) override;
    void WebAction(std::uint8_t code) override;
    void WebSubmit(const AnsiString& value) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// The items of a combo as model texts.
std::vector<AnsiString> ComboItems(const QComboBox* combo);
// The integer after a web submit's letter (0 when it is none).
int WebSubmitNumber(const AnsiString& value);
// The picture with its image map: the snapshot, then the areas the caller adds, closed by "</map>".
void WriteSnapshotMapHead(TFP_Element& element, QStringList& lines);
// The picture and image map of an instrument element: the manual trigger button while it is offered, the
// slope button while the tools show, the tool button and the whole element.
void WriteInstrumentMap(TFP_Element& element, TInstrumentWindow* window, QStringList& lines);
// The buttons' web actions (4 slope, 6 manual trigger, 16 tools); false for any other code.
bool InstrumentWebAction(TInstrumentWindow* window, std::uint8_t code);
// The head of an instrument's web form (title row, form) and its tail (rule, submit button, end of form).
void WriteInstrumentFormHead(TFP_Element& element, QStringList& lines);
void WriteInstrumentFormTail(QStringList& lines);
// One item up or down, staying inside the list; no change handler runs.
void StepComboItem(QComboBox* combo, int delta);

} // namespace mx
