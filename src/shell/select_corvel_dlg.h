#pragma once
// The selection of one Corvel module: the modules the discovery found, one line each; OK is enabled once a
// line is selected. One instance, made at start-up and shared by every device page that selects a module.

#include <memory>
#include <vector>

#include <QDialog>

#include "platform/types.h"

class QListWidget;
class QPushButton;

namespace mx {

class TSelectCorvelDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSelectCorvelDlg(QWidget* parent = nullptr);
    ~TSelectCorvelDlg() override;

    // Shows the lines under the caption modally; the selected line's index (-1: none) comes back in
    // `selected`. Answers 1 for OK, 2 otherwise.
    int Select(const AnsiString& caption, const std::vector<AnsiString>& lines, int& selected);

    QListWidget* SelectList = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetzeSprache();
    void SelectListClick();
    int selectedRow() const;
    friend std::unique_ptr<TSelectCorvelDlg> InstallCorvelSelectDialog();
    bool m_installed = false;
};

// Makes the program's instance and installs it as the module selection of the Corvel drivers.
std::unique_ptr<TSelectCorvelDlg> InstallCorvelSelectDialog();

} // namespace mx
