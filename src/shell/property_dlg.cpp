/*
 * Shows a TPropPage as a modal dialog with one editor per row, and writes the user's changes
 * straight into the row objects. TDefault_Dlg::ExecPage hands the page to TPropScrollbox, which
 * makes a TPropEditor for each row; the editor builds the controls for its row's kind. A change
 * goes from control to row object to edited(), and the scroll box then refreshes the other rows
 * from their objects. Sizes run the opposite way: rows measure their text, the box aligns them and
 * FitToRows sizes the window. The colour functions at the top serve the colour rows.
 */
#include "shell/property_dlg.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/file_filter.h"
#include "core/folders.h"
#include "core/hotkey.h"
#include "core/translation.h"
#include "panel/text_room.h"
#include "panel/user_text.h"
#include "platform/accelerators.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

// ---- colours
// ------------------------------------------------------------------------------------------------

QColor ColorToQColor(TColor color)
{
    if (color < 0) {
        // System colours: 0x80000000 | index of the Windows colour table.
        const QPalette pal = QApplication::palette();
        switch (color & 0xFF) {
        case 5:
            return pal.color(QPalette::Base);
        case 8:
            return pal.color(QPalette::Text);
        case 13:
            return pal.color(QPalette::Highlight);
        case 14:
            return pal.color(QPalette::HighlightedText);
        case 16:
            return pal.color(QPalette::Dark);
        case 18:
            return pal.color(QPalette::ButtonText);
        case 20:
            return pal.color(QPalette::Light);
        case 23:
            return pal.color(QPalette::ToolTipText);
        case 24:
            return pal.color(QPalette::ToolTipBase);
        default:
            return pal.color(QPalette::Button);
        }
    }
    // Red sits in the lowest byte and blue in the highest: 0xFF8000 is red 0, green 128, blue 255.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Reverse of ColorToQColor for plain colours. Transparency is dropped and the result is not
// negative, so a system colour does not come back as one; callers that want to keep it must keep
// the old value.
TColor QColorToColor(const QColor& c)
{
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// Returns true on OK, and changes color only if another one was chosen. The dialog's custom
// colours are taken from the program's file before and written back after OK.
bool PickColorDialog(TColor& color, QWidget* parent)
{
    CustomColors custom;
    custom.fill(0xFFFFFF);
    // The array takes Qt's present custom colours first and the file's on top, then goes back to
    // Qt so that the dialog offers them.
    for (std::size_t i = 0; i < custom.size(); ++i)
        custom[i] = QColorToColor(QColorDialog::customColor(static_cast<int>(i)));
    LoadCustomColors(CustomColorsFile(), custom);
    for (std::size_t i = 0; i < custom.size(); ++i)
        QColorDialog::setCustomColor(static_cast<int>(i), ColorToQColor(custom[i]));

    const QColor shown = ColorToQColor(color);
    QColorDialog dlg(shown, parent);
    if (dlg.exec() != QDialog::Accepted) {
        // The dialog adds a custom colour to the program-wide ones at once (which Qt also keeps for the next
        // start): Abbrechen keeps none of them.
        for (std::size_t i = 0; i < custom.size(); ++i)
            QColorDialog::setCustomColor(static_cast<int>(i), ColorToQColor(custom[i]));
        return false;
    }
    // OK on the colour it started with keeps the stored value (a system colour stays one).
    if (dlg.selectedColor() != shown)
        color = QColorToColor(dlg.selectedColor());
    // Read again after the dialog, because the user may have added custom colours in it. A failed
    // save gives a warning and no more; the colour picked still counts.
    for (std::size_t i = 0; i < custom.size(); ++i)
        custom[i] = QColorToColor(QColorDialog::customColor(static_cast<int>(i)));
    if (!SaveCustomColors(CustomColorsSaveFile(), custom))
        qWarning("The custom colours could not be saved to %s.", qPrintable(CustomColorsSaveFile()));
    return true;
}

// color is a copy, so on Cancel the caller gets back the value it passed in.
TColor PickColor(TColor color, QWidget* parent)
{
    PickColorDialog(color, parent);
    return color;
}

// ---- TScrollBoxEx
// -------------------------------------------------------------------------------------------

TScrollBoxEx::TScrollBoxEx(QWidget* parent) : QScrollArea(parent)
{
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { barAction(a, true); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { barAction(a, false); });
    // Sideways zooming waits for the mouse button to be released, which the bar's signals do not
    // tell; eventFilter catches it.
    horizontalScrollBar()->installEventFilter(this);
}

// Without tracking a bar reports a new value when the slider is let go, so the content does not
// move while it is dragged.
void TScrollBoxEx::SetSmoothScrolling(bool on)
{
    m_smooth = on;
    horizontalScrollBar()->setTracking(on);
    verticalScrollBar()->setTracking(on);
}

// Handles an action of either bar. With WillsteZoom set, single and page steps zoom instead of
// scrolling: towards the start is zoom up, towards the end is zoom down. Dragging, and jumps to
// either end, are passed on as OnScroll.
void TScrollBoxEx::barAction(int action, bool horizontal)
{
    if (WillsteZoom && action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction) {
        const bool up =
            action == QAbstractSlider::SliderSingleStepSub || action == QAbstractSlider::SliderPageStepSub;
        const bool down =
            action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd;
        if (up || down) {
            // The action is not applied: the bar keeps its position and zooms instead.
            QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
            // Qt sends actionTriggered after it has moved the slider position but before it takes
            // it over as the value. Setting the position back to the present value here cancels
            // the step.
            bar->setSliderPosition(bar->value());
            if (horizontal) {
                // 1 stands for up and 2 for down. A held button repeats its action, which merely
                // sets the same mark again, so one press gives one zoom at the release.
                m_pendingZoom = up ? 1 : 2;
            } else if (up) {
                emit OnZoomUp();
            } else {
                emit OnZoomDown();
            }
            return;
        }
    }
    emit OnScroll(action, horizontal);
}

bool TScrollBoxEx::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == horizontalScrollBar() && event->type() == QEvent::MouseButtonRelease &&
        m_pendingZoom != 0) {
        const int dir = m_pendingZoom;
        // Cleared before the signal goes out, so whatever the zoom triggers finds no zoom still
        // pending. The event is passed on afterwards, as the bar needs the release to end its own
        // press.
        m_pendingZoom = 0;
        if (dir == 2)
            emit OnZoomDown();
        else
            emit OnZoomUp();
    }
    return QScrollArea::eventFilter(watched, event);
}

// ---- TPropEditor
// --------------------------------------------------------------------------------------------

namespace {

QString Q(const AnsiString& s)
{
    return AnsiToQ(s);
}

// Row and heading captions are labels: an accelerator mark in a caption ("Hints o&n/off") is not shown.
QString captionText(const AnsiString& s)
{
    return WithoutAccelerators(AnsiToQ(s));
}

QStringList QList_(const std::vector<AnsiString>& items)
{
    QStringList l;
    for (const auto& s : items)
        l << AnsiToQ(s);
    return l;
}

QStringList itemTexts(const QComboBox* cb)
{
    QStringList texts;
    for (int i = 0; i < cb->count(); ++i)
        texts << cb->itemText(i);
    return texts;
}

// Goes through ColorToQColor, so a system colour shows as the palette's present colour while the
// row object keeps its stored value.
void SetButtonColor(QPushButton* b, TColor c)
{
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 2px outset #c0c0c0; }")
                         .arg(ColorToQColor(c).name()));
}

} // namespace

TPropEditor::TPropEditor(TProp& prop, int index, QWidget* parent)
    : QFrame(parent), m_prop(&prop), m_index(index)
{
    setFrameShape(QFrame::NoFrame);
    setMinimumWidth(kMinWidth);

    NamePanel = new QFrame(this);
    NamePanel->setFrameShape(QFrame::NoFrame);
    NamePanel->setAutoFillBackground(true);
    QPalette pal = NamePanel->palette();
    pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    NamePanel->setPalette(pal);
    NamePanel->setGeometry(0, 0, kNameWidth, 22);
    NameLabel = new QLabel(captionText(prop.RowCaption), NamePanel);
    NameLabel->move(2, 4);
    NameLabel->adjustSize();

    PropPanel = new QFrame(this);
    PropPanel->setFrameShape(QFrame::NoFrame);
    ChangeBtn = new QToolButton(PropPanel);
    ChangeBtn->setText(QStringLiteral("..."));
    ChangeBtn->setFocusPolicy(Qt::TabFocus);
    ChangeBtn->hide();
    connect(ChangeBtn, &QToolButton::clicked, this, [this] { changeClick(); });

    // Needs both panels and the change button, which the cases in build() show, move or listen to.
    // It may also set the row's Height, so the fixed height is taken afterwards.
    build();
    setFixedHeight(m_prop->Height);
    LayoutPanels();
}

// Places a control and notes its first width and the gap to the control before it, from which
// fitControls lays the row out later. For the font row the list ends at 4 + 220 = 224 and the size
// box starts at 229, so its gap is 5. A negative height means the control's own size hint. The
// first control that can take the focus becomes m_main.
template <class W> W* TPropEditor::addControl(W* w, int left, int top, int width, int height)
{
    if (height < 0)
        height = w->sizeHint().height();
    w->setGeometry(left, top, width, height);
    const int previousRight = m_slots.empty() ? 0 : m_slots.back().control->geometry().right() + 1;
    m_slots.push_back({w, width, left - previousRight});
    m_controls.push_back(w);
    if (!m_main && w->focusPolicy() != Qt::NoFocus)
        m_main = w;
    return w;
}

namespace {

// A value control grows to its text: a list to its widest item (with its picture), a spin box to its widest
// value, an edit to the value it shows, a button to its caption. Never beyond what a screen beside the
// captions can show.
constexpr int kMaxValueWidth = 800;

// Width the present content asks for; 0 means no wish, and the control keeps its first width. An
// edit that hides its text gives 0, so its width does not follow what is typed.
int textWidth(const QWidget* w)
{
    if (const auto* cb = qobject_cast<const QComboBox*>(w))
        return ComboBoxWidth(*cb);
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text().isEmpty() ? 0 : TextWidth(*b);
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return spin->sizeHint().width();
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        if (e->echoMode() != QLineEdit::Normal || e->text().isEmpty())
            return 0;
        return LineEditWidth(*e, e->text());
    }
    return 0;
}

} // namespace

// Lays the controls out from left to right with their noted gaps. A control wider than planned
// pushes the next ones along: a font list grown from 220 to 300 ends at 304 and the size box moves
// from 229 to 309. Widths are worked out from the noted ones, so a row shrinks again when its text
// does.
void TPropEditor::fitControls()
{
    int right = 0;
    for (const Slot& slot : m_slots) {
        QWidget* c = slot.control;
        const int width = std::max(slot.width, std::min(textWidth(c), kMaxValueWidth));
        c->setGeometry(right + slot.gap, c->y(), width, c->height());
        right = c->geometry().right() + 1;
    }
}

void TPropEditor::build()
{
    // Kind() decides which class the row is cast to below, so the two must agree. Most cases
    // follow one pattern: make the controls, set m_refresh to copy the row object into them with
    // signals blocked, and connect their signals to copy back and call edited(). The lambdas hold
    // references to the row object, which must outlive this editor.
    TProp& p = *m_prop;
    // Row height from its main control, with a pixel to spare below: a control at top 1 and 24
    // high has its bottom at 24, which gives 26.
    auto mainHeight = [&](QWidget* w) { p.Height = w->geometry().bottom() + 1 + 1; };

    switch (p.Kind()) {
    case TPropKind::Caption: {
        auto& cap = static_cast<TCaptionProp&>(p);
        NamePanel->hide();
        PropPanel->setAutoFillBackground(true);
        QPalette pal = PropPanel->palette();
        pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::Dark));
        pal.setColor(QPalette::WindowText, Qt::white);
        PropPanel->setPalette(pal);
        HeadingLabel = new QLabel(PropPanel);
        QFont f = HeadingLabel->font();
        f.setBold(true);
        HeadingLabel->setFont(f);
        HeadingLabel->move(2, 4);
        PropPanel->setCursor(Qt::PointingHandCursor);
        // Tab reaches the heading (a click folds it without taking the focus); the keys fold it too.
        PropPanel->setFocusPolicy(Qt::TabFocus);
        PropPanel->installEventFilter(this);
        HeadingLabel->installEventFilter(this);
        // The text is read again at each refresh because a heading changes with its folded state.
        m_refresh = [this, &cap] {
            HeadingLabel->setText(captionText(cap.Text));
            HeadingLabel->adjustSize();
        };
        m_refresh();
        p.Height = HeadingLabel->sizeHint().height() + 8;
        break;
    }
    case TPropKind::Color: {
        auto& c = static_cast<TColorProp&>(p);
        auto* b = addControl(new QPushButton(PropPanel), 4, 4, 34, 17);
        b->setFocusPolicy(Qt::StrongFocus);
        connect(b, &QPushButton::clicked, this, [this] { changeClick(); });
        m_refresh = [b, &c] { SetButtonColor(b, c.Color); };
        m_refresh();
        ChangeBtn->show();
        // A click on the free part of the value panel does the same as the change button.
        m_clickTargets.push_back(PropPanel);
        break;
    }
    case TPropKind::FontName: {
        auto& fp = static_cast<TFontNameProp&>(p);
        auto* fonts = addControl(new QFontComboBox(PropPanel), 4, 1, 220);
        fonts->setMaxVisibleItems(40);
        auto* sizes = addControl(new QComboBox(PropPanel), 4 + 220 + 5, 1, 60);
        sizes->setEditable(true);
        sizes->setMaxVisibleItems(20);
        // Lists the sizes the font offers, or the standard ones if it names none. Clearing and
        // filling change the edit text, which would write a wrong FontSize without the blocker;
        // the stored size is shown even if the list lacks it.
        auto fillSizes = [sizes, &fp] {
            const QSignalBlocker block(sizes);
            sizes->clear();
            QList<int> pts = QFontDatabase::pointSizes(fp.FontName);
            if (pts.isEmpty())
                pts = QFontDatabase::standardSizes();
            for (int s : pts)
                sizes->addItem(QString::number(s));
            sizes->setEditText(QString::number(fp.FontSize));
        };
        m_refresh = [fonts, fillSizes, &fp] {
            const QSignalBlocker block(fonts);
            fonts->setCurrentFont(QFont(fp.FontName));
            fillSizes();
        };
        m_refresh();
        connect(fonts, &QFontComboBox::currentFontChanged, this, [this, &fp, fillSizes](const QFont& f) {
            // Stored before fillSizes, which looks up the sizes by this name.
            fp.FontName = f.family();
            fillSizes();
            edited();
        });
        connect(sizes, &QComboBox::currentTextChanged, this, [this, &fp](const QString& t) {
            bool ok = false;
            const int v = t.toInt(&ok);
            // An empty, non-numeric or zero text is ignored while the user types: the last valid
            // size stays in the row object.
            if (ok && v > 0) {
                fp.FontSize = v;
                edited();
            }
        });
        mainHeight(fonts);
        break;
    }
    case TPropKind::FontStyle: {
        auto& fs = static_cast<TFontStyleProp&>(p);
        const int h = fontMetrics().height() * 2;
        struct B {
            const char* text;
            bool TFontStyleProp::*field;
        };
        const B buttons[] = {{"BOLD", &TFontStyleProp::Bold},
                             {"ITALIC", &TFontStyleProp::Italic},
                             {"STRIKE", &TFontStyleProp::Strike},
                             {"UNDER", &TFontStyleProp::Under}};
        std::vector<QToolButton*> tbs;
        int left = 4;
        for (const B& b : buttons) {
            auto* tb = addControl(new QToolButton(PropPanel), left, 2, 47, h);
            tb->setText(QString::fromLatin1(b.text));
            tb->setCheckable(true);
            tb->setAutoRaise(true);
            QFont f = tb->font();
            if (b.field == &TFontStyleProp::Bold)
                f.setBold(true);
            else if (b.field == &TFontStyleProp::Italic)
                f.setItalic(true);
            else if (b.field == &TFontStyleProp::Strike)
                f.setStrikeOut(true);
            else
                f.setUnderline(true);
            tb->setFont(f);
            // The pointer to member is copied for the lambda, so one handler body serves four
            // flags. The loop variable itself is gone when the button is pressed.
            auto field = b.field;
            connect(tb, &QToolButton::toggled, this, [this, &fs, field](bool on) {
                fs.*field = on;
                edited();
            });
            tbs.push_back(tb);
            left += 48;
        }
        m_refresh = [tbs, &fs] {
            // Same order as the buttons table above; a new style needs its entry in both. The
            // blocker keeps setChecked from counting as an edit.
            const bool* v[] = {&fs.Bold, &fs.Italic, &fs.Strike, &fs.Under};
            for (std::size_t i = 0; i < tbs.size(); ++i) {
                const QSignalBlocker block(tbs[i]);
                tbs[i]->setChecked(*v[i]);
            }
        };
        m_refresh();
        p.Height = 2 + h + 1;
        break;
    }
    case TPropKind::Hotkey: {
        auto& hk = static_cast<THotkeyProp&>(p);
        auto* keys = addControl(new QComboBox(PropPanel), 4, 1, 80);
        keys->setMaxVisibleItems(40);
        keys->addItems(QList_(HotkeyNames()));
        // Connected after the names were added, because adding the first entry makes it current
        // and would overwrite KeyIndex.
        connect(keys, &QComboBox::currentIndexChanged, this, [this, &hk](int i) {
            // A list without a choice reports -1, which is stored as 0.
            hk.KeyIndex = std::max(0, i);
            edited();
        });
        int left = 4 + 80 + 1;
        struct B {
            const char* text;
            bool THotkeyProp::*field;
        };
        const B buttons[] = {
            {"Ctrl", &THotkeyProp::Ctrl}, {"Alt", &THotkeyProp::Alt}, {"Shift", &THotkeyProp::Shift}};
        std::vector<QToolButton*> tbs;
        for (const B& b : buttons) {
            auto* tb = addControl(new QToolButton(PropPanel), left, 1, 35, keys->height());
            tb->setText(QString::fromLatin1(b.text));
            tb->setCheckable(true);
            tb->setAutoRaise(true);
            auto field = b.field;
            connect(tb, &QToolButton::toggled, this, [this, &hk, field](bool on) {
                hk.*field = on;
                edited();
            });
            tbs.push_back(tb);
            left += 35 + 1;
        }
        auto* items = addControl(new QComboBox(PropPanel), left + 1, 1, 80);
        items->addItems(QList_(hk.Items));
        // The second list exists for each hotkey row but stays hidden when there is nothing to
        // choose; valueWidth leaves hidden controls out, so it takes no room in the row.
        items->setVisible(!hk.Items.empty());
        connect(items, &QComboBox::currentIndexChanged, this, [this, &hk](int i) {
            hk.ItemIndex = i;
            edited();
        });
        m_refresh = [keys, tbs, items, &hk] {
            const QSignalBlocker b1(keys), b2(items);
            keys->setCurrentIndex(hk.KeyIndex);
            // Must stay in the order Ctrl, Alt, Shift of the buttons above.
            const bool* v[] = {&hk.Ctrl, &hk.Alt, &hk.Shift};
            for (std::size_t i = 0; i < tbs.size(); ++i) {
                const QSignalBlocker block(tbs[i]);
                tbs[i]->setChecked(*v[i]);
            }
            if (!hk.Items.empty())
                items->setCurrentIndex(hk.ItemIndex);
        };
        m_refresh();
        mainHeight(keys);
        break;
    }
    case TPropKind::Combo:
    case TPropKind::ImageCombo: {
        auto& cp = static_cast<TComboProp&>(p);
        auto* cb = new QComboBox(PropPanel);
        if (p.Kind() == TPropKind::ImageCombo) {
            auto& ic = static_cast<TImageComboProp&>(p);
            QSize iconSize(0, 0);
            for (std::size_t i = 0; i < cp.Items.size(); ++i) {
                QIcon icon;
                // There may be fewer pictures than entries; the rest get an empty icon. The icon
                // size grows to the largest extent in both directions: pictures of 16 x 16 and 32
                // x 8 give 32 x 16.
                if (i < ic.Images.size()) {
                    icon = QIcon(QPixmap::fromImage(ic.Images[i]));
                    iconSize = iconSize.expandedTo(ic.Images[i].size());
                }
                cb->addItem(icon, Q(cp.Items[i]));
            }
            cb->setIconSize(iconSize);
            cb->setMaxVisibleItems(20);
        } else {
            cb->addItems(QList_(cp.Items));
            cb->setMaxVisibleItems(25);
        }
        addControl(cb, 4, 1, cp.Width);
        // Refresh refills a plain list when the entries differ. An image list keeps the entries
        // and pictures it was built with and just follows the index.
        const bool plain = p.Kind() == TPropKind::Combo;
        m_refresh = [cb, &cp, plain] {
            const QSignalBlocker block(cb);
            // A change handler may have refilled the list (a device's subdevices).
            if (plain && QList_(cp.Items) != itemTexts(cb)) {
                cb->clear();
                cb->addItems(QList_(cp.Items));
            }
            cb->setCurrentIndex(cp.ItemIndex);
        };
        m_refresh();
        connect(cb, &QComboBox::currentIndexChanged, this, [this, &cp](int i) {
            cp.ItemIndex = i;
            edited();
        });
        // A plain list sets the row height; an image list can raise it but leaves a larger height
        // given by the row as it is.
        if (p.Kind() == TPropKind::Combo)
            mainHeight(cb);
        else
            p.Height = std::max(p.Height, cb->height() + 2);
        break;
    }
    case TPropKind::EditCombo: {
        auto& ec = static_cast<TEditComboProp&>(p);
        auto* cb = addControl(new QComboBox(PropPanel), 4, 1, ec.Width);
        cb->setEditable(true);
        cb->setInsertPolicy(QComboBox::NoInsert);
        cb->setMaxVisibleItems(20);
        cb->addItems(QList_(ec.Items));
        m_refresh = [cb, &ec] {
            const QSignalBlocker block(cb);
            cb->setEditText(Q(ec.Text));
        };
        m_refresh();
        // This signal comes both for typed text and for a chosen entry, so one handler covers
        // both. Refresh restores the text alone; the entries are filled once.
        connect(cb, &QComboBox::currentTextChanged, this, [this, &ec](const QString& t) {
            ec.Text = QToAnsi(t);
            edited();
        });
        mainHeight(cb);
        break;
    }
    case TPropKind::Edit: {
        auto& ep = static_cast<TEditProp&>(p);
        auto* e = addControl(new QLineEdit(PropPanel), 4, 1, ep.Width);
        // A MaxLength of 0 means no limit of the row's own, and the edit keeps Qt's default.
        if (ep.MaxLength > 0)
            e->setMaxLength(ep.MaxLength);
        if (ep.Masked) {
            // The program's own mask character, not the desktop style's dot.
            e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }")
                                 .arg(AnsiToQ(AnsiString(1, kMaskChar)).at(0).unicode()));
            e->setEchoMode(QLineEdit::Password);
        }
        // The change button becomes the link button of the caption panel.
        ChangeBtn->setParent(NamePanel);
        // Tells LayoutPanels to place the button at the right end of the caption, and valueWidth
        // not to reserve room for it beside the value.
        ChangeBtnInName = true;
        ChangeBtn->setToolTip(Q(Lang3("Link öffnen", "Open link", "Ouvrir le lien")));
        m_refresh = [e, &ep] {
            const QSignalBlocker block(e);
            e->setText(Q(ep.Text));
        };
        m_refresh();
        connect(e, &QLineEdit::textChanged, this, [this, &ep](const QString& t) {
            ep.Text = QToAnsi(t);
            // What is typed may turn into a link or stop being one, so the button is shown or
            // hidden with the text.
            updateLinkButton();
            edited();
        });
        mainHeight(e);
        updateLinkButton();
        break;
    }
    case TPropKind::Memo: {
        auto& mp = static_cast<TMemoProp&>(p);
        auto* m = addControl(new QPlainTextEdit(PropPanel), 4, 1, mp.Width, mp.MemoHeight);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab moves to the next row instead of typing a tab into the text.
        m->setTabChangesFocus(true);
        m_refresh = [m, &mp] {
            const QSignalBlocker block(m);
            QStringList lines = QList_(mp.Lines);
            m->setPlainText(lines.join(QLatin1Char('\n')));
        };
        m_refresh();
        connect(m, &QPlainTextEdit::textChanged, this, [this, m, &mp] {
            // The lines are rebuilt from the whole text at each change. Splitting an empty text
            // would give one empty line, so it is left out and an empty memo has no lines.
            mp.Lines.clear();
            const QString t = m->toPlainText();
            if (!t.isEmpty())
                for (const QString& line : t.split(QLatin1Char('\n')))
                    mp.Lines.push_back(QToAnsi(line));
            edited();
        });
        p.Height = mp.MemoHeight + 5;
        break;
    }
    case TPropKind::Check: {
        auto& cp = static_cast<TCheckProp&>(p);
        auto* c = addControl(new QCheckBox(QStringLiteral(" "), PropPanel), 4, 5, 20);
        c->adjustSize();
        m_refresh = [c, &cp] {
            const QSignalBlocker block(c);
            c->setChecked(cp.Checked);
        };
        m_refresh();
        connect(c, &QCheckBox::toggled, this, [this, &cp](bool on) {
            cp.Checked = on;
            edited();
        });
        break;
    }
    case TPropKind::File:
    case TPropKind::SaveFile: {
        auto& fp = static_cast<TFileProp&>(p);
        const int bw = 20;
        // The row's width is shared between edit and browse button: 150 gives an edit of 130 and a
        // button of 20 starting at 134. The edit does not go below 20.
        auto* e = addControl(new QLineEdit(PropPanel), 4, 1, std::max(20, fp.Width - bw), 20);
        if (fp.MaxLength > 0)
            e->setMaxLength(fp.MaxLength);
        auto* browse = addControl(new QToolButton(PropPanel), 4 + e->width(), 1, bw, 20);
        browse->setText(QStringLiteral("…"));
        browse->setAutoRaise(true);
        m_refresh = [e, &fp] {
            const QSignalBlocker block(e);
            e->setText(Q(fp.Text));
        };
        m_refresh();
        connect(e, &QLineEdit::textChanged, this, [this, &fp](const QString& t) {
            fp.Text = QToAnsi(t);
            edited();
        });
        connect(browse, &QToolButton::clicked, this, [this, e, &fp] {
            // Open where the file is read from or written to; a relative name would start the dialog
            // in whatever folder the program was started from, often the root.
            QString start = Q(fp.Text).isEmpty() ? QString() : ResolveDataFile(Q(fp.Text));
            // If the file's folder does not exist, the dialog starts in the nearest folder above
            // that does. For /a/b/c.txt with only /a present, start becomes /a/b and then /a; the
            // climb ends at the root at the latest.
            if (!start.isEmpty() && !QFileInfo(QFileInfo(start).absolutePath()).isDir()) {
                start = QFileInfo(start).absolutePath();
                while (!QFileInfo(start).isDir())
                    start = QFileInfo(start).absolutePath();
            }
            QFileDialog dlg(this, Q(fp.RowCaption), start, QtFileFilter(AnsiToQ(fp.Filter)));
            dlg.setAcceptMode(fp.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            dlg.setFileMode(fp.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            QString ext = Q(fp.DefaultExt);
            // The suffix is wanted bare: "*.txt" becomes "txt". Qt adds it to a name typed without
            // one.
            ext.remove(QStringLiteral("*")).remove(QLatin1Char('.'));
            if (!ext.isEmpty())
                dlg.setDefaultSuffix(ext);
            // The chosen name is put into the edit, not into the row object; its textChanged
            // handler stores it and reports the edit like typed text.
            if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
                e->setText(dlg.selectedFiles().first());
        });
        p.Height = 1 + 20 + 1;
        break;
    }
    case TPropKind::Spin: {
        auto& sp = static_cast<TSpinProp&>(p);
        auto* s = addControl(new QSpinBox(PropPanel), 4, 1, sp.Width);
        // The range has to be set before the value, since a spin box pulls a value outside its
        // range to the nearest end.
        s->setRange(sp.Minimum, sp.Maximum);
        m_refresh = [s, &sp] {
            const QSignalBlocker block(s);
            s->setValue(sp.Value);
        };
        m_refresh();
        connect(s, &QSpinBox::valueChanged, this, [this, &sp](int v) {
            sp.SetValue(v);
            edited();
        });
        mainHeight(s);
        break;
    }
    case TPropKind::Range: {
        auto& rp = static_cast<TRangeProp&>(p);
        auto* e1 = addControl(new QLineEdit(PropPanel), 4, 1, 64);
        // The first edit ends at 4 + 64 = 68, so the second keeps a gap of 12 when fitControls
        // moves it. Both texts are stored as typed; nothing here compares them.
        auto* e2 = addControl(new QLineEdit(PropPanel), 80, 1, 64);
        m_refresh = [e1, e2, &rp] {
            const QSignalBlocker b1(e1), b2(e2);
            e1->setText(Q(rp.Text1));
            e2->setText(Q(rp.Text2));
        };
        m_refresh();
        connect(e1, &QLineEdit::textChanged, this, [this, &rp](const QString& t) {
            rp.Text1 = QToAnsi(t);
            edited();
        });
        connect(e2, &QLineEdit::textChanged, this, [this, &rp](const QString& t) {
            rp.Text2 = QToAnsi(t);
            edited();
        });
        mainHeight(e1);
        break;
    }
    case TPropKind::DayTime: {
        auto& dp = static_cast<TDayTimeProp&>(p);
        struct S {
            int left, max;
            const char* hint;
            int TDayTimeProp::*field;
        };
        // Left edge, highest value, hint and field of the three spin boxes. The boxes are 50 wide
        // and 50 apart, so they touch. The refresh below lists the fields in the same order.
        const S spins[] = {{4, 23, "H", &TDayTimeProp::Hour},
                           {54, 59, "M", &TDayTimeProp::Minute},
                           {104, 59, "S", &TDayTimeProp::Second}};
        std::vector<QSpinBox*> boxes;
        for (const S& s : spins) {
            auto* sb = addControl(new QSpinBox(PropPanel), s.left, 1, 50);
            sb->setRange(0, s.max);
            sb->setToolTip(QString::fromLatin1(s.hint));
            auto field = s.field;
            connect(sb, &QSpinBox::valueChanged, this, [this, &dp, field](int v) {
                dp.*field = v;
                edited();
            });
            boxes.push_back(sb);
        }
        m_refresh = [boxes, &dp] {
            const int* v[] = {&dp.Hour, &dp.Minute, &dp.Second};
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const QSignalBlocker block(boxes[i]);
                boxes[i]->setValue(*v[i]);
            }
        };
        m_refresh();
        mainHeight(boxes.front());
        break;
    }
    case TPropKind::Format:
    case TPropKind::Sync:
    case TPropKind::Frame:
    case TPropKind::Dialog: {
        auto* l = new QLabel(PropPanel);
        l->move(4, 4);
        // Entered as a control without a slot: valueWidth counts the label's width, but
        // fitControls does not move or widen it.
        m_controls.push_back(l);
        // The texts a sub-dialog took (a delimiter, a frame's prefix and suffix) are shown as typed.
        if (p.Kind() == TPropKind::Format) {
            auto& fp = static_cast<TFormatProp&>(p);
            m_refresh = [l, &fp] { ShowAsTyped(*l, Q(fp.KindText())); };
        } else if (p.Kind() == TPropKind::Sync) {
            auto& sp = static_cast<TSyncProp&>(p);
            m_refresh = [l, &sp] { ShowAsTyped(*l, Q(sp.Text)); };
        } else if (p.Kind() == TPropKind::Frame) {
            auto& fr = static_cast<TFrameProp&>(p);
            m_refresh = [l, &fr] { ShowAsTyped(*l, Q(fr.Text())); };
        } else {
            QFont f = l->font();
            f.setUnderline(true);
            f.setPixelSize(14);
            l->setFont(f);
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, Qt::blue);
            l->setPalette(pal);
            l->setCursor(Qt::PointingHandCursor);
            auto& dp = static_cast<TDialogProp&>(p);
            m_refresh = [l, &dp] { l->setText(Q(dp.Link.empty() ? TDialogProp::LinkText() : dp.Link)); };
        }
        // A copy of the refresh chosen above. The new lambda calls the copy, as calling m_refresh
        // itself would never end, and then fits the label to its text so that valueWidth measures
        // the right width.
        auto inner = m_refresh;
        m_refresh = [l, inner] {
            inner();
            l->adjustSize();
        };
        m_refresh();
        ChangeBtn->show();
        m_clickTargets.push_back(PropPanel);
        m_clickTargets.push_back(l);
        break;
    }
    }
    // Clicks on these widgets reach eventFilter, which treats them like the change button.
    // Headings installed their filters in their own case.
    for (QWidget* w : m_clickTargets)
        w->installEventFilter(this);
    fitControls();
}

// The row object's own handler runs first, as it may change other rows; OnEdited then lets the
// scroll box show them.
void TPropEditor::edited()
{
    m_prop->Edited();
    if (OnEdited)
        OnEdited();
}

// Disables the value side and greys the caption by its text colour. An edit row's link button sits
// in the caption panel, so it stays usable in a disabled row.
void TPropEditor::ApplyEnabled()
{
    PropPanel->setEnabled(m_prop->Enabled);
    QPalette pal = NameLabel->palette();
    pal.setColor(QPalette::WindowText, m_prop->Enabled ? QColor(Qt::black) : QColor(128, 128, 128));
    NameLabel->setPalette(pal);
}

// Shows the row object's present state: caption, value, widths and link button. Signals are
// blocked inside m_refresh, so this does not count as an edit and does not lead back to edited().
void TPropEditor::Refresh()
{
    if (m_prop->Kind() != TPropKind::Caption && NameLabel->text() != captionText(m_prop->RowCaption)) {
        NameLabel->setText(captionText(m_prop->RowCaption));
        NameLabel->adjustSize();
    }
    if (m_refresh)
        m_refresh();
    // A refilled list or a value set by another row may need more room.
    fitControls();
    if (m_prop->Kind() == TPropKind::Edit)
        updateLinkButton();
}

// Called by the change button and by clicks on the value panel. For an edit row the button opens
// the link and changes no value, so nothing needs refreshing; other rows let their object act and
// then show the result.
void TPropEditor::changeClick()
{
    if (m_prop->Kind() == TPropKind::Edit) {
        static_cast<TEditProp&>(*m_prop).OpenLink();
        return;
    }
    m_prop->ChangeClick();
    Refresh();
    // A dialog row may have chosen the values of other rows (a module's host and port): they show them.
    if (OnEdited)
        OnEdited();
}

// A masked text does not offer a link, whatever it contains.
void TPropEditor::updateLinkButton()
{
    if (m_prop->Kind() != TPropKind::Edit)
        return;
    const auto& ep = static_cast<TEditProp&>(*m_prop);
    const bool link = !ep.Masked && ep.Link().kind != TEditLink::None;
    ChangeBtn->setVisible(link);
}

bool TPropEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Keys and focus are handled on the panel, because that is the widget Tab reaches; the label
    // does not take the focus.
    if (m_prop->Kind() == TPropKind::Caption && watched == PropPanel && headingKey(event))
        return true;
    // Acts on the release of the left button. Returning true ends the event here, so a click on a
    // heading's label does not reach its panel as a second one and fold it back.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (m_prop->Kind() == TPropKind::Caption && (watched == PropPanel || watched == HeadingLabel)) {
            if (OnHeadingClick)
                OnHeadingClick(m_index);
            return true;
        }
        for (QWidget* w : m_clickTargets)
            if (watched == w) {
                changeClick();
                return true;
            }
    }
    return QFrame::eventFilter(watched, event);
}

bool TPropEditor::headingKey(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The heading with the focus is framed in its text colour.
        PropPanel->setFrameStyle(event->type() == QEvent::FocusIn ? QFrame::Box | QFrame::Plain
                                                                  : QFrame::NoFrame);
        return false;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift too: "+" is a shifted key on some keyboards.
        if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
            return false;
        // "+" opens a closed section and "-" closes an open one; Space and Enter switch either
        // way.
        const bool collapsed = static_cast<const TCaptionProp&>(*m_prop).Collapsed;
        bool toggle = false;
        switch (key->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            toggle = true;
            break;
        case Qt::Key_Plus:
            toggle = collapsed;
            break;
        case Qt::Key_Minus:
            toggle = !collapsed;
            break;
        default:
            return false;
        }
        if (toggle && OnHeadingClick)
            OnHeadingClick(m_index);
        // The key is used up even when nothing was to be done. Passed on, Enter would reach the
        // dialog and press its default OK button.
        return true;
    }
    default:
        return false;
    }
}

void TPropEditor::SetNameWidth(int w)
{
    NamePanel->resize(w, NamePanel->height());
    LayoutPanels();
}

int TPropEditor::NameWidth() const
{
    return NamePanel->width();
}

// Divides the row between caption and value; a heading takes the full width. With a row of 400 and
// a caption of 150, the value panel starts at 150, is 250 wide, and its 20 pixel button sits at
// 230. The lower bounds of 0 matter while a row is narrower than its caption.
void TPropEditor::LayoutPanels()
{
    const int h = height();
    if (m_prop->Kind() == TPropKind::Caption) {
        PropPanel->setGeometry(0, 0, width(), h);
    } else {
        NamePanel->setGeometry(0, 0, NamePanel->width(), h);
        PropPanel->setGeometry(NamePanel->width(), 0, std::max(0, width() - NamePanel->width()), h);
    }
    if (ChangeBtnInName)
        ChangeBtn->setGeometry(std::max(0, NamePanel->width() - 20), 0, 20, std::min(h, 22));
    else
        ChangeBtn->setGeometry(std::max(0, PropPanel->width() - 20), 0, 20, h);
    // The button shares its panel with the caption or the controls and must lie on top of them to
    // be seen and clicked.
    ChangeBtn->raise();
}

void TPropEditor::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    LayoutPanels();
}

// ---- TPropScrollbox
// -----------------------------------------------------------------------------------------

TPropScrollbox::TPropScrollbox(QWidget* parent) : TScrollBoxEx(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The scroll area does not size the inner widget; ArrangeRows and FitRowWidths do, and the
    // scroll bars follow from that size.
    setWidgetResizable(false);
    m_inner = new QWidget;
    setWidget(m_inner);
}

// Replaces the rows by those of another page, or clears them for a null one. The editors refer to
// the page's row objects, so FreeRows has to run before the page goes away.
void TPropScrollbox::SetPage(TPropPage* page)
{
    FreeRows();
    m_page = page;
    if (!page)
        return;
    const int w = std::max(TPropEditor::kMinWidth, viewport()->width());
    for (std::size_t i = 0; i < page->RowList.size(); ++i) {
        auto* ed = new TPropEditor(*page->RowList[i], static_cast<int>(i), m_inner);
        // The height is read after the editor exists, since its constructor may have changed it.
        // ArrangeRows sets the final positions.
        ed->setGeometry(0, page->RowList[i]->Top, w, page->RowList[i]->Height);
        ed->OnHeadingClick = [this](int index) { ToggleSection(index); };
        // A change handler may grey other rows or choose their value (a list falling back to its first
        // entry): every other row shows its model again; the edited one keeps its widget as the user left it.
        ed->OnEdited = [this, ed] {
            for (TPropEditor* e : m_editors) {
                if (e != ed)
                    e->Refresh();
                e->ApplyEnabled();
            }
            // A row that now needs more room (a caption that changed with the choice, a refilled list)
            // widens the page.
            if (!m_editors.empty() && (captionWidth() > m_editors.front()->NameWidth() ||
                                       valueWidth() > RowWidth() - m_editors.front()->NameWidth()))
                emit OnLayoutChange();
        };
        ed->ApplyEnabled();
        ed->show();
        m_editors.push_back(ed);
    }
    // The page calls these when its layout changes or it wants to be shown from the top. They
    // capture this box and are taken off again in FreeRows.
    page->OnLayoutChange = [this] { emit OnLayoutChange(); };
    page->OnScrollToTop = [this] { verticalScrollBar()->setValue(0); };
}

// The editors are deleted at once, so this must not run from within one of their own signals. It
// also works when no page is set.
void TPropScrollbox::FreeRows()
{
    for (TPropEditor* ed : m_editors)
        delete ed;
    m_editors.clear();
    if (m_page) {
        m_page->OnLayoutChange = nullptr;
        m_page->OnScrollToTop = nullptr;
    }
    m_page = nullptr;
    m_inner->resize(0, 0);
}

TPropEditor* TPropScrollbox::EditorOf(const TProp* prop) const
{
    for (TPropEditor* ed : m_editors)
        if (&ed->Prop() == prop)
            return ed;
    return nullptr;
}

// Lets the page compute the positions, then moves the editors there. A row is shown if it is both
// Visible and Shown. Refreshing comes before measuring the width here and in the steps that
// follow, so they see the present texts.
void TPropScrollbox::ArrangeRows()
{
    if (!m_page)
        return;
    m_page->ArrangeRows();
    int width = 0;
    for (TPropEditor* ed : m_editors) {
        const TProp& p = ed->Prop();
        ed->setVisible(p.Visible && p.Shown);
        ed->move(0, p.Top);
        ed->Refresh(); // headings show their "..." state
        width = std::max(width, ed->width());
    }
    m_inner->resize(width, m_page->TotalHeight);
}

// Width of the caption column for the whole page: the longest caption plus 10, and at least 100. A
// longest text of 83 gives 100, one of 140 gives 150.
int TPropScrollbox::captionWidth() const
{
    int w = 0;
    for (TPropEditor* ed : m_editors)
        w = std::max(w, ed->NameLabel->fontMetrics().horizontalAdvance(ed->NameLabel->text()));
    return std::max(w + 10, 100);
}

void TPropScrollbox::AlignCaptions()
{
    const int w = captionWidth();
    for (TPropEditor* ed : m_editors)
        ed->SetNameWidth(w);
}

// Width the values need beside the captions, taken over all rows, hidden rows included, so folding
// a section does not change it. A heading counts with its text alone. At least 100, with 4 pixels
// of margin.
int TPropScrollbox::valueWidth() const
{
    int m = 0;
    for (TPropEditor* ed : m_editors) {
        if (ed->Prop().Kind() == TPropKind::Caption) {
            m = std::max(m, ed->HeadingLabel->fontMetrics().horizontalAdvance(ed->HeadingLabel->text()));
            continue;
        }
        int right = 0;
        // isHidden asks whether the control itself was hidden. isVisible would be false for all of
        // them while the dialog is not yet on the screen, which is when it is first measured.
        for (QWidget* c : ed->Controls())
            if (!c->isHidden())
                right = std::max(right, c->geometry().right() + 1);
        // A shown change button sits right of the value, not over it.
        if (!ed->ChangeBtnInName && !ed->ChangeBtn->isHidden())
            right += ed->ChangeBtn->width();
        m = std::max(m, right);
    }
    return std::max(m + 4, 100);
}

// Gives the rows one common width. It relies on AlignCaptions having made the caption columns
// equal.
void TPropScrollbox::FitRowWidths()
{
    const int m = valueWidth();
    for (TPropEditor* ed : m_editors) {
        // If caption and value together stay below the minimum, the caption column takes up the
        // difference, so that the row is exactly kMinWidth wide.
        if (ed->NameWidth() + m < TPropEditor::kMinWidth)
            ed->SetNameWidth(TPropEditor::kMinWidth - m);
        ed->resize(ed->NameWidth() + m, ed->height());
    }
    if (m_page)
        m_inner->resize(RowWidth(), m_page->TotalHeight);
}

// The first row stands for all, as FitRowWidths makes them equally wide; 0 when there are none.
int TPropScrollbox::RowWidth() const
{
    return m_editors.empty() ? 0 : m_editors.front()->width();
}

void TPropScrollbox::ToggleSection(int index)
{
    if (m_page)
        m_page->ToggleSection(index); // arranges the model and fires OnLayoutChange
    // Arranges the rows here as well, so they move even if nobody listens to OnLayoutChange.
    ArrangeRows();
}

// ---- TDefault_Dlg
// -------------------------------------------------------------------------------------------

TDefault_Dlg::TDefault_Dlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Default_Dlg"));
    setMinimumWidth(kMinDialogWidth);
    setMaximumHeight(400);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PropScrollbox = new TPropScrollbox(this);
    layout->addWidget(PropScrollbox, 1);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(47);
    auto* bl = new QHBoxLayout(Panel1);
    bl->setContentsMargins(8, 8, 8, 8);
    PinBtn = new QToolButton(Panel1);
    PinBtn->setFixedSize(24, 24);
    PinBtn->setText(QStringLiteral("⇄"));
    PinBtn->setToolTip(Lang3Q("Anschlüsse...", "Pins connections...", "Raccordements..."));
    PinBtn->hide();
    OKBtn = new QPushButton(QStringLiteral("&OK"), Panel1);
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    CancelBtn = new QPushButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), Panel1);
    CancelBtn->setAutoDefault(false);
    bl->addWidget(PinBtn);
    bl->addStretch(1);
    bl->addWidget(OKBtn);
    bl->addWidget(CancelBtn);
    layout->addWidget(Panel1);

    connect(OKBtn, &QPushButton::clicked, this, [this] { done(kPropOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kPropCancel); });
    connect(PinBtn, &QToolButton::clicked, this, [this] {
        if (OnPinClick)
            OnPinClick(windowTitle());
    });
    connect(PropScrollbox, &TPropScrollbox::OnLayoutChange, this, [this] {
        // The page may have changed its caption or its pin button along with its rows. No page is
        // set while the dialog is closed, and there is nothing to take over then.
        if (m_page) {
            PinBtn->setEnabled(m_page->PinBtnEnabled);
            setWindowTitle(m_page->DisplayCaption());
        }
        FitToRows();
        FitToRows();
    });
}

// Esc and the close box give the same answer as the Cancel button instead of QDialog's 0.
void TDefault_Dlg::reject()
{
    done(kPropCancel);
}

// Help needs a context other than 0 and is off while RuntimeMode answers true. If RuntimeMode was
// not set, that counts as not running.
bool TDefault_Dlg::HelpAvailable() const
{
    return HelpContext() != 0 && !(RuntimeMode && RuntimeMode());
}

// The page's Run controls the showing and gets ExecPage as the way to do it; the result is the one
// Run returns.
int TDefault_Dlg::ShowPage(TPropPage& page)
{
    return page.Run([this](TPropPage& p) { return ExecPage(p); });
}

// Prepares the window for the page, runs it, and puts the window back into its empty state so that
// the same dialog can serve the next page.
int TDefault_Dlg::ExecPage(TPropPage& page)
{
    m_page = &page;
    setWindowTitle(page.DisplayCaption());
    PinBtn->setVisible(page.ShowPinBtn);
    PinBtn->setEnabled(page.PinBtnEnabled);
    // Changing a window flag hides a window in Qt, so this belongs before exec and not into the
    // layout handler.
    setWindowFlag(Qt::WindowContextHelpButtonHint, HelpAvailable());

    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int sh = screen ? screen->geometry().height() : 768;
    // Three quarters of the screen's height: 1080 gives 810, and the 768 assumed without a screen
    // gives 576. FitToRows uses this number as its ceiling.
    m_heightLimit = sh - sh / 4;
    setMaximumHeight(m_heightLimit);
    PropScrollbox->SetPage(&page);
    // Needs the editors from SetPage, and goes before the focus is set because it decides which
    // rows are shown.
    FitToRows();
    setInitialFocus();

    const int result = exec();

    // Done before returning to the caller, which may then destroy the page: afterwards no editor
    // refers to its rows and its callbacks are cleared.
    PropScrollbox->FreeRows();
    PinBtn->hide();
    PinBtn->setEnabled(true);
    m_heightLimit = 400;
    setMaximumHeight(m_heightLimit);
    m_page = nullptr;
    return result == kPropOk ? kPropOk : kPropCancel;
}

// Fits the window to the page in a fixed order: rows placed and refreshed, caption column
// measured, then values and row widths. Swapping the steps would measure old texts or unequal
// captions.
void TDefault_Dlg::FitToRows()
{
    PropScrollbox->ArrangeRows();
    PropScrollbox->AlignCaptions();
    PropScrollbox->FitRowWidths();
    const int total = PropScrollbox->TotalHeight();
    // A page without rows keeps the present width.
    int w = width();
    // Not minimumWidth(): the last fixed size set it, and the next page, or the same one opened again, would
    // start from the previous width.
    if (!PropScrollbox->Editors().empty())
        w = std::max(kMinDialogWidth, PropScrollbox->RowWidth());
    // With a limit of 810 and a button panel of 47, rows of 300 give a window 347 high. Rows of
    // 900 want 947, are cut to 810, and the window gets 18 pixels more in width.
    const int wanted = total + Panel1->height();
    // Not maximumHeight(): the last fixed size set it, and a page that grows while open may grow again.
    const int h = std::min(wanted, m_heightLimit);
    // The maximum height cut the page: room for the vertical scroll bar.
    if (wanted > h)
        w += 18;
    setFixedSize(w, h);
}

// Picks the first control that takes the focus, is enabled and is not hidden. Headings have no
// entry in Controls(), and the labels of dialog rows do not take the focus, so both are passed
// over.
void TDefault_Dlg::setInitialFocus()
{
    for (TPropEditor* ed : PropScrollbox->Editors()) {
        for (QWidget* c : ed->Controls()) {
            if (c->focusPolicy() != Qt::NoFocus && c->isEnabled() && !c->isHidden()) {
                c->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
}

void TDefault_Dlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        if (HelpAvailable() && OnHelp)
            OnHelp(HelpContext());
        // F1 counts as handled even without help to show, so it does not travel on to a parent
        // window.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The title bar's help button arrives as this event and leads to the same help as F1. It is used
// up either way.
bool TDefault_Dlg::event(QEvent* event)
{
    if (event->type() == QEvent::EnterWhatsThisMode) {
        if (HelpAvailable() && OnHelp)
            OnHelp(HelpContext());
        return true;
    }
    return QDialog::event(event);
}

} // namespace mx
