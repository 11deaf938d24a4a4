/*
 * Edits the frame and background of a panel element in a modal dialog with a live preview. Edit
 * drives one round: Fill copies the caller's values into the controls, exec runs the dialog, and
 * Take copies them back only after OK. The two colours live in m_frameColour and m_background,
 * since the swatch buttons merely display them. Control changes lead to UpdatePreview, which hands
 * colours and widths to a small panel that paints itself. InstallFrameDialog registers Edit as the
 * program's frame dialog service, and the destructor takes it back.
 */
#include "shell/frame_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/folders.h"
#include "core/translation.h"
#include "panel/fp_element.h"
#include "panel/panel_globals.h"
#include "panel/view_keys.h"
#include "shell/property_dlg.h"

namespace mx {

namespace {

constexpr int kHelpTopic = 5200;

// The preview panel: outer bevel, border in the frame colour, inner bevel, each bevel as wide as the bevel
// width; its child shape shows the background.
class TFramePreview : public QFrame {
public:
    // The fields below may be set in any order, but nothing is redrawn until Apply is called.
    explicit TFramePreview(QWidget* parent) : QFrame(parent) {}
    int Outer = bvNone;
    int Inner = bvNone;
    int BevelWidth = 1;
    int BorderWidth = 0;
    // Owned by Qt as a child widget, not through this pointer. It is null until the dialog's
    // constructor sets it, hence the test in Apply.
    QFrame* Shape = nullptr;

    void Apply()
    {
        // The background starts where the painted rings end. An outer bevel of width 2, a border
        // of 5 and no inner bevel give an inset of 2 + 5 + 0 = 7 pixels on each side. The sum must
        // agree with the steps in paintEvent, or the shape covers part of the frame or leaves a
        // gap.
        const int inset = (Outer != bvNone ? BevelWidth : 0) + BorderWidth + (Inner != bvNone ? BevelWidth : 0);
        if (Shape)
            Shape->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
        update();
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QFrame::resizeEvent(e);
        // The shape has no layout, so its geometry must be worked out again for each new size.
        Apply();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QRect r = rect();
        // The whole area gets the frame colour first; the border is simply what the bevels and the
        // shape leave uncovered.
        p.fillRect(r, palette().color(QPalette::Window));
        // Captures r by reference and shrinks it by one pixel per ring, so each call starts where
        // the one before stopped.
        auto bevel = [&](int kind) {
            if (kind == bvNone)
                return;
            const QColor light = Qt::white, dark = Qt::gray;
            // Light falls from the top left: a raised bevel is white there and grey at the bottom
            // right, a lowered one the reverse.
            const QColor topLeft = kind == bvRaised ? light : dark;
            const QColor bottomRight = kind == bvRaised ? dark : light;
            // The size test ends the loop once the rectangle is used up, so a bevel width of 100
            // in a 120 pixel panel does not turn it inside out.
            for (int i = 0; i < BevelWidth && r.width() > 1 && r.height() > 1; ++i) {
                p.setPen(topLeft);
                p.drawLine(r.topLeft(), r.topRight());
                p.drawLine(r.topLeft(), r.bottomLeft());
                // Drawn second, so the corners at the bottom left and top right take this colour.
                p.setPen(bottomRight);
                p.drawLine(r.bottomLeft(), r.bottomRight());
                p.drawLine(r.topRight(), r.bottomRight());
                r.adjust(1, 1, -1, -1);
            }
        };
        // Outer bevel, border, inner bevel: the order matters because each step works on the
        // rectangle the former one left.
        bevel(Outer);
        r.adjust(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
        bevel(Inner);
    }
};

// The background inside the preview frame: the background colour, outlined by a grey dotted line (the
// element itself has no such edge, so no solid one may suggest it).
class TPreviewShape : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        // Width 0 is a cosmetic pen, which stays one pixel wide under scaling.
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 0, Qt::DotLine));
        // A one pixel outline reaches one pixel beyond the rectangle's width and height, so
        // without the -1 the right and bottom edges would be clipped.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Changes only the look of the button. The colour itself is kept in the dialog's members, which is
// why SetFrameColour and SetBackgroundColour do both together.
void setSwatch(QPushButton* swatch, TColor colour)
{
    swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;")
                              .arg(ColorToQColor(colour).name()));
}

// The position in the list is the bevel number: the dialog passes currentIndex on as BevelInner
// and BevelOuter and the preview compares it with the bv constants. Reordering the entries would
// change the meaning of stored values.
QStringList bevelItems()
{
    return {Lang3Q("Kein", "None", "Aucun"), Lang3Q("Vertiefung", "Lowered", "Enfoncé"),
            Lang3Q("Erhöhung", "Raised", "Surélevé")};
}

} // namespace

TPanelDlg::TPanelDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PanelDlg"));
    setWindowTitle(FrameBackgroundCaption());
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    // Both swatch handlers ask for a colour through this member, so it can be replaced; if it is
    // empty they keep the present colour.
    PickColour = [this](TColor c) { return PickColor(c, this); };

    auto* layout = new QGridLayout(this);

    GB_Rand = new QGroupBox(Lang3Q("Rand", "Frame", "Bordure"), this);
    auto* rand = new QGridLayout(GB_Rand);
    se_Border = new QSpinBox(GB_Rand);
    se_Border->setObjectName(QStringLiteral("se_Border"));
    se_Border->setRange(0, 100);
    cb_Outer = new QComboBox(GB_Rand);
    cb_Outer->setObjectName(QStringLiteral("cb_Outer"));
    cb_Outer->addItems(bevelItems());
    cb_Inner = new QComboBox(GB_Rand);
    cb_Inner->setObjectName(QStringLiteral("cb_Inner"));
    cb_Inner->addItems(bevelItems());
    se_Bevel = new QSpinBox(GB_Rand);
    se_Bevel->setObjectName(QStringLiteral("se_Bevel"));
    se_Bevel->setRange(0, 100);
    rand->addWidget(new QLabel(Lang3Q("Randbreite:", "Frame width:", "Largeur bordure:"), GB_Rand), 0, 0);
    rand->addWidget(se_Border, 0, 1);
    rand->addWidget(new QLabel(Lang3Q("Äusserer Rand:", "Outer frame:", "Bordure externe:"), GB_Rand), 1, 0);
    rand->addWidget(cb_Outer, 1, 1);
    rand->addWidget(new QLabel(Lang3Q("Innerer Rand:", "Inner frame:", "Bordure intérieur:"), GB_Rand), 2, 0);
    rand->addWidget(cb_Inner, 2, 1);
    rand->addWidget(new QLabel(Lang3Q("Höhe/Tiefe:", "Pen width:", "Pen width:"), GB_Rand), 3, 0);
    rand->addWidget(se_Bevel, 3, 1);
    layout->addWidget(GB_Rand, 0, 0);

    GB_Randfarbe = new QGroupBox(Lang3Q("Randfarbe", "Frame colour", "Couleur bordure"), this);
    auto* rf = new QGridLayout(GB_Randfarbe);
    // These two buttons and the background pair sit in different group boxes, so Qt keeps each
    // pair exclusive on its own.
    rb_Individuell = new QRadioButton(
        Lang3Q("&individuelle Farbe:", "&individual colour:", "&couleur individuellement:"), GB_Randfarbe);
    rb_Anpassen = new QRadioButton(Lang3Q("an &Frontplatte anpassen", "&match with frontpanel",
                                          "a&dapter avant panneau de contrôle"),
                                   GB_Randfarbe);
    ColorShape = new QPushButton(GB_Randfarbe);
    ColorShape->setObjectName(QStringLiteral("ColorShape"));
    ColorShape->setFixedSize(40, 20);
    rf->addWidget(rb_Individuell, 0, 0);
    rf->addWidget(ColorShape, 0, 1);
    rf->addWidget(rb_Anpassen, 1, 0, 1, 2);
    layout->addWidget(GB_Randfarbe, 1, 0);

    GB_Hintergrund = new QGroupBox(Lang3Q("Hintergrundfarbe", "Background colour", "Couleur fond"), this);
    auto* hf = new QGridLayout(GB_Hintergrund);
    rb_BK_Individuell = new QRadioButton(
        Lang3Q("i&ndividuelle Farbe:", "&individual colour:", "c&ouleur individuellement:"), GB_Hintergrund);
    rb_BK_Anpassen = new QRadioButton(Lang3Q("an F&rontplatte anpassen", "&match with frontpanel",
                                             "ada&pter avant panneau de contrôle"),
                                      GB_Hintergrund);
    BK_Shape = new QPushButton(GB_Hintergrund);
    BK_Shape->setObjectName(QStringLiteral("BK_Shape"));
    BK_Shape->setFixedSize(40, 20);
    hf->addWidget(rb_BK_Individuell, 0, 0);
    hf->addWidget(BK_Shape, 0, 1);
    hf->addWidget(rb_BK_Anpassen, 1, 0, 1, 2);
    layout->addWidget(GB_Hintergrund, 2, 0);

    GB_Vorschau = new QGroupBox(Lang3Q("Vorschau", "Preview", "Prévision"), this);
    auto* vl = new QVBoxLayout(GB_Vorschau);
    auto* preview = new TFramePreview(GB_Vorschau);
    preview->setObjectName(QStringLiteral("VorschauPanel"));
    preview->setMinimumSize(120, 120);
    preview->setAutoFillBackground(false);
    // A child of the preview panel, so it lies on top of the frame colour and moves with the
    // panel.
    VorschauShape = new TPreviewShape(preview);
    VorschauShape->setObjectName(QStringLiteral("VorschauShape"));
    preview->Shape = VorschauShape;
    VorschauPanel = preview;
    vl->addWidget(VorschauPanel);
    layout->addWidget(GB_Vorschau, 0, 1, 3, 1);

    cb_Transparent = new QCheckBox(
        Lang3Q("&transparent (Rahmen unsichtbar)", "transparent (invisible frame)", "&transparent"), this);
    cb_Transparent->setObjectName(QStringLiteral("cb_Transparent"));
    layout->addWidget(cb_Transparent, 3, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, 4, 0, 1, 2);

    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(ColorShape, &QPushButton::clicked, this, [this] { ColorShapeClick(); });
    connect(BK_Shape, &QPushButton::clicked, this, [this] { BK_ShapeClick(); });
    // The radio buttons use clicked, which setChecked does not emit. With toggled, Fill would run
    // these handlers and replace the loaded colour with the panel's.
    connect(rb_Individuell, &QRadioButton::clicked, this, [this] { FrameRadioClick(); });
    connect(rb_Anpassen, &QRadioButton::clicked, this, [this] { FrameRadioClick(); });
    connect(rb_BK_Individuell, &QRadioButton::clicked, this, [this] { BackgroundRadioClick(); });
    connect(rb_BK_Anpassen, &QRadioButton::clicked, this, [this] { BackgroundRadioClick(); });
    connect(cb_Transparent, &QCheckBox::clicked, this, [this] { TransparentClick(); });
    // These signals also fire while Fill sets the values, so the preview passes through mixed
    // states; the TransparentClick at the end of Fill draws the final one.
    connect(se_Border, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    connect(se_Bevel, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    connect(cb_Outer, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    connect(cb_Inner, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    // Start values for the members and swatches until Fill brings the caller's colours.
    SetFrameColour(0);
    SetBackgroundColour(kDefaultPanelColour);
    TabToCheckedRadio(*this);
}

void TPanelDlg::SetFrameColour(TColor c)
{
    // Updates member and swatch but not the preview; callers follow with UpdatePreview.
    m_frameColour = c;
    setSwatch(ColorShape, c);
}

void TPanelDlg::SetBackgroundColour(TColor c)
{
    m_background = c;
    setSwatch(BK_Shape, c);
}

void TPanelDlg::UpdatePreview()
{
    VorschauPanel->setVisible(!cb_Transparent->isChecked());
    // The cast holds because the constructor puts a TFramePreview there.
    auto* preview = static_cast<TFramePreview*>(VorschauPanel);
    QPalette pal = preview->palette();
    pal.setColor(QPalette::Window, ColorToQColor(m_frameColour));
    preview->setPalette(pal);
    preview->Inner = cb_Inner->currentIndex();
    preview->Outer = cb_Outer->currentIndex();
    preview->BevelWidth = se_Bevel->value();
    preview->BorderWidth = se_Border->value();
    // A child takes palette colours it has not set from its parent, so without its own Window
    // colour the shape would show the frame colour.
    QPalette shape = VorschauShape->palette();
    shape.setColor(QPalette::Window, ColorToQColor(m_background));
    VorschauShape->setPalette(shape);
    // Comes last, since the shape's position depends on the bevel and border values set above.
    preview->Apply();
}

void TPanelDlg::ColorShapeClick()
{
    // Switches to the individual colour before the picker opens, so this choice stands whatever
    // the picker returns. Being set from code it emits no clicked, and the preview is updated
    // below.
    rb_Individuell->setChecked(true);
    rb_Individuell->setFocus();
    SetFrameColour(PickColour ? PickColour(m_frameColour) : m_frameColour);
    UpdatePreview();
}

void TPanelDlg::BK_ShapeClick()
{
    rb_BK_Individuell->setChecked(true);
    rb_BK_Individuell->setFocus();
    SetBackgroundColour(PickColour ? PickColour(m_background) : m_background);
    UpdatePreview();
}

void TPanelDlg::FrameRadioClick()
{
    // Matching copies the panel's present colour into the member. Going back to the individual
    // colour changes nothing, so the copied colour is the starting point for picking another.
    if (!rb_Individuell->isChecked())
        SetFrameColour(Panel().PanelColour);
    UpdatePreview();
}

void TPanelDlg::BackgroundRadioClick()
{
    // Works like FrameRadioClick, for the background colour.
    if (!rb_BK_Individuell->isChecked())
        SetBackgroundColour(Panel().PanelColour);
    UpdatePreview();
}

// Disables the frame controls while transparent is ticked; the box itself, OK and Cancel stay
// usable. Disabled controls keep their values and Take still reads them, so the settings are there
// again when transparent is turned off.
void TPanelDlg::TransparentClick()
{
    const bool on = !cb_Transparent->isChecked();
    // The list type is spelled out because the pointers are of different widget classes and no
    // common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{GB_Rand, GB_Randfarbe, GB_Hintergrund, GB_Vorschau, se_Border,
                                                     se_Bevel, cb_Outer, cb_Inner, rb_Individuell, rb_Anpassen,
                                                     rb_BK_Individuell, rb_BK_Anpassen, ColorShape, BK_Shape})
        w->setEnabled(on);
    UpdatePreview();
}

void TPanelDlg::Fill(const FrameBackgroundValues& v)
{
    setWindowTitle(v.Caption);
    cb_Transparent->setChecked(v.Transparent);
    // The combo boxes have rows 0 to 2, so other numbers go to the nearest one: 5 becomes 2 and -1
    // becomes 0, where setCurrentIndex(-1) would leave no selection.
    cb_Inner->setCurrentIndex(std::clamp(v.BevelInner, 0, 2));
    cb_Outer->setCurrentIndex(std::clamp(v.BevelOuter, 0, 2));
    se_Border->setValue(v.BorderWidth);
    se_Bevel->setValue(v.BevelWidth);
    SetFrameColour(v.FrameColor);
    SetBackgroundColour(v.Background);
    (v.FrameColourFromPanel ? rb_Anpassen : rb_Individuell)->setChecked(true);
    (v.BackgroundFromPanel ? rb_BK_Anpassen : rb_BK_Individuell)->setChecked(true);
    // Must stay last: it sets the enabled states for the loaded transparent flag and draws the
    // preview from the complete values.
    TransparentClick();
}

// Writes each edited field, the caption excepted. With a match option chosen, both the flag and
// the copied panel colour are returned.
void TPanelDlg::Take(FrameBackgroundValues& v) const
{
    v.Transparent = cb_Transparent->isChecked();
    v.BevelInner = cb_Inner->currentIndex();
    v.BevelOuter = cb_Outer->currentIndex();
    v.BorderWidth = se_Border->value();
    v.BevelWidth = se_Bevel->value();
    v.FrameColor = m_frameColour;
    v.Background = m_background;
    v.FrameColourFromPanel = rb_Anpassen->isChecked();
    v.BackgroundFromPanel = rb_BK_Anpassen->isChecked();
}

int TPanelDlg::Edit(FrameBackgroundValues& v)
{
    // The same dialog object serves many calls, so the caption Fill replaces is kept and put back
    // afterwards.
    const QString caption = windowTitle();
    Fill(v);
    const int result = exec();
    if (result == 1)
        Take(v);
    setWindowTitle(caption);
    // Escape and the close box end with 0, which is reported as 2 like Cancel; v is then left
    // untouched.
    return result == 1 ? 1 : 2;
}

bool TPanelDlg::event(QEvent* event)
{
    // The question mark in the title bar opens the help topic directly; returning true keeps the
    // event from QDialog.
    if (event->type() == QEvent::EnterWhatsThisMode) {
        ShowHelpTopic(kHelpTopic);
        return true;
    }
    return QDialog::event(event);
}

TPanelDlg::~TPanelDlg()
{
    // The registered service holds a plain pointer to this dialog, so it must be removed before
    // the object goes. Dialogs not made by InstallFrameDialog leave the service alone.
    if (m_installed)
        SetFrameDialogService(nullptr);
}

std::unique_ptr<TPanelDlg> InstallFrameDialog()
{
    auto dialog = std::make_unique<TPanelDlg>();
    // The address stays valid when the unique_ptr is moved out, as only ownership moves. The
    // caller must keep the returned object: dropping it deletes the dialog and ends the service at
    // once.
    TPanelDlg* dlg = dialog.get();
    SetFrameDialogService([dlg](FrameBackgroundValues& v) { return dlg->Edit(v); });
    dlg->m_installed = true;
    return dialog;
}

} // namespace mx
