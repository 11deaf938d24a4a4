#pragma once
// "Stückliste": the parts list window. The main window fills the memo and rebuilds it when an option
// changes; the window prints the text and loads and saves it as a text file.

#include <functional>

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPrinter;
class QToolButton;

namespace mx {

class TSList : public QDialog {
    Q_OBJECT
public:
    explicit TSList(QWidget* parent = nullptr);

    QToolButton* SB_Print = nullptr;
    QToolButton* SB_Load = nullptr;
    QToolButton* SB_Save = nullptr;
    QCheckBox* CB_Makros = nullptr;
    QCheckBox* CB_Gruppen = nullptr;
    QPlainTextEdit* Memo = nullptr;

    // Set by the main window: an option changed, the list is to be built again.
    std::function<void()> OnOptionsChanged;

    // Print dialog, then PrintTo.
    void SB_PrintClick();
    void SB_LoadClick();
    void SB_SaveClick();
    // Three empty lines, then every memo line after a tab, in the memo's font at dpi / 7 pixels.
    void PrintTo(QPrinter& printer);
    // The memo's text from / into a text file; false after a message naming the error.
    bool LoadFromFile(const QString& path);
    bool SaveToFile(const QString& path);

protected:
    bool event(QEvent* event) override;
};

} // namespace mx
