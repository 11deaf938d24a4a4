#pragma once
// Language selection form. The language comes from "SPRACHE.INI"; no command shows this form, it exists for
// the start-up set of forms and for tools that want to offer the choice.

#include <QDialog>

class QComboBox;
class QPushButton;

namespace mx {

class TLanguageDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLanguageDlg(QWidget* parent = nullptr);

    int SelectedIndex() const;
    void SetSelectedIndex(int index);

    QComboBox* Sprachen;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

} // namespace mx
