#pragma once
// The screen editor of the character LCD: a preview of the display, the inserts of the selected screen, the
// kinds that can be added, and editors for an insert's place, text, channel and format (TLCDFormatDLG). It
// works on a draft of the page's screens that the device hands it; the device takes the draft into its page
// only when the editor closes with OK, and keeps it only when the page is confirmed. The device reaches it
// through its editor hook.

#include <QDialog>

#include "drivers/cards/lcd/lcd_device.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace mx {

class TLCDDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLCDDlg(QWidget* parent = nullptr);

    // Shows `data`'s screens and settings; edits act on them at once (they are the device's draft).
    void SetData(LcdEditorData& data);
    TLCDScreen* SelectedScreen() const;
    TInsert* SelectedInsert() const;
    // Fills the lists and the insert editors from the data (after every change).
    void Refresh();

    QComboBox* TypeCombo = nullptr;
    QComboBox* cbScreen = nullptr;
    QGroupBox* gbDisplay = nullptr;
    QWidget* Display = nullptr;
    QWidget* PaintBox1 = nullptr;
    QListWidget* lbInsertType = nullptr;
    QListWidget* lbProgramm = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* DelBtn = nullptr;
    QPushButton* FormatBtn = nullptr;
    QSpinBox* seZeile = nullptr;
    QSpinBox* seSpalte = nullptr;
    QLineEdit* TextEdit = nullptr;
    QComboBox* cbKanal = nullptr;
    QCheckBox* cb_clearOnStop = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void AddBtnClick();
    void DelBtnClick();
    // Opens the format dialog for the selected insert.
    void FormatBtnClick();

    // Paints the preview of the selected screen (also used by the paint box).
    void PaintPreview(QPainter& painter) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    LcdEditorData* m_data = nullptr;
    LcdEditorData m_empty;
    LcdScreens m_own; // shown when no device data is set
};

class TLCDFormatDLG : public QDialog {
    Q_OBJECT
public:
    TLCDFormatDLG(TInsert& insert, int lcdType, QWidget* parent = nullptr);
    // Stores the seven values (also those of disabled editors) into the insert.
    void Store();

    QSpinBox* StellenEdit = nullptr;
    QSpinBox* NachkommaEdit = nullptr;
    QLineEdit* HTextEdit = nullptr;
    QLineEdit* LTextEdit = nullptr;
    QCheckBox* cbVorzeichen = nullptr;
    QCheckBox* cbNullen = nullptr; // checked: no leading zeros
    QCheckBox* cbRechtsbuendig = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    TInsert& m_insert;
};

// Installs the editor as the LCD device's screen editor.
void InstallLcdEditor();

} // namespace mx
