#pragma once
// "Rahmen & Hintergrund": an element's frame (bevels, widths, colour) and background with a live preview.
// One instance for the program's life; its controls keep their values between uses. Elements reach it through
// the frame dialog service of the panel layer (InstallFrameDialog).

#include <functional>
#include <memory>

#include <QDialog>

#include "platform/types.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace mx {

struct FrameBackgroundValues;

class TPanelDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPanelDlg(QWidget* parent = nullptr);
    ~TPanelDlg() override;

    QGroupBox* GB_Rand = nullptr;
    QGroupBox* GB_Randfarbe = nullptr;
    QGroupBox* GB_Hintergrund = nullptr;
    QGroupBox* GB_Vorschau = nullptr;
    QSpinBox* se_Border = nullptr;
    QSpinBox* se_Bevel = nullptr;
    QComboBox* cb_Outer = nullptr;
    QComboBox* cb_Inner = nullptr;
    QRadioButton* rb_Individuell = nullptr;
    QRadioButton* rb_Anpassen = nullptr;
    QRadioButton* rb_BK_Individuell = nullptr;
    QRadioButton* rb_BK_Anpassen = nullptr;
    QPushButton* ColorShape = nullptr;
    QPushButton* BK_Shape = nullptr;
    QFrame* VorschauPanel = nullptr;
    QFrame* VorschauShape = nullptr;
    QCheckBox* cb_Transparent = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    TColor FrameColour() const { return m_frameColour; }
    TColor BackgroundColour() const { return m_background; }
    void SetFrameColour(TColor c);
    void SetBackgroundColour(TColor c);

    // Controls from the values; after a modal result of 1 the values from the controls.
    void Fill(const FrameBackgroundValues& v);
    void Take(FrameBackgroundValues& v) const;
    // Fill, modal show, Take on OK; answers the modal result (1 OK, 2 Cancel).
    int Edit(FrameBackgroundValues& v);

    void UpdatePreview();
    void ColorShapeClick();
    void BK_ShapeClick();
    void FrameRadioClick();
    void BackgroundRadioClick();
    void TransparentClick();

    // Picks a colour starting at the given one (default: the colour dialog with the saved custom colours).
    std::function<TColor(TColor)> PickColour;

protected:
    bool event(QEvent* event) override;

private:
    TColor m_frameColour = 0;
    TColor m_background = 0;
    bool m_installed = false;
    friend std::unique_ptr<TPanelDlg> InstallFrameDialog();
};

std::unique_ptr<TPanelDlg> InstallFrameDialog();

// Creates the program's frame dialog and installs it as the elements' frame dialog service, which it removes
// again when it is freed. The caller keeps it for the program's life.
std::unique_ptr<TPanelDlg> InstallFrameDialog();

} // namespace mx
