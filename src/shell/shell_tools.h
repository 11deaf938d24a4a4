#pragma once
// The main window's tools outside editing: the parts list, the object list ("&Anwendung..."), printing the
// circuit, the examples, the supported-hardware list and the library maker's hidden create button. Made by the
// main window at its creation; the commands it connects are the window's menu items and tool buttons.

#include <functional>
#include <memory>

#include <QStringList>

class QComboBox;
class QPushButton;

namespace mx {

class TForm1;
class TObjektliste;
class TPlatine;
class TPreviewDlg;
class TIUpdater;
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
    // "Internet &Forum...": the forum's address (Settings/Internet.ini) in the desktop's browser; without an
    // address a message says where to set one.
    void InternetForum1Click();
    // One line per registered device class (the supported hardware), sorted.
    static QStringList SupportedHardware();

    // ---- update ----
    // "Internet &Update...": the update dialog with its notification box (nothing in runtime mode).
    void InternetUpdate1Click();
    // At start with the notification on: the dialog shows only when the server has a newer update.
    void CheckForUpdate();
    // Closes the main window, starts the downloaded program and ends the message loop with 18; false when the
    // window stayed open or the program did not start.
    bool StartUpdate(const QString& program);
    // Starts a program directly (never through a shell); QProcess::startDetached by default.
    std::function<bool(const QString& program)> StartProgram;

    // ---- library tools ----
    QComboBox* CreateCombo = nullptr;
    QPushButton* Button1 = nullptr;
    // Every registered component and device class, sorted.
    static QStringList CreatableClasses();
    // Places one object of the class named in CreateCombo on the current sheet; false after the class error.
    bool Button1Click();

private:
    void showObjectList();
    void prepareUpdater(TIUpdater& updater);
    TForm1& m_form;
    std::unique_ptr<TSList> m_partsList;
    std::unique_ptr<TObjektliste> m_objectList;
    TPreviewDlg* m_preview = nullptr;
};

} // namespace mx
