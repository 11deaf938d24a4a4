#pragma once
// TWochenUhr_Dlg: the editor of a timer's switching times, shared by the weekly timer (weekday selector
// shown, entries for days 1..7) and the daily timer (selector hidden, day 0). It works on its own copies in
// Entries, kept sorted after every change; the timer takes them back on OK (modal result 1).

#include <QDialog>

#include "instruments/switch_times.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace mx {

class TColourShape;

class TWochenUhr_Dlg : public QDialog {
    Q_OBJECT
public:
    explicit TWochenUhr_Dlg(QWidget* parent = nullptr);
    ~TWochenUhr_Dlg() override;

    SwitchTimeList Entries;

    QSpinBox* STD = nullptr;
    QSpinBox* MIN = nullptr;
    QSpinBox* SEK = nullptr;
    QComboBox* TagCombo = nullptr;
    QRadioButton* RB_Ein = nullptr;
    QRadioButton* RB_Aus = nullptr;
    QPushButton* NeuBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* DeleteAllBtn = nullptr;
    QListWidget* ZeitenListbox = nullptr;
    TColourShape* S_Zeichen = nullptr;
    TColourShape* S_BK = nullptr;
    QLabel* S_Vorschau = nullptr;
    QLabel* L_Vorschau = nullptr;
    QLabel* L_Vorschau2 = nullptr;
    QLineEdit* HintEdit = nullptr;
    QCheckBox* cb_Editierbar = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    int HelpContext = 0;

    // Shows or hides the weekday selector (hidden: daily entries).
    void SetWeekly(bool weekly);
    bool Weekly() const { return m_weekly; }
    // The preview's colours (text and background).
    void SetPreviewColours(TColor text, TColor background);

    void RefreshList();
    void UpdateButtons();
    void EditorToEntry(TSchaltZeit& entry) const;
    void NeuBtnClick();
    void DeleteBtnClick();
    void DeleteAllBtnClick();
    void ZeitenListboxClick(int row);
    void ApplyEdit();

protected:
    void showEvent(QShowEvent* e) override;
    // The title bar's help button opens the dialog's help topic.
    bool event(QEvent* e) override;

private:
    void layOut();

    QGroupBox* m_times = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_sequence = nullptr;
    QGroupBox* m_colours = nullptr;
    QLabel* m_textColour = nullptr;
    QLabel* m_backColour = nullptr;
    QGroupBox* m_preview = nullptr;
    QGroupBox* m_hint = nullptr;
    bool m_updating = false;
    bool m_weekly = true;
};

} // namespace mx
