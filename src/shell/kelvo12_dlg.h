#pragma once
// The Kelvo12 configuration dialogs (USB and network) over their model (net/corvel/kelvo12_form.h): every
// control shows a field of the model and calls its handler. The drivers' pages run them through the runner
// installed at start-up; under the maker's tool names the dialog is the program's main window.

#include <functional>

#include <QDialog>

#include "net/corvel/kelvo12_form.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

namespace mx {

class TKelvo12ConfigDlg : public QDialog {
    Q_OBJECT
public:
    explicit TKelvo12ConfigDlg(TKelvo12Form& form, QWidget* parent = nullptr);
    ~TKelvo12ConfigDlg() override;

    TKelvo12Form& Form() { return m_form; }
    // Shows the model's fields in the controls.
    void Refresh();

    // The file dialogs: (save, start folder, proposed name) → the chosen file, empty for none. The default is
    // Qt's file dialog with the "*.KELVO12" filter.
    std::function<QString(bool save, const QString& folder, const QString& name)> ChooseFile;

    QComboBox *channel_combo, *Mode_Combo, *Alarm_Combo, *cbAlarmMode, *VRefCombo, *cbMemSel, *cbSprache;
    QLineEdit *Name_Edit, *High_Edit, *Low_Edit, *Factor_Edit, *Offset_Edit, *SensUnit_Edit;
    QLineEdit *IP_Edit = nullptr, *Port_Edit = nullptr;
    QSpinBox *VrefSpin, *com_Spin = nullptr;
    QLabel *Mode_Label, *NameLabel, *AlarmLabel, *HiLimLabel, *LowLimLabel, *Unit_Label, *FactorLabel,
        *OffsetLabel, *SelectLabel, *SpracheLabel, *RangeLabel;
    QLabel *HighUnit_Label, *LowUnit_Label, *HighLimitLabel, *LowLimitLabel, *HighRangeLabel, *LowRangeLabel,
        *ConnectLabel;
    QLabel *DisplayLabel = nullptr, *AlarmValueLabel = nullptr, *HLimitLabel = nullptr, *LLimitLabel = nullptr;
    QGroupBox *gbChannelSelect, *gbAlarm, *gbLimits, *gbSensor, *gbVREF;
    QListWidget *lbChannelSelect, *ValueList = nullptr;
    QProgressBar* Progress;
    QPushButton *UploadBtn, *LoadBtn, *SaveBtn, *CancelBtn, *OKBtn;
    QPushButton *SearchDeviceBtn = nullptr, *ToggleBtn = nullptr;
    QTimer* Timer1 = nullptr;

    void UploadBtnClick();
    void LoadBtnClick();
    void SaveBtnClick();
    void OKBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void connectHandlers();
    void refreshLive();
    template <class F> void handle(F f);

    TKelvo12Form& m_form;
    bool m_updating = false;
};

// Installs the runner the Kelvo12 drivers' pages open their dialog with.
void InstallKelvo12Dialogs();
// Runs the USB or network dialog as the maker's configuration tool (the application exists); answers the
// program's exit code.
int RunKelvo12Tool(bool network);
// Adds the two tools to the table of tools chosen by the executable's name.
void RegisterKelvo12Tools();

} // namespace mx
