#pragma once
// The main window's tools outside editing: the parts list, the object list ("&Anwendung..."), printing the
// circuit, the examples, the supported-hardware list and the library maker's hidden create button. Made by the
// main window at its creation; the commands it connects are the window's menu items and tool buttons.

#include <memory>

#include <QStringList>

class QComboBox;
class QPushButton;

namespace mx {

class TForm1;
class TObjektliste;
class TPlatine;
class TPreviewDlg;
class TSList;

class TShellTools {
public:
    explicit TShellTools(TForm1& form);
    ~TShellTools();
    TShellTools(const TShellTools&) = delete;
    TShellTools& operator=(const TShellTools&) = delete;

    // ---- parts list ----
    TSList& PartsListWindow() const { return *m_partsList; }
    // "&Stückliste erstellen...": shows the window and builds the list of the current sheet with its options.
    void SB_SListClick();

    // ---- object list ----
    TObjektliste& ObjectList() const { return *m_objectList; }
    // "&Anwendung...": the object list of the main sheet, modal; during a run inside the configuration frame.
    void ApplicationClick();
    // The front panel's application button: always inside the configuration frame.
    void ApplicationHook();

    // ---- printing ----
    // "&Drucken...": the preview of the current sheet; answers the dialog's result.
    int Drucken1Click();
    // The preview dialog while it is open (nullptr otherwise).
    TPreviewDlg* Preview() const { return m_preview; }

    // ---- help menu ----
    void Beispiele1Click();
    // The program folder's examples folder of the language ("Beispiele", "Examples", "Exemples").
    static QString ExamplesFolder();
    void UntersttzeHardware1Click();
    // One line per registered device class (the supported hardware), sorted.
    static QStringList SupportedHardware();

    // ---- library tools ----
    QComboBox* CreateCombo = nullptr;
    QPushButton* Button1 = nullptr;
    // Every registered component and device class, sorted.
    static QStringList CreatableClasses();
    // Places one object of the class named in CreateCombo on the current sheet; false after the class error.
    bool Button1Click();

private:
    void showObjectList();
    TForm1& m_form;
    std::unique_ptr<TSList> m_partsList;
    std::unique_ptr<TObjektliste> m_objectList;
    TPreviewDlg* m_preview = nullptr;
};

} // namespace mx
