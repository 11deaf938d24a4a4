#pragma once
// The main window: the main sheet "MAIN" in the sheet area, the library panel on the left, the file commands,
// the run buttons and the speed box, start-up (creation, first showing with the command line or "comp.mod")
// and the closing order.

#include <functional>
#include <memory>

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include "core/project_file.h"
#include "core/run_control.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;

namespace mx {

class IniFile;
class TLibraryPanel;
class TMakro;
class TPlatine;

// The editor's executable is "marlivox40" (or "marlivox40.exe"), compared in lower case; any other name is a
// compiled stand-alone program.
bool IsEditorExecutableName(const QString& fileName);

// The command line: the parameters joined with single blanks up to the first empty one; " /RUN" found in the
// upper-cased text asks for a run and is cut out.
struct CommandLine {
    bool present = false; // at least one parameter
    QString file;
    bool run = false;
};
CommandLine ParseCommandLine(const QStringList& parameters);

// Registers the core classes and every component family.
void RegisterComponentClasses();

enum class FileDialogKind { OpenProject, SaveProject, SaveMacro, ImportMacro, SaveLibrary, OpenLibrary };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::OpenProject;
    QString caption;
    QString folder;
    QString filter;        // Qt filter list, ";;"-separated
    int filterIndex = 0;   // 0-based
    QString defaultSuffix; // added when the chosen name has none
};

struct MainWindowOptions {
    // Timers of the run control; the window makes precise Qt timers when these are null. Not owned.
    IRunTimer* displayTimer = nullptr;
    IRunTimer* simTimer = nullptr;
    // Shows a file dialog and answers the chosen path, or an empty text for Cancel (tests answer directly).
    std::function<QString(const FileDialogRequest&)> fileDialog;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: settings, class registry, main sheet, library panel, registries, speed mode.
    explicit TForm1(MainWindowOptions options = {}, QWidget* parent = nullptr);
    // FormDestroy: libraries bound at run time are unloaded.
    ~TForm1() override;

    // First showing: folders, then either "comp.mod" and an immediate run (runtime mode) or the command line.
    void FormShow(const QStringList& parameters);

    TProject& Project() { return m_project; }
    TRunControl& RunControl() { return *m_run; }
    TPlatine* MainSheet() const { return m_project.MainSheet(); }
    TPlatine* CurrentSheet() const { return m_currentSheet; }
    TLibraryPanel* LibraryPanel() const { return m_library; }
    QString MacroFolder() const { return m_macroFolder; }
    QString StatusText() const;
    bool CloseTimerActive() const { return m_closeTimer.isActive(); }
    // The close timer's tick: it stops and closes the window again, this time without asking.
    void CloseTimerTimer();
    bool EditingEnabled() const { return m_editingEnabled; }

    // ---- files ----
    // False only for Cancel, or when the user chose to save and the save did not happen.
    bool AskSaveChanges();
    void NewProject();
    // Shows read errors; answers whether the project was opened.
    bool OpenProject(const QString& path);
    // Shows write errors; answers whether the file was written.
    bool SaveProject(const QString& path);
    bool ImportMacroFile(const QString& path, TPlatine* target);

    // Menu commands.
    void DateiNeuBtnClick();
    void ffnen2Click();
    bool Speichern1Click();
    bool Speichernals1Click();
    void MakroSpeichern1Click();
    void Makroimportieren1Click();
    void SaveBibo1Click();
    void LoadBibo1Click();

    // ---- run ----
    void StartRunFromKey() { m_run->StartRunFromKey(); }
    void StopRunFromKey() { m_run->StopRunFromKey(); }
    void SetEditingEnabled(bool enabled);
    void SetSpeedBox(bool fast);

    QAction* ActionNew() const { return m_actNew; }
    QAction* ActionOpen() const { return m_actOpen; }
    QAction* ActionSave() const { return m_actSave; }
    QAction* ActionStart() const { return m_actStart; }
    QAction* ActionStop() const { return m_actStop; }
    QComboBox* SpeedBox() const { return m_speedBox; }

signals:
    // The window accepted its close: the program ends.
    void closed();
    // The main sheet was replaced by a read (the sheet view follows).
    void mainSheetChanged(mx::TPlatine* sheet);

protected:
    // FormCloseQuery.
    void closeEvent(QCloseEvent* event) override;
    // The start button starts at the first mouse move after its click.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildCentral();
    void installSheetHooks(TPlatine& sheet);
    void showSheet(TPlatine* sheet);
    void refreshView();
    void setStatus(const QString& text);
    QString fileDialog(const FileDialogRequest& request);
    void showError(const QString& text, const QString& caption = QString());
    void renameMacroPins(TMakro* macro);
    void saveCompModBack();

    MainWindowOptions m_options;
    TProject m_project;
    std::unique_ptr<IRunTimer> m_ownDisplayTimer;
    std::unique_ptr<IRunTimer> m_ownSimTimer;
    std::unique_ptr<TRunControl> m_run;
    QTimer m_closeTimer;
    bool m_closePass = false;
    bool m_closed = false;
    bool m_editingEnabled = true;

    TPlatine* m_currentSheet = nullptr;
    std::unique_ptr<IniFile> m_editorSettings;
    std::unique_ptr<IniFile> m_hardwareLinks;
    QString m_macroFolder;
    QString m_libraryFolder;

    QWidget* m_sheetArea = nullptr;
    QWidget* m_sheetView = nullptr;
    QScrollArea* m_libraryBox = nullptr;
    TLibraryPanel* m_library = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_configMenu = nullptr;
    QComboBox* m_speedBox = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_actNew = nullptr;
    QAction* m_actOpen = nullptr;
    QAction* m_actSave = nullptr;
    QAction* m_actSaveAs = nullptr;
    QAction* m_actImportMacro = nullptr;
    QAction* m_actSaveMacro = nullptr;
    QAction* m_actSaveBibo = nullptr;
    QAction* m_actLoadBibo = nullptr;
    QAction* m_actQuit = nullptr;
    QAction* m_actStart = nullptr;
    QAction* m_actStop = nullptr;
    QToolButton* m_startButton = nullptr;
};

} // namespace mx
