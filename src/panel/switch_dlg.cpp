/*
 * Edits one switch element in a modal form: FillFrom copies the element's settings into the
 * controls and preview widgets, the user works on those, and ApplyTo writes them back. Four group
 * boxes share one area, and the representation list decides which of them is visible. A timer
 * flips BlinkPhase so that the previews alternate between the off and on look. The constructor
 * builds, labels and then widens the form, in that order; FillFrom has to run before the dialog is
 * shown, because showEvent sets the page and the font controls from what it loaded.
 */
#include "panel/switch_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "core/colors.h"
#include "core/file_filter.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "panel/gradient_button.h"
#include "panel/lamp3d.h"
#include "panel/screen_place.h"
#include "panel/text_room.h"
#include "panel/view_keys.h"
#include "platform/text.h"

namespace mx {

namespace {

constexpr int kHelpTopic = 17900;

// The chooser lives in a function-local static, built on first use and handed out by reference, so
// SetPictureChooser can replace it in place. The default one opens a file dialog and reports
// cancelling as an empty path, which the load buttons take as "keep the old picture".
TSchalterDlg::PictureChooser& pictureChooser()
{
    static TSchalterDlg::PictureChooser c = [] {
        QFileDialog dlg(nullptr, QString(), QString(), QtFileFilter(QStringLiteral("Bitmaps (*.bmp)|*.bmp")));
        dlg.setDefaultSuffix(QStringLiteral("BMP"));
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setOption(QFileDialog::ReadOnly, false);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
    };
    return c;
}

// The position in this table is the row in CB_Form, so the order must match the shape texts in
// applyTexts: row 2 reads "Semicircle" and gives ialcHalfCircle.
constexpr TIALedClass kFormClasses[6] = {ialcRect,     ialcRound,     ialcHalfCircle,
                                         ialcTriangle, ialcTrapezium, ialcRomb};

// Index 1 picks the English list, 2 the French, and every other value the German. The three lists
// must agree in length and order, because callers use the row number as the setting and not the
// text.
QStringList lang3List(std::initializer_list<const char*> de, std::initializer_list<const char*> en,
                      std::initializer_list<const char*> fr)
{
    const auto& src = LanguageIndex() == 1 ? en : LanguageIndex() == 2 ? fr : de;
    QStringList out;
    for (const char* s : src)
        out << QString::fromUtf8(s);
    return out;
}

// Draws the picture into a transparent image of the wanted size and centres the label in the
// panel. An empty picture only clears the label, so the size passed with it does not matter.
void showPicture(QLabel* label, QFrame* panel, const TSwitchPicture& pic, QSize size)
{
    if (pic.Empty()) {
        label->clear();
        return;
    }
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is turned into a pixmap.
        QPainter p(&img);
        pic.Draw(p, QRect(QPoint(0, 0), size), true);
    }
    label->setPixmap(QPixmap::fromImage(img));
    // A 60 by 80 picture in a 120 by 150 panel lands at (30, 35). A picture larger than the panel
    // gets a negative offset and is cut on both sides.
    label->setGeometry((panel->width() - size.width()) / 2, (panel->height() - size.height()) / 2,
                       size.width(), size.height());
}

} // namespace

// ---- colour shape
// --------------------------------------------------------------------------------------------

TColourShape::TColourShape(QWidget* parent) : QFrame(parent)
{
    // The colour is shown through the palette's window role, which Qt paints only with auto-fill
    // switched on. Strong focus lets Tab and a click reach the frame, so keyPressEvent can work.
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    SetColour(0);
}

// Emits no signal, so code can load a colour without triggering the slots tied to a user's choice.
// Whoever calls it must bring the preview up to date itself.
void TColourShape::SetColour(TColor c)
{
    m_colour = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WinColor(c));
    setPalette(pal);
}

// Gives true only if the colour really changed. The picker works on a local copy, so cancelling
// leaves m_colour alone, and an unset picker counts as cancelled. The shape takes the new colour
// before the signal goes out, so slots find it already updated.
bool TColourShape::Pick()
{
    // The program's colour dialog; OK without a new colour changes nothing.
    TColor c = m_colour;
    const auto& pick = GetPropPageServices().pickColor;
    if (!pick || !pick(c) || c == m_colour)
        return false;
    SetColour(c);
    emit colourChanged(c);
    return true;
}

void TColourShape::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        Pick();
}

void TColourShape::keyPressEvent(QKeyEvent* e)
{
    // Enter on the numeric keypad carries the keypad modifier, so that one is ignored in the test
    // below. With Shift, Ctrl or Alt held the key goes on to the base class.
    const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (press && !(e->modifiers() & ~Qt::KeypadModifier))
        Pick();
    else
        QFrame::keyPressEvent(e);
}

void TColourShape::paintEvent(QPaintEvent* e)
{
    // The base class paints first so that the focus mark lies on top of the frame.
    QFrame::paintEvent(e);
    if (hasFocus())
        PaintKeyFocus(*this, WinColor(m_colour));
}

// ---- dialog
// --------------------------------------------------------------------------------------------------

TSchalterDlg::PictureChooser TSchalterDlg::SetPictureChooser(PictureChooser chooser)
{
    // Hands back the former chooser so a caller can put it back later. If nothing was set before,
    // the call to pictureChooser() first builds the default, and that is what comes back. An empty
    // chooser is allowed and makes the load buttons do nothing.
    PictureChooser previous = std::move(pictureChooser());
    pictureChooser() = std::move(chooser);
    return previous;
}

// Any row outside 0 to 5, including the -1 of a list without a selection, becomes the rectangle.
TIALedClass TSchalterDlg::FormToClass(int index)
{
    return index >= 0 && index < 6 ? kFormClasses[index] : ialcRect;
}

// Reverse of FormToClass. A class missing from the table is shown as row 0, the rectangle.
int TSchalterDlg::ClassToForm(TIALedClass c)
{
    for (int i = 0; i < 6; ++i)
        if (kFormClasses[i] == c)
            return i;
    return 0;
}

// The order of the calls matters: applyTexts fills widgets that buildForm creates, and fitToTexts
// measures the texts that applyTexts has set. The size given here is the smallest one; fitToTexts
// may widen it.
TSchalterDlg::TSchalterDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSCHALTERDLG"));
    setFixedSize(375, 394);
    Qt::WindowFlags flags = windowFlags() | Qt::WindowContextHelpButtonHint;
    if (IsRuntimeMode())
        flags &= ~Qt::WindowContextHelpButtonHint;
    setWindowFlags(flags);
    buildForm();
    applyTexts();
    fitToTexts();
    TabToCheckedRadio(*this);
}

TSchalterDlg::~TSchalterDlg() = default;

bool TSchalterDlg::event(QEvent* e)
{
    // Qt sends this event when the title bar's help button is clicked. It is consumed in both
    // modes, but the help topic opens only outside run-time mode.
    if (e->type() == QEvent::EnterWhatsThisMode) {
        if (!IsRuntimeMode())
            ShowHelpTopic(kHelpTopic);
        return true;
    }
    return QDialog::event(e);
}

// Creates the widgets with fixed positions, then connects them. Values set before the connections,
// such as the angle rows and the border of 2, reach no slot; whatever is set later, in applyTexts
// or FillFrom, does.
void TSchalterDlg::buildForm()
{
    GroupBox1 = new QGroupBox(QStringLiteral("Darstellung"), this);
    GroupBox1->setGeometry(14, 8, 230, 52);
    TypCombo = new QComboBox(GroupBox1);
    TypCombo->setGeometry(10, 20, 210, 24);

    DefaultBox = new QGroupBox(QStringLiteral("Default"), this);
    DefaultBox->setGeometry(252, 8, 113, 52);
    RB_DefOn = new QRadioButton(QStringLiteral("O&N"), DefaultBox);
    RB_DefOn->setGeometry(8, 22, 50, 20);
    RB_DefOff = new QRadioButton(QStringLiteral("O&FF"), DefaultBox);
    RB_DefOff->setGeometry(58, 22, 50, 20);
    RB_DefOff->setChecked(true);

    // The four pages GB_Bitmap, GB_Button, GB_Btmap3 and GB_Plastik all take this rectangle, and
    // SwitchRepresentation shows at most one of them.
    const QRect area(14, 68, 351, 217);
    // Built-in pictures.
    GB_Bitmap = new QGroupBox(QStringLiteral("Eigenschaften"), this);
    GB_Bitmap->setGeometry(area);
    Typ = new QComboBox(GB_Bitmap);
    Typ->setGeometry(10, 22, 200, 24);
    // There are 11 switch types, one more than Qt shows by default, so the whole list opens
    // without scrolling.
    Typ->setMaxVisibleItems(11);
    Farbe = new QComboBox(GB_Bitmap);
    Farbe->setGeometry(10, 54, 200, 24);
    VorschauPanel = new QFrame(GB_Bitmap);
    VorschauPanel->setFrameShape(QFrame::StyledPanel);
    VorschauPanel->setGeometry(220, 22, 120, 150);
    Image1 = new QLabel(VorschauPanel);
    BitBtn1 = new QPushButton(QStringLiteral("<"), GB_Bitmap);
    BitBtn1->setGeometry(220, 180, 56, 26);
    BitBtn2 = new QPushButton(QStringLiteral(">"), GB_Bitmap);
    BitBtn2->setGeometry(284, 180, 56, 26);

    // Gradient button.
    GB_Button = new QGroupBox(this);
    GB_Button->setGeometry(area);
    GroupBox3 = new QGroupBox(QStringLiteral("Beschriftung"), GB_Button);
    GroupBox3->setGeometry(6, 6, 200, 120);
    Text = new QLineEdit(GroupBox3);
    Text->setGeometry(8, 20, 184, 22);
    cbFontName = new QFontComboBox(GroupBox3);
    cbFontName->setGeometry(8, 46, 130, 22);
    cbFontSize = new QComboBox(GroupBox3);
    cbFontSize->setEditable(false);
    cbFontSize->setGeometry(142, 46, 50, 22);
    // Position i places the button and gives the tag i + 1 that setFontStyle expects: "U" is i =
    // 2, sits at x = 56 and passes tag 3. The pointer array stores each new button in its own
    // member.
    const char* styleText[4] = {"B", "I", "U", "S"};
    QToolButton** styleBtns[4] = {&BoldBtn, &ItalicBtn, &UnderlineBtn, &StrikeoutBtn};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(GroupBox3);
        b->setText(QString::fromLatin1(styleText[i]));
        b->setCheckable(true);
        b->setGeometry(8 + 24 * i, 72, 22, 22);
        const int tag = i + 1;
        connect(b, &QToolButton::toggled, this, [this, tag](bool down) { setFontStyle(tag, down); });
        *styleBtns[i] = b;
    }
    cbFontFX = new QComboBox(GroupBox3);
    cbFontFX->setGeometry(106, 72, 86, 22);
    FontColShape = new TColourShape(GroupBox3);
    FontColShape->setGeometry(8, 98, 184, 14);
    GroupBox2 = new QGroupBox(QStringLiteral("Farbverlauf"), GB_Button);
    GroupBox2->setGeometry(6, 130, 200, 80);
    VonColShape = new TColourShape(GroupBox2);
    VonColShape->setGeometry(8, 22, 40, 22);
    cbVerlauf = new QComboBox(GroupBox2);
    cbVerlauf->setGeometry(54, 22, 92, 22);
    bisColShape = new TColourShape(GroupBox2);
    bisColShape->setGeometry(152, 22, 40, 22);
    GroupBox5 = new QGroupBox(QStringLiteral("Vorschau"), GB_Button);
    GroupBox5->setGeometry(212, 6, 133, 80);
    GradBtn1 = new TGradBtn(GroupBox5);
    GradBtn1->setGeometry(12, 24, 109, 41);
    GradBtn1->ShowFocus = false;
    GradBtn1->SetCaption(QStringLiteral("GradBtn1"));

    // User pictures.
    GB_Btmap3 = new QGroupBox(this);
    GB_Btmap3->setGeometry(area);
    BitBtn3 = new QPushButton(QStringLiteral("Bitmap für &ausgeschalteten Zustand laden..."), GB_Btmap3);
    BitBtn3->setGeometry(8, 14, 335, 26);
    BitBtn4 = new QPushButton(QStringLiteral("Bitmap für &eingeschalteten Zustand laden..."), GB_Btmap3);
    BitBtn4->setGeometry(8, 44, 335, 26);
    Panel1 = new QFrame(GB_Btmap3);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(8, 76, 250, 134);
    Image2 = new QLabel(Panel1);
    BitBtn5 = new QPushButton(QStringLiteral("<"), GB_Btmap3);
    BitBtn5->setGeometry(266, 76, 36, 26);
    BitBtn6 = new QPushButton(QStringLiteral(">"), GB_Btmap3);
    BitBtn6->setGeometry(306, 76, 36, 26);
    cb_Transparent = new QCheckBox(QStringLiteral("&transparent"), GB_Btmap3);
    cb_Transparent->setGeometry(266, 110, 80, 20);

    // Plastic lamp.
    GB_Plastik = new QGroupBox(this);
    GB_Plastik->setGeometry(area);
    GroupBox7 = new QGroupBox(QStringLiteral("Design"), GB_Plastik);
    GroupBox7->setGeometry(6, 6, 180, 200);
    PlastikColShape = new TColourShape(GroupBox7);
    PlastikColShape->setGeometry(90, 22, 80, 22);
    CB_Form = new QComboBox(GroupBox7);
    CB_Form->setGeometry(90, 52, 80, 22);
    cbWinkel = new QComboBox(GroupBox7);
    cbWinkel->setGeometry(90, 82, 80, 22);
    // Row i stands for i * 900 in the lamp's angle, which counts tenths of a degree: row 1 is 90°
    // and sets 900.
    cbWinkel->addItems(
        {QStringLiteral("0°"), QStringLiteral("90°"), QStringLiteral("180°"), QStringLiteral("270°")});
    SE_Rand = new QSpinBox(GroupBox7);
    SE_Rand->setGeometry(90, 112, 80, 22);
    SE_Rand->setRange(0, 8);
    SE_Rand->setValue(2);
    GroupBox8 = new QGroupBox(QStringLiteral("Vorschau"), GB_Plastik);
    GroupBox8->setGeometry(192, 6, 152, 200);
    Lampe = new TIAgaloLED(GroupBox8);
    Lampe->AlignToClient = false;
    Lampe->move(28, 60);
    Lampe->SetGap(1);
    Lampe->SetGapColor(0);
    Lampe->SetOuterBorderStyle(iablsUp);
    Lampe->SetLedOn(true);
    Lampe->SetLedWidth(89);
    Lampe->SetLedHeight(55);

    GB_Hint = new QGroupBox(QStringLiteral("Hinweistext"), this);
    GB_Hint->setGeometry(14, 290, 351, 50);
    HintEdit = new QLineEdit(GB_Hint);
    HintEdit->setGeometry(8, 20, 335, 22);
    cb_Editierbar = new QCheckBox(QStringLiteral("Eigenschaften zur Laufzeit einstellbar"), this);
    cb_Editierbar->setGeometry(14, 344, 351, 18);
    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button1->setGeometry(110, 364, 80, 26);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("A&bbrechen"), this);
    Button2->setGeometry(196, 364, 80, 26);
    HotBtn = new QPushButton(QStringLiteral("&Hotkeys..."), this);
    HotBtn->setGeometry(14, 364, 90, 26);
    // Each tick flips the preview once, so a full off and on cycle takes two seconds.
    // SwitchRepresentation starts and stops the timer.
    VorschauTimer = new QTimer(this);
    VorschauTimer->setInterval(1000);

    // Filled before the connections below, so selecting the first row triggers no slot. The rows
    // of cbFontFX are cast straight to TTextStyle, so their order must follow that type's values.
    cbFontFX->addItems({TranslateQ("Kein"), TranslateQ("Erhöhung"), TranslateQ("Vertiefung")});
    cbVerlauf->addItems({TranslateQ("Horizontal"), TranslateQ("Vertikal")});

    // Only OK ends with 1, which is QDialog::Accepted. Cancel ends with 2, while Escape and the
    // close box give 0, so a caller must test for 1 and not for "not zero".
    connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(2); });
    connect(HotBtn, &QPushButton::clicked, this, &TSchalterDlg::EditHotkeys);
    connect(VorschauTimer, &QTimer::timeout, this, &TSchalterDlg::PreviewTick);
    connect(TypCombo, &QComboBox::currentIndexChanged, this, [this] { SwitchRepresentation(); });
    connect(Typ, &QComboBox::currentIndexChanged, this, [this] { RefreshBuiltinPreview(); });
    connect(Farbe, &QComboBox::currentIndexChanged, this, [this] { RefreshBuiltinPreview(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Turn(-1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Turn(1); });
    // Shared by both load buttons: tag 0 is the off picture, tag 1 the on picture. A missing
    // chooser and a cancelled one both end in an empty path and change nothing.
    auto load = [this](int tag) {
        const QString path = pictureChooser() ? pictureChooser()() : QString();
        if (!path.isEmpty())
            LoadUserPicture(tag, path);
    };
    connect(BitBtn3, &QPushButton::clicked, this, [load] { load(0); });
    connect(BitBtn4, &QPushButton::clicked, this, [load] { load(1); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { TurnUserPictures(0); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { TurnUserPictures(1); });
    // Uses clicked and not toggled: clicked comes only from the user, so the setChecked in
    // FillFrom does not overwrite the transparency of pictures just taken from the element.
    connect(cb_Transparent, &QCheckBox::clicked, this, [this] {
        applyUserTransparency();
        RefreshUserPreview();
    });
    connect(Text, &QLineEdit::textChanged, this, [this](const QString& t) { GradBtn1->SetCaption(t); });
    // The begin colour also serves as the text's highlight and the end colour as its shadow.
    // RefreshButtonPreview and ApplyTo keep the same pairing, so a change here belongs there too.
    connect(VonColShape, &TColourShape::colourChanged, this, [this](TColor c) {
        GradBtn1->SetBeginColor(c);
        GradBtn1->SetTxtHiliteClr(c);
    });
    connect(bisColShape, &TColourShape::colourChanged, this, [this](TColor c) {
        GradBtn1->SetEndColor(c);
        GradBtn1->SetTxtShadowClr(c);
    });
    connect(FontColShape, &TColourShape::colourChanged, this,
            [this](TColor c) { GradBtn1->SetFontColor(c); });
    connect(cbVerlauf, &QComboBox::currentIndexChanged, this,
            [this](int i) { GradBtn1->SetGradientStyle(i == 0 ? gsHorizontal : gsVertical); });
    // The clamp turns -1, a list without a selection, into style 0 and keeps the cast inside the
    // three rows.
    connect(cbFontFX, &QComboBox::currentIndexChanged, this,
            [this](int i) { GradBtn1->SetTextStyle(TTextStyle(std::clamp(i, 0, 2))); });
    // Only the family is replaced, so size and style stay as they are. The size list is then
    // rebuilt, since another family may offer other sizes.
    connect(cbFontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        QFont font = GradBtn1->font();
        font.setFamily(f.family());
        GradBtn1->setFont(font);
        fillFontSizes();
    });
    // Text that is not a positive number, such as that of an empty list, leaves the preview's size
    // alone.
    connect(cbFontSize, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        bool ok = false;
        const int size = t.toInt(&ok);
        if (ok && size > 0) {
            QFont font = GradBtn1->font();
            SetFontPointSize(font, size);
            GradBtn1->setFont(font);
        }
    });
    connect(PlastikColShape, &TColourShape::colourChanged, this,
            [this](TColor c) { Lampe->SetLedPlasticColor(c); });
    connect(CB_Form, &QComboBox::currentIndexChanged, this,
            [this](int i) { Lampe->SetLedClass(FormToClass(i)); });
    connect(cbWinkel, &QComboBox::currentIndexChanged, this, [this](int i) { Lampe->SetAngle(i * 900); });
    // After every change of the border depth the lamp's width and height are set again to the same
    // 95 and 60.
    connect(SE_Rand, &QSpinBox::valueChanged, this, [this](int v) {
        Lampe->SetOuterBorderDepth(v);
        Lampe->SetLampWidth(95);
        Lampe->SetLampHeight(60);
    });
}

// Must run exactly once and after buildForm. A second call would append all list rows again and
// create another set of lamp labels. The lists filled here are already connected, and Qt selects
// row 0 when an empty list gets its first rows, so SwitchRepresentation and the preview code run
// during construction and need their widgets to exist.
void TSchalterDlg::applyTexts()
{
    setWindowTitle(Lang3Q("Schalter / Taster", "Switch / Push button", "Interrupteur / Bouton-poussoir"));
    GB_Hint->setTitle(Lang3Q("Hinweistext", "Hint", "Commentaire"));
    GroupBox1->setTitle(Lang3Q("Darstellung", "Representation", "Représentation"));
    GroupBox3->setTitle(Lang3Q("Beschriftung", "Inscription", "Inscription"));
    GroupBox2->setTitle(Lang3Q("Farbverlauf", "Colour", "Couleur"));
    GroupBox5->setTitle(Lang3Q("Vorschau", "Preview", "Vue préliminaire"));
    GroupBox8->setTitle(Lang3Q("Vorschau", "Preview", "Vue préliminaire"));
    GB_Bitmap->setTitle(Lang3Q("Eigenschaften", "Properties", "Propriétés"));
    Button2->setText(Lang3Q("A&bbrechen", "&Cancel", "&Annuler"));
    BitBtn3->setText(Lang3Q("Bitmap für &ausgeschalteten Zustand laden...", "Load bitmap for OFF status",
                            "Charger image pour état OFF"));
    BitBtn4->setText(Lang3Q("Bitmap für &eingeschalteten Zustand laden...", "Load bitmap for ON status",
                            "Charger image pour état ON"));
    cb_Editierbar->setText(
        Lang3Q("Eigenschaften zur Laufzeit einstellbar", "&Editable at run-time", "&Modifiable en mode-RUN"));
    HotBtn->setText(Lang3Q("&Hotkeys...", "&Hotkeys...", "&Raccourcis..."));
    const char* labels[4][3] = {{"Farbe:", "Colour:", "Couleur:"},
                                {"Form:", "Shape:", "Forme:"},
                                {"Winkel:", "Angle:", "Angle:"},
                                {"Randstärke:", "Borderwidth:", "Bordure:"}};
    // The labels sit at y = 24, 54, 84 and 114, two pixels below the tops of the controls they
    // name, at 22, 52, 82 and 112.
    for (int i = 0; i < 4; ++i) {
        m_lampLabels[i] = new QLabel(Lang3Q(labels[i][0], labels[i][1], labels[i][2]), GroupBox7);
        m_lampLabels[i]->setGeometry(8, 24 + 30 * i, 80, 20);
    }
    // The row number is the element's Darstellung value and also the case number in
    // SwitchRepresentation, PreviewTick and ApplyTo, so rows cannot be reordered here alone.
    TypCombo->addItems(
        lang3List({"Schalter / Taster", "Schaltfläche", "Benutzerdefinierte Bitmap", "Plastiklampenschalter"},
                  {"Switch / Push button", "Active area", "User-defined bitmap", "Plastic lamp switch"},
                  {"Interrupteur / Bouton-poussoir", "Zone active", "Avec image personnalisée",
                   "Interrupteur avec lampe plastique"}));
    // The row is passed on unchanged as the switch type, to BuiltinSwitchPicture and to the
    // element's SetTyp.
    Typ->addItems(
        lang3List({"Kippschalter I", "Druckschalter", "Wippschalter", "Drehschalter I", "Kippschalter II",
                   "Wippschalter ein/aus", "Wippschalter einfach", "Wippschalter mit Beleuchtung I",
                   "Wippschalter mit Beleuchtung II", "Drehschalter II", "Drucktaster"},
                  {"Flip switch I", "Button switch", "Bob switch", "Rotary switch I", "Flip switch II",
                   "Bob switch on/off", "Bob switch simple", "Bob switch with illumination I",
                   "Bob switch with illumination II", "Rotary switch II", "Push button"},
                  {"Modèle à levier - 1", "Modèle à poussoir carré", "Modèle à bascule", "Modèle rotatif - 1",
                   "Modèle à levier - 2", "Modèle à bascule on/off", "Modèle à bascule simple",
                   "Modèle à bascule avec éclairage - 1", "Modèle à bascule avec éclairage - 2",
                   "Modèle rotatif - 2", "Modèle à poussoir rond"}));
    Farbe->addItems(lang3List({"schwarz/weiß", "grün", "gelb", "rot", "blau"},
                              {"Black / White", "Green", "Yellow", "Red", "Blue"},
                              {"Noir / Blanc", "Vert", "Jaune", "Rouge", "Bleu"}));
    CB_Form->addItems(lang3List({"Rechteck", "Kreis", "Halbkreis", "Dreieck", "Trapez", "Raute"},
                                {"Rectangle", "Circle", "Semicircle", "Triangle", "Trapezium", "Rhomb"},
                                {"Rectangle", "Cercle", "Demi-cercle", "Triangle", "Trapèze", "Losange"}));
}

// Works in two passes: it first measures every shortage against the present widths, then resizes.
// Mixing the two would falsify the measurements, since lack compares a text with the widget's
// current width.
void TSchalterDlg::fitToTexts()
{
    // The form's widths hold at the form's font. Every list, check box, label and button is at least as wide
    // as the form makes it and grows to its text (a list to its widest item): the dialog grows by the most
    // any row lacks, each control takes its room in its row, and what lies right of it moves over.
    const auto lack = [](const QWidget* w) { return std::max(0, TextWidth(*w) - w->width()); };
    int grow = 0;
    // This search also finds cbFontName, because QFontComboBox is a QComboBox.
    for (const QComboBox* box : findChildren<QComboBox*>())
        grow = std::max(grow, lack(box));
    for (const QCheckBox* box : {cb_Transparent, cb_Editierbar})
        grow = std::max(grow, lack(box));
    // The lamp's labels widen and its controls move over.
    const int labelGrow =
        GrownWidth(80, {m_lampLabels[0], m_lampLabels[1], m_lampLabels[2], m_lampLabels[3]}) - 80;
    // The shape and angle lists give up room on their left to the wider labels, so both needs add
    // up. If the labels need 95 instead of 80 and a list lacks 8, the row needs 15 + 8 = 23; the
    // list then moves from x = 90 to 105 and gets 80 + 23 - 15 = 88.
    int lampLack = 0;
    for (const QWidget* w : {static_cast<const QWidget*>(CB_Form), static_cast<const QWidget*>(cbWinkel)})
        lampLack = std::max(lampLack, lack(w));
    grow = std::max(grow, labelGrow + lampLack);
    // The default's two choices widen, and their box with them.
    const int choiceWidth = GrownWidth(50, {RB_DefOn, RB_DefOff});
    // Both choices get the same width, so the box grows by twice the gain: 62 instead of 50 gives
    // 24. TypCombo shares that row and loses those pixels, which is why its own lack is added
    // below.
    const int defaultGrow = 2 * (choiceWidth - 50);
    grow = std::max(grow, defaultGrow + lack(TypCombo));
    // The buttons below widen from the left.
    const int hotkeyWidth = GrownWidth(90, {HotBtn});
    const int buttonWidth = GrownWidth(80, {Button1, Button2});
    // With the form's own widths this is 14 + 90 + 6 + 80 + 6 + 80 = 276. The limit below is 375 -
    // 14 = 361, so the buttons can gain 85 pixels before the dialog has to grow.
    const int buttonsRight = 14 + hotkeyWidth + 6 + buttonWidth + 6 + buttonWidth;
    grow = std::max(grow, buttonsRight - (width() - 14));

    RB_DefOn->resize(choiceWidth, RB_DefOn->height());
    RB_DefOff->setGeometry(8 + choiceWidth, RB_DefOff->y(), choiceWidth, RB_DefOff->height());
    for (QLabel* l : m_lampLabels)
        l->resize(80 + labelGrow, l->height());
    HotBtn->resize(hotkeyWidth, HotBtn->height());
    // QRect::right() is the last pixel inside, so adding 7 leaves a gap of 6: a hotkey button from
    // 14 with width 90 ends at 103, and OK starts at 110.
    Button1->setGeometry(HotBtn->geometry().right() + 7, Button1->y(), buttonWidth, Button1->height());
    Button2->setGeometry(Button1->geometry().right() + 7, Button2->y(), buttonWidth, Button2->height());
    // Leaving here is possible only if neither the lamp labels nor the default choices have
    // widened, since grow is at least as large as either gain.
    if (grow <= 0)
        return;
    // Boxes and the controls inside them widen by the same amount, so the inner margins stay. The
    // controls that stand to the right of these are moved further down.
    for (QWidget* w : std::initializer_list<QWidget*>{
             GroupBox1,  GB_Bitmap,      Typ,          Farbe,     GB_Button, GroupBox3, Text,
             cbFontName, cbFontFX,       FontColShape, GroupBox2, cbVerlauf, GB_Btmap3, BitBtn3,
             BitBtn4,    cb_Transparent, GB_Plastik,   GroupBox7, GB_Hint,   HintEdit,  cb_Editierbar})
        w->resize(w->width() + grow, w->height());
    TypCombo->resize(TypCombo->width() + grow - defaultGrow, TypCombo->height());
    for (QWidget* w : std::initializer_list<QWidget*>{PlastikColShape, CB_Form, cbWinkel, SE_Rand})
        w->setGeometry(w->x() + labelGrow, w->y(), w->width() + grow - labelGrow, w->height());
    for (QWidget* w : std::initializer_list<QWidget*>{VorschauPanel, BitBtn1, BitBtn2, cbFontSize,
                                                      bisColShape, GroupBox5, GroupBox8})
        w->move(w->x() + grow, w->y());
    // With grow = 30 and defaultGrow = 24 this box ends up 230 + 30 - 24 = 236 wide. The default
    // box goes to x = 258 with width 137 and ends at 395, again 10 pixels short of the dialog's
    // new width of 405.
    GroupBox1->resize(GroupBox1->width() - defaultGrow, GroupBox1->height());
    DefaultBox->setGeometry(DefaultBox->x() + grow - defaultGrow, DefaultBox->y(),
                            DefaultBox->width() + defaultGrow, DefaultBox->height());
    setFixedSize(width() + grow, height());
}

void TSchalterDlg::showEvent(QShowEvent* e)
{
    // FillFrom sets the representation with signals blocked, so the matching page is brought up
    // here.
    SwitchRepresentation();
    // The controls show the preview's font; showing them must not change it.
    const QFont f = GradBtn1->font();
    {
        // Unblocked, each setter could run its slot and write a half-loaded state back into the
        // preview's font.
        const QSignalBlocker b1(BoldBtn), b2(ItalicBtn), b3(UnderlineBtn), b4(StrikeoutBtn), b5(cbFontName),
            b6(cbFontFX);
        BoldBtn->setChecked(f.bold());
        ItalicBtn->setChecked(f.italic());
        UnderlineBtn->setChecked(f.underline());
        StrikeoutBtn->setChecked(f.strikeOut());
        cbFontName->setCurrentFont(f);
        cbFontFX->setCurrentIndex(GradBtn1->TextStyle());
    }
    fillFontSizes();
    FontColShape->SetColour(GradBtn1->FontColor());
    // Centred on the screen, not over the panel window that owns the element.
    CenterOnScreen(*this);
    QDialog::showEvent(e);
}

// If the family offers 8, 10 and 12 and the preview has 11, the list becomes 8, 10, 11, 12 with
// row 2 chosen.
void TSchalterDlg::fillFontSizes()
{
    // The sizes of the family, with the preview's own size among them and chosen; the preview keeps its size.
    const QFont f = GradBtn1->font();
    const int current = FontPointSize(f);
    QList<int> sizes = QFontDatabase::pointSizes(f.family());
    if (!sizes.contains(current)) {
        sizes.append(current);
        std::sort(sizes.begin(), sizes.end());
    }
    // Refilling an emptied list selects its first entry at once; without the blocker that size
    // would be written to the preview.
    const QSignalBlocker block(cbFontSize);
    cbFontSize->clear();
    for (int s : sizes)
        cbFontSize->addItem(QString::number(s));
    cbFontSize->setCurrentIndex(int(sizes.indexOf(current)));
}

// Changes one attribute in a copy of the preview's font and sets the copy back, so the other
// attributes survive. The tags 1 to 4 come from the loop in buildForm; another value changes
// nothing.
void TSchalterDlg::setFontStyle(int tag, bool down)
{
    QFont f = GradBtn1->font();
    switch (tag) {
    case 1:
        f.setBold(down);
        break;
    case 2:
        f.setItalic(down);
        break;
    case 3:
        f.setUnderline(down);
        break;
    case 4:
        f.setStrikeOut(down);
        break;
    }
    GradBtn1->setFont(f);
    GradBtn1->update();
}

// Shows the page for the chosen row; with no row chosen all four are hidden. The button page has
// nothing that blinks, so the timer rests there. Calling start() on a running timer begins its
// interval anew, so a full second passes after each switch.
void TSchalterDlg::SwitchRepresentation()
{
    const int i = TypCombo->currentIndex();
    GB_Bitmap->setVisible(i == 0);
    GB_Button->setVisible(i == 1);
    GB_Btmap3->setVisible(i == 2);
    GB_Plastik->setVisible(i == 3);
    if (i == 1)
        VorschauTimer->stop();
    else
        VorschauTimer->start();
    // Built-in pictures are redrawn at once; the user pictures and the lamp follow with the next
    // tick.
    if (i == 0)
        RefreshBuiltinPreview();
}

// BlinkPhase true stands for the on state. For the lamp it also means a sunken border, as if
// pressed.
void TSchalterDlg::PreviewTick()
{
    BlinkPhase = !BlinkPhase;
    switch (TypCombo->currentIndex()) {
    case 0:
        RefreshBuiltinPreview();
        break;
    case 2:
        RefreshUserPreview();
        break;
    case 3:
        Lampe->SetLedOn(BlinkPhase);
        Lampe->SetOuterBorderStyle(BlinkPhase ? iablsDown : iablsUp);
        break;
    default:
        break;
    }
}

// Builds the picture from colour, type and blink phase and then turns it by Orientation, so the
// turn is applied afresh each time and does not add up.
void TSchalterDlg::RefreshBuiltinPreview()
{
    const int typ = Typ->currentIndex();
    PreviewPicture = ApplyDrehung(BuiltinSwitchPicture(Farbe->currentIndex(), typ, BlinkPhase), Orientation);
    TSwitchPicture pic{PreviewPicture, SwitchTypeTransparent(typ)};
    QSize size = PreviewPicture.size();
    // The types from Wippe1 to Wippe4 are shown at half size: a 100 by 160 picture is drawn as 50
    // by 80.
    if (typ >= Wippe1 && typ <= Wippe4)
        size /= 2;
    showPicture(Image1, VorschauPanel, pic, size);
}

// Shows the picture of the current phase. If either picture is marked transparent both are drawn
// so, which keeps the look the same in both phases.
void TSchalterDlg::RefreshUserPreview()
{
    const TSwitchPicture& pic = BlinkPhase ? OnPicture : OffPicture;
    TSwitchPicture shown = pic;
    shown.Transparent = OnPicture.Transparent || OffPicture.Transparent;
    showPicture(Image2, Panel1, shown, pic.Image.size());
}

void TSchalterDlg::Turn(int delta)
{
    // The remainder in C++ keeps the sign, hence the added 4: turning back from 0 gives (-1 + 4) %
    // 4 = 3, and turning on from 3 gives 0.
    Orientation = ((Orientation + delta) % 4 + 4) % 4;
    RefreshBuiltinPreview();
}

// An empty picture is never marked transparent, whatever the check box says; otherwise
// RefreshUserPreview would let it make the other one transparent too.
void TSchalterDlg::applyUserTransparency()
{
    for (TSwitchPicture* pic : {&OffPicture, &OnPicture})
        pic->Transparent = !pic->Empty() && cb_Transparent->isChecked();
}

// Here the tag is the direction, not the picture: both loaded pictures turn together. The turned
// pixels replace the stored ones, so ApplyTo hands over turned images, while for built-in pictures
// only the Orientation number is kept.
void TSchalterDlg::TurnUserPictures(int tag)
{
    for (TSwitchPicture* pic : {&OffPicture, &OnPicture})
        if (!pic->Empty())
            pic->Image = tag == 0 ? RotateBitmap90(pic->Image) : RotateBitmap270(pic->Image);
    applyUserTransparency();
    RefreshUserPreview();
}

// A file that cannot be read returns false and leaves the former picture in place. After success
// the preview shows the current blink phase, so a picture for the other state appears only with
// the next tick.
bool TSchalterDlg::LoadUserPicture(int tag, const QString& path)
{
    QImage img;
    if (!img.load(path) || img.isNull())
        return false;
    TSwitchPicture& pic = tag == 0 ? OffPicture : OnPicture;
    // RGB32 drops any alpha channel in the file; transparency depends on the flag set below alone.
    pic.Image = img.convertToFormat(QImage::Format_RGB32);
    pic.Transparent = cb_Transparent->isChecked();
    RefreshUserPreview();
    return true;
}

// Pushes caption, gradient and colours from the controls into the preview. FillFrom needs it
// because SetColour sends no signal. Font, font colour and text style are not covered and are set
// separately.
void TSchalterDlg::RefreshButtonPreview()
{
    GradBtn1->SetCaption(Text->text());
    GradBtn1->SetGradientStyle(cbVerlauf->currentIndex() == 0 ? gsHorizontal : gsVertical);
    GradBtn1->SetEndColor(bisColShape->Colour());
    GradBtn1->SetTxtShadowClr(bisColShape->Colour());
    GradBtn1->SetBeginColor(VonColShape->Colour());
    GradBtn1->SetTxtHiliteClr(VonColShape->Colour());
}

// Reads the preview lamp into its controls, so the lamp must have its values first. Controls that
// change run their slots, which write the value they show back to the lamp.
void TSchalterDlg::fillLampControls()
{
    PlastikColShape->SetColour(Lampe->LedPlasticColor());
    CB_Form->setCurrentIndex(ClassToForm(Lampe->LedClass()));
    // 270° is recognised as -900, the same direction counted backwards. An angle other than these
    // four leaves the list's row as it was.
    switch (Lampe->Angle()) {
    case 0:
        cbWinkel->setCurrentIndex(0);
        break;
    case 900:
        cbWinkel->setCurrentIndex(1);
        break;
    case 1800:
        cbWinkel->setCurrentIndex(2);
        break;
    case -900:
        cbWinkel->setCurrentIndex(3);
        break;
    default:
        break;
    }
    // The box takes 0 to 8 only: a depth of 10 is shown as 8, and if that changes the box, its
    // slot sets the preview lamp to 8 as well.
    SE_Rand->setValue(Lampe->OuterBorderDepth());
}

// Does nothing for an element without hotkeys. Rows are numbered from 1, and ApplyTo carries the
// dialog's list over to the element.
void TSchalterDlg::EditHotkeys()
{
    if (HotkeyList.empty())
        return;
    TPropPage page;
    page.Caption = TranslateU("Hotkeys");
    int n = 1;
    for (THotkey& hk : HotkeyList)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(n++), hk, HotkeyNameList);
    page.ShowModal();
}

void TSchalterDlg::FillFrom(TSchalter& e)
{
    TGradBtn& k = *e.Knopf;
    {
        // The page is not switched yet, as the controls below still hold old values; showEvent
        // does it.
        const QSignalBlocker block(TypCombo);
        TypCombo->setCurrentIndex(e.Darstellung);
    }
    setWindowTitle(AnsiToQ(e.Hint));
    Text->setText(k.Caption());
    // The dialog edits the colours of the OFF state; an ON button shows them exchanged.
    const bool swapped = e.Darstellung == 1 && e.ShownState();
    // Suppose OFF runs from red to blue. A button that is ON then reports blue as begin and red as
    // end, and the exchange puts red back into the begin field.
    const TColor begin = swapped ? k.EndColor() : k.BeginColor();
    const TColor end = swapped ? k.BeginColor() : k.EndColor();
    VonColShape->SetColour(begin);
    bisColShape->SetColour(end);
    GradBtn1->SetTxtHiliteClr(begin);
    GradBtn1->SetTxtShadowClr(end);
    cbVerlauf->setCurrentIndex(k.GradientStyle() == gsHorizontal ? 0 : 1);
    GradBtn1->SetTextStyle(k.TextStyle());
    RefreshButtonPreview();

    Typ->setCurrentIndex(e.Typ());
    Farbe->setCurrentIndex(e.Farbe());
    Orientation = e.Drehung;
    OnPicture = e.BildEin;
    OffPicture = e.BildAus;
    cb_Transparent->setChecked(e.GetBisteTransparent());

    // The preview lamp is loaded first because fillLampControls takes its values from there.
    Lampe->SetLedPlasticColor(e.Lampe->LedPlasticColor());
    Lampe->SetLedClass(e.Lampe->LedClass());
    Lampe->SetAngle(e.Lampe->Angle());
    Lampe->SetOuterBorderDepth(e.Lampe->OuterBorderDepth());
    Lampe->SetOuterBorderStyle(e.Lampe->OuterBorderStyle());
    fillLampControls();

    HintEdit->setText(AnsiToQ(e.Hint));
    // A push button has no default state of its own: OFF is chosen and locked, and ApplyTo stores
    // false for it in any case.
    if (e.Taster()) {
        DefaultBox->setEnabled(false);
        RB_DefOff->setChecked(true);
        RB_DefOn->setEnabled(false);
        RB_DefOff->setEnabled(false);
    } else {
        (e.StandardZustand ? RB_DefOn : RB_DefOff)->setChecked(true);
    }
    // Only the preview gets the font here; showEvent later copies it into the font controls.
    GradBtn1->setFont(k.font());
    GradBtn1->SetFontColor(k.FontColor());
    cb_Editierbar->setChecked(e.RunTimeAdjustable());
    // Although hidden, the check box still carries the setting: ApplyTo reads it back, so the
    // element keeps its value.
    cb_Editierbar->hide();
    HotkeyList = e.Hotkeys;
    HotkeyNameList = e.HotkeyNames;
    RefreshBuiltinPreview();
    RefreshUserPreview();
}

// Writes the common settings and those of the chosen representation; the settings of the other
// three stay as the element had them. The sequence is: switch off, write, ApplyDarstellung, then
// set the final state.
void TSchalterDlg::ApplyTo(TSchalter& e)
{
    TGradBtn& k = *e.Knopf;
    // Apply in the OFF state, so the button's colours are those of OFF; the state follows below.
    const bool wasOn = e.ShownState();
    e.SetEingeschaltet(false);
    e.SetRunTimeAdjustable(cb_Editierbar->isChecked());
    e.Hint = QToAnsi(HintEdit->text());
    // A list without a selection gives -1 and is stored as 0, so the switch below always meets one
    // of its cases.
    e.Darstellung = std::clamp(TypCombo->currentIndex(), 0, 3);
    switch (e.Darstellung) {
    case 0:
        e.Drehung = Orientation;
        e.SetFarbe(Farbe->currentIndex());
        e.SetTyp(Typ->currentIndex());
        e.SetFarbe(e.Farbe());
        break;
    case 1:
        k.SetCaption(Text->text());
        k.SetBeginColor(VonColShape->Colour());
        k.SetEndColor(bisColShape->Colour());
        k.AssumePressed(false);
        // Highlight and shadow are taken from the colours just set, the same pairing as in the
        // preview.
        k.SetTxtHiliteClr(k.BeginColor());
        k.SetTxtShadowClr(k.EndColor());
        k.SetGradientStyle(cbVerlauf->currentIndex() != 0 ? gsVertical : gsHorizontal);
        k.SetTextStyle(GradBtn1->TextStyle());
        k.setFont(GradBtn1->font());
        k.SetFontColor(GradBtn1->FontColor());
        break;
    case 2:
        e.BildAus = OffPicture;
        e.BildEin = OnPicture;
        e.SetBisteTransparent(cb_Transparent->isChecked());
        break;
    case 3:
        e.Lampe->AlignToClient = false;
        e.Lampe->SetLedPlasticColor(Lampe->LedPlasticColor());
        e.Lampe->SetLedClass(Lampe->LedClass());
        e.Lampe->SetAngle(Lampe->Angle());
        e.Lampe->SetOuterBorderDepth(Lampe->OuterBorderDepth());
        e.Lampe->SetOuterBorderStyle(Lampe->OuterBorderStyle());
        e.Lampe->AlignToClient = true;
        break;
    }
    // Copies key, shift state and list index entry by entry up to the shorter list, so the
    // element's number of hotkeys never changes here.
    for (std::size_t i = 0; i < e.Hotkeys.size() && i < HotkeyList.size(); ++i) {
        e.Hotkeys[i].SetKey(HotkeyList[i].Key());
        e.Hotkeys[i].SetShiftState(HotkeyList[i].ShiftState());
        e.Hotkeys[i].SetListIndex(HotkeyList[i].ListIndex());
    }
    // A button shown after a state change must start from the colours that match the state.
    e.ApplyDarstellung();
    // Must be read before the next line overwrites it, since the final state depends on whether
    // the default changed.
    const bool defaultBefore = e.StandardZustand;
    // If the default goes from OFF to ON while userEdit is set, the switch is then shown ON. If
    // the default stays ON and the switch was OFF, it stays OFF; without userEdit the earlier
    // state always returns.
    e.StandardZustand = RB_DefOn->isChecked() && !e.Taster();
    // A new default state is what the editor shows; otherwise the switch keeps its state (the last run's, or
    // the running one's).
    e.SetEingeschaltet(e.userEdit && e.StandardZustand != defaultBefore ? e.StandardZustand : wasOn);
    e.update();
}

} // namespace mx
