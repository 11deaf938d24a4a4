#pragma once
// The request-list editor of the "Modbus Client" device: the three lists as a tree (device presets, request
// presets, request sequence), a device panel and a request panel that edit every selected item at once, a
// toolbar, drag and drop, "*.mbdef" files and the test window. All rules live in ModbusListEditor; this is
// its window. The device reaches it through its editor hook.

#include <QDialog>
#include <QStringList>
#include <QTreeWidget>

#include "net/modbus/modbus_list_editor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QWidget;

namespace mx {

class TModbusRequestListDlg;

class ModbusListTree : public QTreeWidget {
public:
    explicit ModbusListTree(TModbusRequestListDlg& owner);

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TModbusRequestListDlg& m_owner;
};

class TModbusRequestListDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    TModbusRequestListDlg(ModbusLists& lists, QWidget* parent = nullptr);

    ModbusListEditor& Editor() { return m_editor; }
    void RebuildTree();
    void SelectNodes(const std::vector<MbNode>& nodes);
    void ShowSelection();
    void Command(MbCommand command);
    // Save, Open and Import with a path given (the buttons ask for one); the error text or empty.
    AnsiString SaveTo(const QString& path);
    AnsiString OpenFrom(const QString& path, bool append);
    static MbNode NodeOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* ItemOf(const MbNode& node) const;

    ModbusListTree* Tree = nullptr;
    QWidget* DevicePanel = nullptr;
    QWidget* TcpPart = nullptr;
    QWidget* SerialPart = nullptr;
    QWidget* RequestPanel = nullptr;
    QScrollArea* PanelScroll = nullptr; // holds the two panels, scrolled where the screen is too low
    QLabel* MultiLabel = nullptr;
    QLabel* DescriptionLabel = nullptr;
    QLineEdit* edDeviceName = nullptr;
    QComboBox* cbConnType = nullptr;
    QLineEdit* edHost = nullptr;
    QLineEdit* edPort = nullptr;
    QLineEdit* edConnectTimeout = nullptr;
    QComboBox* cbCom = nullptr;
    QComboBox* cbBaud = nullptr;
    QComboBox* cbDataBits = nullptr;
    QComboBox* cbParity = nullptr;
    QComboBox* cbStopBits = nullptr;
    QComboBox* cbFlow = nullptr;
    QCheckBox* chkChecksum = nullptr;
    QLineEdit* edRequestName = nullptr;
    QComboBox* cbFunction = nullptr;
    QLineEdit* edAddress = nullptr;
    QCheckBox* chkOneBased = nullptr;
    QComboBox* cbVarType = nullptr;
    QSpinBox* spCount = nullptr;
    QLineEdit* edResponseTimeout = nullptr;
    QComboBox* cbFormat = nullptr;
    QLineEdit* edUnitId = nullptr;
    QCheckBox* chkWordSwap = nullptr;
    QCheckBox* chkByteSwap = nullptr;
    QLineEdit* edPause = nullptr;
    QLineEdit* edDefaultWrite = nullptr;
    QPushButton* btnDevicePresets = nullptr;
    QPushButton* btnRequestPresets = nullptr;
    QToolButton* btnNew = nullptr;
    QToolButton* btnCopy = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnUp = nullptr;
    QToolButton* btnDown = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildPanels();
    void connectEdits();
    void applyLanguage();
    void fillRequest(const TModbusRequest& r);
    void fillDevice(const TModbusConnectData& d);
    void edit(MbField field, int value, const AnsiString& text = {});
    // Shows a value in its field, except in the field being typed into: that one stays as the user has it.
    void showText(QLineEdit* field, const QString& text);
    void takeSelection();
    void saveFile();
    void openFile(bool append);
    void runTest();
    void fitPanels();

    ModbusListEditor m_editor;
    bool m_filling = false;
    QLineEdit* m_typing = nullptr; // the field whose typing is being applied
};

// "Modbus Test": the log of one run of the sequence; it runs about a second after it opens and again on
// each "&TRY AGAIN".
class TDlgModbusTest : public QDialog {
    Q_OBJECT
public:
    explicit TDlgModbusTest(QWidget* parent = nullptr);
    QPlainTextEdit* Memo = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* TryAgainButton = nullptr;
    void Clear();
    void Log(const AnsiString& line);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QStringList m_lines; // an empty first line shows too
};

// Installs the editor as the "Modbus Client" device's list editor.
void InstallModbusListEditor();
// The editor's help: "Vexaro.CHM" of the program folder in the help viewer at the language's page, or
// "Vexaro.pdf" through the desktop without a viewer.
void ShowModbusHelp();

} // namespace mx
