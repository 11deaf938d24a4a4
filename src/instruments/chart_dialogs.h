#pragma once
// Dialogs of the recorder chart: the print preview (TPreviewDlg), the print caption dialog (TprTextDlg) and
// the annotation dialog (TKommentarDlg). All are modal; their results keep the numbers the callers test
// (1 OK, 2 cancel, 5 delete, 6 print). Texts come in German, English and French by the language index.
//
// Every modal dialog of this library runs through RunDialog, so tests can drive a dialog without blocking.

#include <functional>
#include <vector>

#include <QDialog>
#include <QFont>
#include <QPoint>

#include "platform/types.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QScrollBar;
class QGroupBox;
class QWidget;

namespace mx {

class TKommentar;

constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;
constexpr int kResultDelete = 5;
constexpr int kResultPrint = 6;

// Runs a dialog modally and answers its result. The default shows it (exec); tests install a function that
// works the dialog and returns a result. Returns the previous runner.
using DialogRunner = std::function<int(QDialog&)>;
DialogRunner SetDialogRunner(DialogRunner runner);
int RunDialog(QDialog& dialog);

// The title bar's help button: the "What's this?" mode it starts opens the help topic instead. True when the
// event was that (a dialog's event() answers it handled).
bool HelpButtonEvent(QEvent* event, int topic);

// Picks a font starting from `font`; false when cancelled. Default: the platform font dialog.
using FontPicker = std::function<bool(QFont& font, QWidget* parent)>;
FontPicker SetFontPicker(FontPicker picker);

// The print caption dialog. It keeps the caption last confirmed with its OK; every opening shows that one, so
// what was typed and then left with Escape or the close box is gone.
class TprTextDlg : public QDialog {
    Q_OBJECT
public:
    explicit TprTextDlg(QWidget* parent = nullptr);
    QLineEdit* HeadlineEdit = nullptr; // at most 40 characters
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;

    // The confirmed caption: what the owner gave, or what the last OK took from the fields.
    void SetCaption(const AnsiString& headline, const std::vector<AnsiString>& lines);
    const AnsiString& Headline() const { return m_headline; }
    const std::vector<AnsiString>& CommentLines() const { return m_lines; }
    // Shows the confirmed caption in the fields and runs the dialog; OK confirms the fields. True when OK
    // changed the caption.
    bool Edit();

private:
    std::vector<AnsiString> typedLines() const;

    AnsiString m_headline;
    std::vector<AnsiString> m_lines;
};

class TPreviewPaintBox;

// What an owner gives the preview, and what the preview shows when it closes.
struct TPreviewSettings {
    bool Centred = true;
    bool BlackWhite = false;
    bool Background = true;
    int ZoomPosition = 100;
    QPoint PreviewOffset;
    AnsiString Headline;
    std::vector<AnsiString> CommentLines;
};

class TPreviewDlg : public QDialog {
    Q_OBJECT
public:
    // The printer whose page the preview shows (not owned; the set-up button edits it).
    explicit TPreviewDlg(QPrinter* printer, QWidget* parent = nullptr);
    ~TPreviewDlg() override;

    std::function<void(QPainter& canvas, QSize box)> OnPaint;
    std::function<void()> OnBeschriftungChange;
    std::function<void()> OnZoomChange;
    bool Dragging = false;
    QPoint PreviewOffset;
    QPoint LastMouse;
    TprTextDlg* TextDlg = nullptr;

    QWidget* pvPanel = nullptr;
    QWidget* Paper = nullptr;
    TPreviewPaintBox* pvPaintBox = nullptr;
    QPushButton* BitBtn1 = nullptr; // printer set-up
    QGroupBox* GroupBox1 = nullptr;
    QScrollBar* ZoomScroller = nullptr;
    QPushButton* TextBtn = nullptr;
    QCheckBox* CB_SW = nullptr;
    QCheckBox* CB_Mitte = nullptr;
    QCheckBox* cb_Hintergrund = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* BitBtn2 = nullptr; // OK
    QPushButton* OK = nullptr;      // "Drucken"

    QPrinter* Printer() const { return m_printer; }
    // Caption = the printer's name, paper laid out, paint.
    void FormShow();
    // Lays the paper out in the page's proportions.
    void FormResize();
    void BitBtn1Click();
    void TextBtnClick();
    void ZoomScrollerChange();
    void CB_SWClick();
    void RequestPaint();

    void PaintBoxMouseDown(QPoint p);
    void PaintBoxMouseMove(QPoint p);
    void PaintBoxMouseUp();

    // Escape and the title bar's close box answer as "Abbrechen": a cancelled preview keeps nothing.
    void reject() override;

    // The owner's settings into the controls; what they show now (the caption as confirmed).
    void Fill(const TPreviewSettings& settings);
    TPreviewSettings Shown() const;
    // Something the user changed in the preview since it was filled: the size, a check box, the chart's
    // place, the printer or the caption.
    bool Edited() const;
    // Whether the owner takes the settings the preview shows for this result: "Drucken" always (it prints
    // them), OK only after an edit, so OK on an untouched preview keeps every stored value.
    bool TakesSettings(int result) const
    {
        return result == kResultPrint || (result == kResultOk && Edited());
    }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPrinter* m_printer;
    TPreviewSettings m_filled;
    bool m_edited = false; // the chart dragged, the printer set up or the caption changed
};

// Paint box of the preview: paints through the dialog's OnPaint and drags the chart.
class TPreviewPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPaintBox(TPreviewDlg* dlg, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TPreviewDlg* m_dlg;
};

class TKommentarDlg : public QDialog {
    Q_OBJECT
public:
    explicit TKommentarDlg(QWidget* parent = nullptr);

    double XValue = 0, YValue = 0;
    AnsiString Text;
    QFont* CommentFont = nullptr; // the annotation's font, changed in place by the font button

    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* xEdit = nullptr;
    QLineEdit* yEdit = nullptr;
    QLineEdit* KommentarEdit = nullptr;
    QPushButton* defaultBtn = nullptr;
    QPushButton* FontBtn = nullptr;
    QPushButton* BitBtn1 = nullptr; // delete
    QPushButton* Button2 = nullptr; // cancel
    QPushButton* Button1 = nullptr; // OK

    void FormShow();
    // Reads both values, each only when its text was edited; false (and the values unchanged) when a text is
    // not a number.
    bool FormClose(QString* error = nullptr);
    void defaultBtnClick();
    void FontBtnClick();

private:
    QString m_shownX, m_shownY; // the texts FormShow put into the fields
};

// The annotation's double click: shows the dialog with its caption, point and font. OK takes the caption and
// the point over (and fires OnPosChange); a chosen font takes effect whatever the result. A value that is not
// a number is reported and the annotation keeps its caption and point. Returns the modal result.
int EditAnnotation(TKommentar& annotation);

} // namespace mx
