#pragma once
// The user library component's page: choose the library, see which entry points it exports and the counts
// it reports, and let it show its own configuration. The dialog binds the library for itself, and only a
// library the user has agreed to run (confirmed before, or picked here; a pick is remembered by OK).

#include <functional>

#include <QDialog>

#include "components/comm/user_dll.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace mx {

class TDLLDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    explicit TDLLDlg(QWidget* parent = nullptr);
    ~TDLLDlg() override;

    // Set by the caller before showing, read after OK.
    QString ChosenFileName;
    PackedExtendedArray* UserValuesRef = nullptr;
    std::array<double, kUserSlots>* CUserValuesRef = nullptr;

    // Binds ChosenFileName (when the user agreed to it) and fills the list.
    void ScanDll();
    // "&DLL importieren...": the file dialog, then the scan.
    void Button1Click();
    // "&Einstellungen...": Configure, then CConfigure, then the scan.
    void DlgBtnClick();
    // Frees the dialog's own binding.
    void FreeLibrary();
    bool Bound() const { return m_library.IsOpen(); }
    QStringList ListLines() const;

    // The open-file dialog (tests replace it): answers the chosen file or an empty text.
    std::function<QString(QWidget* parent, const QString& folder)> ChooseFile;

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* DlgBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void TranslateCaptions();

    UserLibrary m_library;
    UserLibraryEntries m_entries;
    QString m_pickedHere; // the file picked with "DLL importieren...": run by the dialog, confirmed only by OK
};

// Installs the dialog as the component's page and the question asked before a project's library first runs.
void InstallUserLibraryDialog();

} // namespace mx
