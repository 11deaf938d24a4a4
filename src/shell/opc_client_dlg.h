#pragma once
// "OPC Data Access 2.0 Client": the OPC client devices' dialog. It shows the device's TOPCclientModel (host,
// the host's servers, the chosen server's items, the items the device takes and the update rate) and hands
// every action to it; a server that cannot be reached is reported and leaves the chosen items alone.

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace mx {

class TOPCclientModel;

class TOPCclientDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    explicit TOPCclientDlg(TOPCclientModel& model, QWidget* parent = nullptr);

    // The texts of the UI language.
    void ApplyLanguage();
    // A computer was chosen: the host's servers are listed again (what "Browse" does after its question).
    void ChooseHost(const QString& host);
    TOPCclientModel& Model() { return m_model; }

    QGroupBox* HostGroup = nullptr;
    QGroupBox* ServerGroup = nullptr;
    QGroupBox* RateGroup = nullptr;
    QGroupBox* ItemsGroup = nullptr;
    QGroupBox* UsedGroup = nullptr;
    QLineEdit* HostEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QComboBox* cbServers = nullptr;
    QSpinBox* UpdateSpin = nullptr;
    QListWidget* lbItems = nullptr;
    QListWidget* lbUsedItems = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* UpButton = nullptr;
    QPushButton* DownButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void done(int result) override;
    void reject() override; // Esc and the close box answer cancel (2)

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs a model action that may reach a server; its error is shown.
    template <class F> void guarded(F action);
    void serverChosen(const QString& progId);
    void browse();
    void showServers();
    void showItems();
    void showUsedItems();
    void UpdateButtons();

    TOPCclientModel& m_model;
};

// Installs the dialog as the OPC client devices' configuration dialog.
void InstallOpcClientDialog();

} // namespace mx
