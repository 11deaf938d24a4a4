/*
 * Builds the chart's modal dialogs for the printout's caption, the print preview and a single
 * annotation, and carries their results back. They are run through RunDialog, which hands them to
 * a replaceable runner or else to exec, and they end with one of the kResult codes. The preview is
 * loaded with Fill, reports its state through Shown and Edited, and leaves the drawing and the
 * zoom's meaning to its owner's callbacks; it owns the caption dialog and keeps the caption there.
 * The annotation dialog works on copies, which EditAnnotation writes back only after OK and two
 * valid numbers.
 */
#include "instruments/chart_dialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWhatsThis>

#include "core/folders.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "instruments/chart.h"
#include "instruments/chart_text.h"
#include "panel/text_room.h"
#include "panel/user_text.h"
#include "panel/view_keys.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

namespace {

// The preview's size is a scroll bar standing as a control of its own: reached with Tab and moved with the
// arrows, Page Up/Down, Home and End, it shows the focus itself.
class SizeScrollBar : public QScrollBar {
public:
    explicit SizeScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
    {
        // A scroll bar takes no focus by default; StrongFocus admits it by Tab and by click, but
        // not by the wheel.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QScrollBar::paintEvent(e);
        if (hasFocus())
            PaintKeyFocus(*this, palette().color(QPalette::Button));
    }
};

// A static inside the function is built on first use, so the runner can be set or asked for at any
// point of the program's start. While it is unset, RunDialog falls back to exec.
DialogRunner& runner()
{
    static DialogRunner r;
    return r;
}

FontPicker& fontPicker()
{
    static FontPicker f;
    return f;
}

QPushButton* button(QWidget* parent, const QString& text, QRect geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setGeometry(geometry);
    // Buttons in a QDialog are auto-default, so Enter would press whichever has the focus. With
    // that off, Enter goes to the one button the dialog marks with setDefault.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Hands back the runner that was in force, so that a caller can put it in again afterwards.
DialogRunner SetDialogRunner(DialogRunner r)
{
    DialogRunner previous = std::move(runner());
    runner() = std::move(r);
    return previous;
}

int RunDialog(QDialog& dialog)
{
    if (runner())
        return runner()(dialog);
    return dialog.exec();
}

// Turns the title bar's help button into a call for a help topic. The What's This mode has already
// begun when the event arrives and is left at once, or the next click would be taken as a question
// about a widget. True tells the caller that the event is dealt with.
bool HelpButtonEvent(QEvent* event, int topic)
{
    if (event->type() != QEvent::EnterWhatsThisMode)
        return false;
    QWhatsThis::leaveWhatsThisMode();
    ShowHelpTopic(topic);
    return true;
}

FontPicker SetFontPicker(FontPicker picker)
{
    FontPicker previous = std::move(fontPicker());
    fontPicker() = std::move(picker);
    return previous;
}

// ---- TprTextDlg
// -------------------------------------------------------------------------------------------------

TprTextDlg::TprTextDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(
        Lang3Q("Ausdruck beschriften...", "Inscription for printout", "Inscription pour sortie imprimante"));
    Label1 = new QLabel(Lang3Q("Überschrift", "Headline", "En-tête"), this);
    HeadlineEdit = new QLineEdit(this);
    HeadlineEdit->setMaxLength(40);
    Label2 = new QLabel(Lang3Q("Kommentar", "Comment", "Commentaire"), this);
    Memo1 = new QPlainTextEdit(this);
    // Tab would otherwise be typed into the memo and the keyboard could not move on to the button.
    Memo1->setTabChangesFocus(true);
    OKBtn = button(this, Lang3Q("Beschriftung fertigstellen", "&Finished", "&Terminer"), {});
    // The labels are as tall as their texts; what lies below them moves down.
    const int labelHeight = GrownHeight(16, {Label1, Label2});
    const int down = labelHeight - 16;
    // The two labels stand one above the other, so what lies below the second moves down twice.
    // With labels 20 high, down is 4: the headline field moves by 4, the memo and the button by 8,
    // and the dialog becomes 320 high.
    setFixedSize(369, 312 + 2 * down);
    Label1->setGeometry(16, 12, 337, labelHeight);
    HeadlineEdit->setGeometry(16, 30 + down, 337, 24);
    Label2->setGeometry(16, 64 + down, 337, labelHeight);
    Memo1->setGeometry(16, 82 + 2 * down, 337, 170);
    OKBtn->setGeometry(16, 268 + 2 * down, 337, 30);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(kResultOk); });
}

std::vector<AnsiString> TprTextDlg::typedLines() const
{
    std::vector<AnsiString> lines;
    const QString text = Memo1->toPlainText();
    // Splitting an empty text would give one empty line; an empty memo means no comment lines at
    // all.
    if (text.isEmpty())
        return lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.push_back(QToAnsi(line));
    return lines;
}

// Only stores the caption; the fields are filled from it each time Edit runs, so text left over
// from a cancelled run does not come back.
void TprTextDlg::SetCaption(const AnsiString& headline, const std::vector<AnsiString>& lines)
{
    m_headline = headline;
    m_lines = lines;
}

bool TprTextDlg::Edit()
{
    HeadlineEdit->setText(AnsiToQ(m_headline));
    QStringList list;
    for (const AnsiString& l : m_lines)
        list << AnsiToQ(l);
    Memo1->setPlainText(list.join(QLatin1Char('\n')));
    // The texts are read back from the fields because the fields may alter them: a headline of 50
    // characters is shown cut to 40. Compared with m_headline it would seem changed without any
    // typing, and the rest would be lost.
    const QString shownHeadline = HeadlineEdit->text();
    const QString shownLines = Memo1->toPlainText();
    if (RunDialog(*this) != kResultOk)
        return false;
    // A field left as it was shown keeps its part of the caption as given (a headline longer than the field,
    // lines the memo cannot tell apart).
    const bool headlineChanged = HeadlineEdit->text() != shownHeadline;
    const bool linesChanged = Memo1->toPlainText() != shownLines;
    if (headlineChanged)
        m_headline = QToAnsi(HeadlineEdit->text());
    if (linesChanged)
        m_lines = typedLines();
    return headlineChanged || linesChanged;
}

// ---- TPreviewDlg
// ------------------------------------------------------------------------------------------------

TPreviewPaintBox::TPreviewPaintBox(TPreviewDlg* dlg, QWidget* parent) : QWidget(parent), m_dlg(dlg)
{
    setCursor(Qt::SizeAllCursor);
}

void TPreviewPaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The picture is the owner's work: it gets the painter and the box's size in pixels. Without a
    // callback only the white of the paper underneath shows.
    if (m_dlg->OnPaint)
        m_dlg->OnPaint(p, size());
}

void TPreviewPaintBox::mousePressEvent(QMouseEvent* e)
{
    m_dlg->PaintBoxMouseDown(e->position().toPoint());
}

void TPreviewPaintBox::mouseMoveEvent(QMouseEvent* e)
{
    m_dlg->PaintBoxMouseMove(e->position().toPoint());
}

void TPreviewPaintBox::mouseReleaseEvent(QMouseEvent*)
{
    m_dlg->PaintBoxMouseUp();
}

// The printer may be null; the preview then shows a page of default proportions and the setup
// button does nothing. The paint box is a child of the paper, so its mouse positions and its
// painting both count from the paper's corner.
TPreviewDlg::TPreviewDlg(QPrinter* printer, QWidget* parent) : QDialog(parent), m_printer(printer)
{
    setWindowTitle(Lang3Q("Schreiber-Druckvorschau", "Preview", "Vue préliminaire"));
    resize(481, 379);
    setMinimumSize(300, 300);
    setWindowState(windowState() | Qt::WindowMaximized);

    pvPanel = new QWidget(this);
    pvPanel->setAutoFillBackground(true);
    QPalette dark = pvPanel->palette();
    dark.setColor(QPalette::Window, QColor(128, 128, 128));
    pvPanel->setPalette(dark);
    Paper = new QWidget(pvPanel);
    Paper->setAutoFillBackground(true);
    QPalette white = Paper->palette();
    white.setColor(QPalette::Window, Qt::white);
    Paper->setPalette(white);
    pvPaintBox = new TPreviewPaintBox(this, Paper);

    auto* side = new QWidget(this);
    // FormResize finds the panel by this name, so the two must stay the same.
    side->setObjectName(QStringLiteral("sidePanel"));
    BitBtn1 = button(side, QStringLiteral("&Setup..."), {});
    GroupBox1 = new QGroupBox(Lang3Q("Größe", "Size", "Dimensions"), side);
    // The zoom's ends are named at its top and bottom, as tall as their texts.
    auto* maxLabel = new QLabel(QStringLiteral("Max"), GroupBox1);
    maxLabel->setGeometry(8, 18, 40, GrownHeight(14, {maxLabel}));
    auto* minLabel = new QLabel(QStringLiteral("Min"), GroupBox1);
    const int minHeight = GrownHeight(14, {minLabel});
    minLabel->setGeometry(8, 126 - minHeight, 40, minHeight);
    ZoomScroller = new SizeScrollBar(GroupBox1);
    // Position 0 is at the top, beside Max, and 200 at the bottom, beside Min, so a growing value
    // means a smaller picture.
    ZoomScroller->setRange(0, 200);
    ZoomScroller->setGeometry(52, 18, 17, 108);
    TextBtn = button(side, Lang3Q("&Beschriftung...", "&Inscription...", "&Inscription..."), {});
    CB_SW = new QCheckBox(Lang3Q("s/w-&Druck", "&Black&&White", "&Noir&&Blanc"), side);
    CB_Mitte = new QCheckBox(Lang3Q("Seitenmitte", "&Center", "&Centrer"), side);
    CB_Mitte->setChecked(true);
    cb_Hintergrund = new QCheckBox(QStringLiteral("&") + TranslateQ("Hintergrund"), side);
    cb_Hintergrund->setChecked(true);
    CancelBtn = button(side, Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), {});
    BitBtn2 = button(side, QStringLiteral("&OK"), {});
    OK = button(side, Lang3Q("Drucken", "&Print", "&Imprimer"), {});
    // The side panel grows when a button or a check box needs more than the form's width for its text; the
    // check boxes are as tall as their texts, and the buttons below them move down.
    const int sideWidth = std::max({97, 16 + GrownWidth(81, {BitBtn1, TextBtn, CancelBtn, BitBtn2, OK}),
                                    8 + GrownWidth(89, {CB_SW, CB_Mitte, cb_Hintergrund})});
    side->setFixedWidth(sideWidth);
    const int inner = sideWidth - 16;
    BitBtn1->setGeometry(8, 6, inner, 25);
    GroupBox1->setGeometry(8, 38, inner, 134);
    TextBtn->setGeometry(8, 178, inner, 25);
    const int checkHeight = GrownHeight(16, {CB_SW, CB_Mitte, cb_Hintergrund});
    // The three check boxes are stacked, so each adds its growth: at a height of 20 the buttons
    // below move down by 12.
    const int down = 3 * (checkHeight - 16);
    CB_SW->setGeometry(8, 209, sideWidth - 8, checkHeight);
    CB_Mitte->setGeometry(8, 209 + checkHeight, sideWidth - 8, checkHeight);
    cb_Hintergrund->setGeometry(8, 210 + 2 * checkHeight, sideWidth - 8, checkHeight);
    CancelBtn->setGeometry(8, 266 + down, inner, 25);
    BitBtn2->setGeometry(8, 295 + down, inner, 25);
    OK->setGeometry(8, 325 + down, inner, 44);
    OK->setDefault(true);

    TextDlg = new TprTextDlg(this);

    // The three ways out have codes of their own, so that the caller can tell keeping the settings
    // from printing with them.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kResultCancel); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(kResultOk); });
    connect(OK, &QPushButton::clicked, this, [this] { done(kResultPrint); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(TextBtn, &QPushButton::clicked, this, [this] { TextBtnClick(); });
    connect(ZoomScroller, &QScrollBar::valueChanged, this, [this](int) { ZoomScrollerChange(); });
    // Connected only after the boxes have their first state, so setting that state calls no
    // handler.
    for (QCheckBox* cb : {CB_SW, CB_Mitte, cb_Hintergrund})
        connect(cb, &QCheckBox::toggled, this, [this](bool) { CB_SWClick(); });
}

TPreviewDlg::~TPreviewDlg() = default;

// Escape and the close box arrive here; they are given the same code as the cancel button instead
// of QDialog's own Rejected.
void TPreviewDlg::reject()
{
    done(kResultCancel);
}

void TPreviewDlg::Fill(const TPreviewSettings& settings)
{
    CB_Mitte->setChecked(settings.Centred);
    CB_SW->setChecked(settings.BlackWhite);
    cb_Hintergrund->setChecked(settings.Background);
    {
        // The owner computes its size from the position once filled.
        const QSignalBlocker block(ZoomScroller);
        ZoomScroller->setValue(settings.ZoomPosition);
    }
    PreviewOffset = settings.PreviewOffset;
    TextDlg->SetCaption(settings.Headline, settings.CommentLines);
    // The state to compare with is read back from the controls, not copied from the settings. A
    // zoom position of 250 is held at 200 by the scroll bar, and Edited would otherwise report a
    // change nobody made. It has to come after the last control is set.
    m_filled = Shown();
    m_edited = false;
}

TPreviewSettings TPreviewDlg::Shown() const
{
    TPreviewSettings shown;
    shown.Centred = CB_Mitte->isChecked();
    shown.BlackWhite = CB_SW->isChecked();
    shown.Background = cb_Hintergrund->isChecked();
    shown.ZoomPosition = ZoomScroller->value();
    shown.PreviewOffset = PreviewOffset;
    shown.Headline = TextDlg->Headline();
    shown.CommentLines = TextDlg->CommentLines();
    return shown;
}

// The check boxes and the zoom are compared by value, so moving them and moving them back counts
// as no edit. The flag stands for the printer setup, the caption and a press in the picture; once
// set, it stays until the next Fill.
bool TPreviewDlg::Edited() const
{
    const TPreviewSettings now = Shown();
    return m_edited || now.Centred != m_filled.Centred || now.BlackWhite != m_filled.BlackWhite ||
           now.Background != m_filled.Background || now.ZoomPosition != m_filled.ZoomPosition;
}

void TPreviewDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TPreviewDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    FormResize();
}

void TPreviewDlg::FormShow()
{
    // A printer without a name leaves the general title in place.
    if (m_printer && !m_printer->printerName().isEmpty())
        setWindowTitle(m_printer->printerName());
    FormResize();
    RequestPaint();
}

void TPreviewDlg::FormResize()
{
    QWidget* side = findChild<QWidget*>(QStringLiteral("sidePanel"));
    const int sideW = side ? side->width() : 97;
    pvPanel->setGeometry(0, 0, std::max(0, width() - sideW), height());
    if (side)
        side->setGeometry(width() - sideW, 0, sideW, height());
    const int panelW = pvPanel->width(), panelH = pvPanel->height();
    // The proportions of upright A4, used when there is no printer or its page has no area. Only
    // the ratio of w to h matters below.
    double w = 210, h = 297;
    if (m_printer) {
        const QRect page = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
        if (page.width() > 0 && page.height() > 0) {
            w = page.width();
            h = page.height();
        }
    }
    QRect paper;
    bool landscape = !(w < h);
    // An upright page is fitted to the height first. In a panel of 400 x 510 the A4 page gets ph =
    // 500, pw = 353 and starts at x = 23.
    if (!landscape) {
        const int ph = panelH - 10;
        const int pw = int(w / h * ph);
        paper = QRect((panelW - pw) / 2, 5, pw, ph);
        // Here landscape means fitting to the width, whatever the page's shape. A panel only 300
        // wide cannot hold the 353, so the next step makes the page 290 x 410.
        if (paper.width() > panelW)
            landscape = true;
    }
    if (landscape) {
        const int pw = panelW - 10;
        const int ph = int(h / w * pw);
        paper = QRect(5, (panelH - ph) / 2, pw, ph);
        // A page fitted to the width can be too tall for a low panel, and then the height decides:
        // a 297 x 210 page in a panel of 800 x 300 would be 558 high and becomes 410 x 290.
        if (paper.height() > panelH) {
            const int ph2 = panelH - 10;
            const int pw2 = int(w / h * ph2);
            paper = QRect((panelW - pw2) / 2, 5, pw2, ph2);
        }
    }
    Paper->setGeometry(paper);
    pvPaintBox->setGeometry(0, 0, paper.width(), paper.height());
}

void TPreviewDlg::BitBtn1Click()
{
    if (!m_printer)
        return;
    QPrintDialog setup(m_printer, this);
    if (RunDialog(setup) != QDialog::Accepted)
        return;
    // Shown carries nothing of the printer, so Edited could not notice an accepted setup without
    // the flag.
    m_edited = true;
    if (!m_printer->printerName().isEmpty())
        setWindowTitle(m_printer->printerName());
    // The setup may have changed the paper or its orientation, so the page is fitted anew before
    // it is painted.
    FormResize();
    RequestPaint();
}

void TPreviewDlg::TextBtnClick()
{
    if (TextDlg->Edit()) {
        m_edited = true;
        // The owner hears of a new caption before the repaint is requested; a dialog closed
        // without a change skips the callback.
        if (OnBeschriftungChange)
            OnBeschriftungChange();
    }
    RequestPaint();
}

void TPreviewDlg::ZoomScrollerChange()
{
    if (OnZoomChange)
        OnZoomChange();
    RequestPaint();
}

void TPreviewDlg::CB_SWClick()
{
    RequestPaint();
}

void TPreviewDlg::RequestPaint()
{
    // update only schedules the painting, so several requests in a row, as while dragging, can end
    // in a single paint.
    pvPaintBox->update();
}

void TPreviewDlg::PaintBoxMouseDown(QPoint p)
{
    // The press alone counts as an edit, even when the mouse does not move afterwards, since it
    // also takes the picture out of centring.
    m_edited = true;
    CB_Mitte->setChecked(false);
    Dragging = true;
    LastMouse = p;
}

void TPreviewDlg::PaintBoxMouseMove(QPoint p)
{
    if (!Dragging)
        return;
    // Adds only the step since the last event: from (10, 10) to (13, 8) the offset grows by (3,
    // -2). LastMouse must follow, or the same distance would be added again with the next move.
    PreviewOffset += p - LastMouse;
    LastMouse = p;
    RequestPaint();
}

void TPreviewDlg::PaintBoxMouseUp()
{
    Dragging = false;
}

// ---- TKommentarDlg
// ----------------------------------------------------------------------------------------------

TKommentarDlg::TKommentarDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Lang3Q("Beschriftung bearbeiten", "Edit inscription", "Editer inscription"));
    GroupBox1 = new QGroupBox(Lang3Q("kommentierter Punkt", "Point", "Point"), this);
    auto* label2 = new QLabel(Lang3Q("x-Wert:", "x-value:", "Valeur x:"), GroupBox1);
    xEdit = new QLineEdit(GroupBox1);
    auto* label3 = new QLabel(Lang3Q("y-Wert:", "y-value:", "Valeur y:"), GroupBox1);
    yEdit = new QLineEdit(GroupBox1);
    auto* label4 = new QLabel(Lang3Q("Text:", "Text:", "Texte:"), GroupBox1);
    KommentarEdit = new QLineEdit(GroupBox1);
    defaultBtn =
        button(GroupBox1, Lang3Q("&Standardtext", "Default inscription", "Inscription par défaut"), {});
    FontBtn = button(GroupBox1, Lang3Q("Schri&ftart...", "&Font...", "&Fonte..."), {});
    BitBtn1 = button(
        this, Lang3Q("   Beschriftung &löschen", "      Delete inscription", "      Effacer inscription"),
        {});
    Button2 = button(this, Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), {});
    Button1 = button(this, QStringLiteral("&OK"), {});
    // The labels, the buttons and the edits beside the labels grow to their texts; the dialog grows with the
    // wider of the two rows.
    const int labelWidth = GrownWidth(60, {label2, label3, label4});
    const int labelGrow = labelWidth - 60;
    const int pointWidth = GrownWidth(119, {defaultBtn, FontBtn});
    const int deleteWidth = GrownWidth(130, {BitBtn1});
    const int okWidth = GrownWidth(78, {Button1, Button2});
    // Both lower buttons take the wider one's width, so the growth counts twice. With okWidth 90
    // and the other texts fitting, okGrow and grow are 24, the dialog is 339 wide and the delete
    // button keeps its 130.
    const int okGrow = 2 * (okWidth - 78);
    const int grow = std::max(labelGrow + pointWidth - 119, deleteWidth - 130 + okGrow);
    setFixedSize(315 + grow, 191);
    GroupBox1->setGeometry(8, 8, 299 + grow, 130);
    label2->setGeometry(10, 24, labelWidth, 20);
    xEdit->setGeometry(72 + labelGrow, 22, 90, 22);
    label3->setGeometry(10, 52, labelWidth, 20);
    yEdit->setGeometry(72 + labelGrow, 50, 90, 22);
    label4->setGeometry(10, 92, labelWidth, 20);
    // The labels push the field's left edge to the right and its width gives that back, so its
    // right edge stays at 289 + grow, in line with the two buttons above.
    KommentarEdit->setGeometry(72 + labelGrow, 90, 217 + grow - labelGrow, 22);
    defaultBtn->setGeometry(289 + grow - pointWidth, 20, pointWidth, 25);
    FontBtn->setGeometry(289 + grow - pointWidth, 50, pointWidth, 25);
    BitBtn1->setGeometry(8, 150, 130 + grow - okGrow, 30);
    Button2->setGeometry(146 + grow - okGrow, 150, okWidth, 30);
    // QRect::right is the last pixel inside, so adding 6 leaves a gap of 5 pixels.
    Button1->setGeometry(Button2->geometry().right() + 6, 150, okWidth, 30);
    Button1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(kResultDelete); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(kResultCancel); });
    connect(Button1, &QPushButton::clicked, this, [this] { done(kResultOk); });
    connect(defaultBtn, &QPushButton::clicked, this, [this] { defaultBtnClick(); });
    connect(FontBtn, &QPushButton::clicked, this, [this] { FontBtnClick(); });
}

// To be called once XValue and YValue are set and before the dialog runs. The texts kept here let
// FormClose tell an untouched field from a typed one.
void TKommentarDlg::FormShow()
{
    xEdit->setText(AnsiToQ(GeneralNumberText(XValue, 4, 4)));
    yEdit->setText(AnsiToQ(GeneralNumberText(YValue, 4, 4)));
    m_shownX = xEdit->text();
    m_shownY = yEdit->text();
}

bool TKommentarDlg::FormClose(QString* error)
{
    // A value whose text was left as shown keeps every digit (the text shows four).
    const auto read = [](const QLineEdit* edit, const QString& shown, double value, Extended& v) {
        v = value;
        // The text is parsed only when it differs from the one shown: 1.23456 appears rounded, but
        // an untouched field gives back 1.23456.
        return edit->text() == shown || ReadTypedNumber(QToAnsi(edit->text()), v);
    };
    Extended x = 0, y = 0;
    const bool okX = read(xEdit, m_shownX, XValue, x);
    // y is not read after x has failed, so the message names the first wrong field. XValue and
    // YValue are written only when both are valid, and a failure leaves the two as they were.
    const bool okY = okX && read(yEdit, m_shownY, YValue, y);
    if (!okX || !okY) {
        if (error)
            *error = Lang3Q("\"%1\" ist keine gültige Zahl.", "\"%1\" is not a valid number.",
                            "\"%1\" n'est pas un nombre valide.")
                         .arg(okX ? yEdit->text() : xEdit->text());
        return false;
    }
    XValue = x;
    YValue = y;
    return true;
}

void TKommentarDlg::defaultBtnClick()
{
    QString error;
    // The values are taken from the fields first, so the text names the point as typed. A wrong
    // number is reported and the inscription stays as it is.
    if (!FormClose(&error)) {
        ShowMessage(error, windowTitle(), MB_ICONERROR);
        return;
    }
    Text = "x=" + GeneralNumberText(XValue, 4, 4) + " ; y=" + GeneralNumberText(YValue, 4, 4);
    KommentarEdit->setText(AnsiToQ(Text));
}

void TKommentarDlg::FontBtnClick()
{
    // The font belongs to the caller. A choice is written through the pointer at once, so a caller
    // that wants to be able to cancel has to pass a copy, as EditAnnotation does.
    if (!CommentFont)
        return;
    QFont font = *CommentFont;
    bool chosen = false;
    if (fontPicker()) {
        chosen = fontPicker()(font, this);
    } else {
        // OK without a choice keeps the font as it was: the dialog would give a font of its own list in
        // points.
        QFontDialog dialog(*CommentFont, this);
        bool changed = false;
        // Connected after the dialog was given its starting font, so setting that font up does not
        // count as a choice.
        connect(&dialog, &QFontDialog::currentFontChanged, &dialog, [&changed] { changed = true; });
        chosen = RunDialog(dialog) == QDialog::Accepted && changed;
        font = dialog.selectedFont();
    }
    if (chosen)
        *CommentFont = font;
}

// Lets the user edit one annotation and returns the dialog's code. Deleting is left to the caller:
// kResultDelete comes back with the annotation untouched.
int EditAnnotation(TKommentar& annotation)
{
    TKommentarDlg dlg(annotation.window());
    dlg.KommentarEdit->setText(annotation.text());
    dlg.XValue = double(annotation.PointX);
    dlg.YValue = double(annotation.PointY);
    QFont font = annotation.font();
    dlg.CommentFont = &font;
    // Writes the numbers into the fields and has to follow the assignment of XValue and YValue;
    // without it the fields would be empty.
    dlg.FormShow();
    const int result = RunDialog(dlg);
    if (result != kResultOk)
        return result; // Abbrechen, Escape or the close box: nothing changes, the chosen font neither
    QString error;
    // The numbers are checked only after OK has closed the dialog. A wrong one drops the whole
    // edit, text and font included, and the caller sees a cancel.
    if (!dlg.FormClose(&error)) {
        ShowMessage(error, dlg.windowTitle(), MB_ICONERROR);
        return kResultCancel;
    }
    annotation.setFont(font);
    ShowAsTyped(annotation, dlg.KommentarEdit->text());
    // The size depends on the font and the text, so it is adjusted after both are set.
    annotation.adjustSize();
    // A value left as shown keeps the point with every digit it had.
    if (dlg.XValue != double(annotation.PointX))
        annotation.PointX = dlg.XValue;
    if (dlg.YValue != double(annotation.PointY))
        annotation.PointY = dlg.YValue;
    // Called last, when text, size and point are all final, and after every accepted edit, even if
    // the point did not move.
    if (annotation.OnPosChange)
        annotation.OnPosChange(&annotation);
    return result;
}

} // namespace mx
