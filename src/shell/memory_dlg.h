#pragma once
// The memory contents editor of RAM and ROM: the image in a grid in hexadecimal, single bits or decimal,
// filling, loading and saving the hexadecimal text file, the memory size and the file read at run start.
// The components reach it through their editor hook.

#include <cstdint>
#include <vector>

#include <QAbstractTableModel>
#include <QDialog>

#include "components/memory/memory.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;

namespace mx {

class THexEditor;

// The grid's cells over the editor's image.
class THexGridModel : public QAbstractTableModel {
public:
    explicit THexGridModel(THexEditor& editor);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Storing an edited cell: validated and stored, or refused with a message.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // One cell's text changed outside an edit.
    void CellChanged(const QModelIndex& index);
    // The texts of a grid row changed (in the bits view one byte is a whole row).
    void RowChanged(int row);
    void Refill()
    {
        beginResetModel();
        endResetModel();
    }

private:
    THexEditor& m_editor;
};

class THexEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;
    enum Mode { kHex = 0, kBits = 1, kDecimal = 2 };

    explicit THexEditor(QWidget* parent = nullptr);
    ~THexEditor() override;

    // ---- state
    bool Busy = false;
    int TopAddress = 0;
    int MemorySize = 1024;
    int DisplayMode = kHex;
    std::vector<std::uint8_t> Image = std::vector<std::uint8_t>(kMemoryImageSize, 0);
    int HelpContext = 0;

    // ---- controls
    QTableView* HexGrid = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RB_Hex = nullptr;
    QRadioButton* RB_Bin = nullptr;
    QRadioButton* RB_Dez = nullptr;
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // cancel
    QPushButton* Button3 = nullptr; // load
    QPushButton* Button4 = nullptr; // save
    QPushButton* Button5 = nullptr; // fill
    QSpinBox* SE_Fill = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cb_Groesse = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* CB_AutoLoad = nullptr;
    QLineEdit* E_Datei = nullptr;
    QPushButton* E_DateiBrowse = nullptr;
    QLabel* L_Bin = nullptr;
    QCheckBox* cb_RuntimeEdit = nullptr;

    // ---- operations
    void FillGrid();
    // Checks a cell text of the current view; a valid text comes back normalised ("a" -> "0A", "007" -> "7").
    bool ValidateCell(const QString& text, QString* normalised) const;
    // The message about an invalid cell text of the current view.
    void ShowInvalidCell() const;
    // Stores a valid cell text at grid row and column (counted from 0, headers excluded).
    void CellValue(int row, int column, const QString& text);
    // The address of a cell; in the bits view the row's byte.
    int CellAddress(int row, int column) const;
    QString CellText(int row, int column) const;
    // A byte's text in the current view; in the bits view that of the column's bit.
    QString ValueText(int byte, int column) const;
    // The grid row shown first.
    int FirstVisibleRow() const;
    void ScrollToRow(int row);

    void RB_HexClick();
    void cb_GroesseChange();
    void HexGridDblClick();
    void Button5Click();
    void Button3Click();
    void Button4Click();
    // The load and save behind the buttons, after the file was chosen.
    int LoadFile(const QString& name);
    bool SaveFile(const QString& path);

    void accept() override;
    void reject() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TranslateCaptions();
    // The columns and rows at the least sizes of the form, wider or taller where a text of the view needs it.
    void FitColumns();
    QLineEdit* OpenEditor() const;
    // Whether the current cell may be left: an open editor with an invalid text is told and refuses.
    bool MayLeaveCell();
    void CommitOpenEditor();
    THexGridModel* m_model = nullptr;
};

// Installs the editor as the page of RAM and ROM.
void InstallMemoryEditor();

} // namespace mx
