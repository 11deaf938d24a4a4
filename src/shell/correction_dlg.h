#pragma once
// The correction table's editor: the list of (input, output) pairs in a grid, edits and buttons that change,
// add and delete pairs, the import of ";"-separated text files and the run-time option. The component
// reaches it through its editor hook.

#include <functional>

#include <QDialog>

#include "components/analog/correction.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace mx {

class TKorrekturtabelleDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    explicit TKorrekturtabelleDlg(QWidget* parent = nullptr);

    // The working list; the grid shows it from the next refresh on.
    TKorrekturwerte Points;
    bool GridClickEnabled = true;
    // The import's open dialog: answers the chosen file, or an empty text when cancelled.
    std::function<QString()> ChooseImportFile;

    QTableWidget* Grid = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* E_Edit = nullptr;
    QLineEdit* A_Edit = nullptr;
    QPushButton* ChangeBtn = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* DeleteAllBtn = nullptr;
    QPushButton* ImportBtn = nullptr;
    QCheckBox* cb_RuntimeEdit = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void RefreshGrid();
    void UpdateButtons();
    // Selects a grid row the way the program does: the row's click handler runs too.
    void SelectRow(int row);

    void reject() override; // Esc and the close box answer cancel (2)

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AddBtnClick();
    void ChangeBtnClick();
    void DeleteBtnClick();
    void DeleteAllBtnClick();
    void ImportBtnClick();
    void E_EditChange();
    void GridClick();
    // Input and output values of the selected row's cells (0 when no row is selected).
    Extended rowValue(int column) const;

    bool m_selecting = false;
    bool m_pressLoaded = false; // the row under the mouse button was loaded as it became current
};

// The text of a value in the grid: the shortest general form with up to 15 significant digits and the
// locale's decimal separator ("0,5", "1E20", "1,5E-7").
QString CorrectionValueText(Extended value);

// Installs the editor as the correction table's page.
void InstallCorrectionEditor();

} // namespace mx
