#pragma once
// The Dravo18 configuration window: the view of Dravo18ConfigModel. The left panel connects (Pondra COM port
// or Corvel network address) and edits one channel; the grid on the right shows all 18 channels, refreshed
// by a 2 s timer while shown. The driver's page opens it modally (one instance, made on first use); the
// stand-alone configuration tool shows it as its main window.

#include <memory>

#include <QDialog>

#include "net/corvel/dravo18_config.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

namespace mx {

class TDravo18ConfigForm : public QDialog, public IDravo18View {
    Q_OBJECT
public:
    explicit TDravo18ConfigForm(bool standAlone, QWidget* parent = nullptr);
    ~TDravo18ConfigForm() override;

    // The driver's use: the connection goes into the form, the chosen transport connects, the form runs
    // modally and, after OK, the form's connection comes back. Answers 1 for OK, 2 otherwise.
    int Configure(Dravo18Connection& connection);

    Dravo18ConfigModel& Model() { return *m_model; }

    QRadioButton *rbUSB = nullptr, *rbNET = nullptr;
    QComboBox* ComCombo = nullptr;
    QLineEdit *IP_Edit = nullptr, *Port_Edit = nullptr;
    QPushButton *SelectCorvelBtn = nullptr, *SpracheBtn = nullptr;
    QLabel *NoResponseLabel = nullptr, *Label1 = nullptr;
    QProgressBar* Progress = nullptr;
    QComboBox *ChannelCombo = nullptr, *ModeCombo = nullptr, *ParamCombo = nullptr, *SourceCombo = nullptr,
              *NameCombo = nullptr, *VrefCombo = nullptr;
    QPushButton *SaveExitBtn = nullptr, *ExitBtn = nullptr;
    QTableWidget* sGrid = nullptr;
    QTimer* Timer1 = nullptr;

    // ---- IDravo18View ----
    void SetTimerActive(bool on) override;
    void ShowProgress(int position) override;

    // The handlers the controls run (public for the tool's start and the tests).
    void Timer1Timer();
    void ApplyLanguage();
    void RefreshGrid();
    // The connection controls by the chosen transport.
    void EnableStates();
    // The channel controls (the ADC reference too), the grid and the save button only while the module
    // answers.
    void EnableByResponse();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void buildControls();
    void connectControls();
    void syncChannelPart();
    void syncConnectionPart();
    void radioClicked(bool usb);
    // The name field's text stored and written to the module when it differs.
    void nameEntered();
    void finish(bool save);

    std::unique_ptr<Dravo18ConfigModel> m_model;
    bool m_standAlone;
    QWidget* m_left = nullptr; // the connection and channel controls left of the grid
};

// Installs the form behind the driver's configuration row for the program's lifetime; the form is made on
// first use. The returned object uninstalls and frees it.
class Dravo18ConfigFormSlot {
public:
    Dravo18ConfigFormSlot();
    ~Dravo18ConfigFormSlot();
    Dravo18ConfigFormSlot(const Dravo18ConfigFormSlot&) = delete;
    Dravo18ConfigFormSlot& operator=(const Dravo18ConfigFormSlot&) = delete;
    TDravo18ConfigForm* Form() const { return m_form.get(); }

private:
    std::unique_ptr<TDravo18ConfigForm> m_form;
};
std::unique_ptr<Dravo18ConfigFormSlot> InstallDravo18ConfigForm();

// The stand-alone configuration tool "DRAVO18_CONFIG_TOOL": the window is the program's main window.
int RunDravo18Tool();
// Adds the tool to the program's tools chosen by the executable's name.
void RegisterDravo18Tools();

} // namespace mx
