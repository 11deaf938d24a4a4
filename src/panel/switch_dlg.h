#pragma once
// TSchalterDlg: the modal dialog in which the user chooses how a switch or push-button element looks: one of
// four representations with a live preview that blinks between the OFF and ON look, the default state, the
// hint and the hot keys. The element fills it before showing and reads it back on OK.

#include <functional>

#include <QDialog>
#include <QFrame>

#include "panel/lamp3d.h"
#include "panel/switch_element.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QToolButton;

namespace mx {

class TGradBtn;

// A clickable colour field (the dialog's colour shapes). Like a button it is reached with Tab and picks with
// Space or Enter.
class TColourShape : public QFrame {
    Q_OBJECT
public:
    explicit TColourShape(QWidget* parent = nullptr);
    TColor Colour() const { return m_colour; }
    void SetColour(TColor c);
    // Opens the colour picker starting at the shape's colour; true when a colour was chosen.
    bool Pick();

signals:
    void colourChanged(TColor c);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    TColor m_colour = 0;
};

class TSchalterDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSchalterDlg(QWidget* parent = nullptr);
    ~TSchalterDlg() override;

    // The picture file chooser (tests replace it). The colour shapes use the program's colour dialog
    // (PropPageServices::pickColor).
    using PictureChooser = std::function<QString()>;
    static PictureChooser SetPictureChooser(PictureChooser chooser);

    void FillFrom(TSchalter& element);
    void ApplyTo(TSchalter& element);

    // Representation switch (on TypCombo change and on showing).
    void SwitchRepresentation();
    // One tick of the preview timer.
    void PreviewTick();
    void RefreshBuiltinPreview();
    void RefreshUserPreview();
    // +1 / -1 quarter turn of the built-in pictures.
    void Turn(int delta);
    // Turns both user pictures: tag 0 anticlockwise, tag 1 clockwise.
    void TurnUserPictures(int tag);
    // Loads a picture file into the OFF (tag 0) or ON (tag 1) picture; false when it could not be read.
    bool LoadUserPicture(int tag, const QString& path);
    // The preview button from Text, cbVerlauf, VonColShape and bisColShape.
    void RefreshButtonPreview();
    void EditHotkeys();

    int Orientation = 0;
    bool BlinkPhase = false;
    TSwitchPicture OnPicture;
    TSwitchPicture OffPicture;
    QImage PreviewPicture;
    // The element's hot keys as "Hotkeys..." edits them; the element takes them with the dialog's OK.
    std::vector<THotkey> HotkeyList;
    std::vector<AnsiString> HotkeyNameList;

    QComboBox* TypCombo = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* DefaultBox = nullptr;
    QRadioButton* RB_DefOn = nullptr;
    QRadioButton* RB_DefOff = nullptr;
    QGroupBox* GB_Bitmap = nullptr;
    QComboBox* Typ = nullptr;
    QComboBox* Farbe = nullptr;
    QFrame* VorschauPanel = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QGroupBox* GB_Button = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLineEdit* Text = nullptr;
    QFontComboBox* cbFontName = nullptr;
    QComboBox* cbFontSize = nullptr;
    QToolButton* BoldBtn = nullptr;
    QToolButton* ItalicBtn = nullptr;
    QToolButton* UnderlineBtn = nullptr;
    QToolButton* StrikeoutBtn = nullptr;
    QComboBox* cbFontFX = nullptr;
    TColourShape* FontColShape = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    TColourShape* VonColShape = nullptr;
    QComboBox* cbVerlauf = nullptr;
    TColourShape* bisColShape = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    TGradBtn* GradBtn1 = nullptr;
    QGroupBox* GB_Btmap3 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image2 = nullptr;
    QPushButton* BitBtn5 = nullptr;
    QPushButton* BitBtn6 = nullptr;
    QCheckBox* cb_Transparent = nullptr;
    QGroupBox* GB_Plastik = nullptr;
    QGroupBox* GroupBox7 = nullptr;
    TColourShape* PlastikColShape = nullptr;
    QComboBox* CB_Form = nullptr;
    QComboBox* cbWinkel = nullptr;
    QSpinBox* SE_Rand = nullptr;
    QGroupBox* GroupBox8 = nullptr;
    TIAgaloLED* Lampe = nullptr;
    QGroupBox* GB_Hint = nullptr;
    QLineEdit* HintEdit = nullptr;
    QCheckBox* cb_Editierbar = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* HotBtn = nullptr;
    QTimer* VorschauTimer = nullptr;

    // CB_Form index <-> lamp shape.
    static TIALedClass FormToClass(int index);
    static int ClassToForm(TIALedClass c);

protected:
    void showEvent(QShowEvent* e) override;
    // The title bar's help button opens the dialog's help topic.
    bool event(QEvent* e) override;

private:
    void buildForm();
    void applyTexts();
    void fitToTexts();
    void setFontStyle(int tag, bool down);
    void fillLampControls();
    // The size list counts in points; a pixel height counts at 96 pixels per inch, as the project stores it.
    void fillFontSizes();
    void applyUserTransparency();

    QLabel* m_lampLabels[4] = {}; // "Farbe:", "Form:", "Winkel:", "Randstärke:" beside the lamp's controls
};

} // namespace mx
