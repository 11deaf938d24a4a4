#pragma once
// The compile dialog: target folder, executable name and the compiler's log; and the main window's compile
// command that fills it, compiles on its two buttons and starts the result on request.

#include <functional>
#include <memory>

#include <QDialog>
#include <QString>

#include "core/compiler.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace mx {

class TDesign;
class TFrontplatte;
class TProject;

// The program's compiler services: hardware components write their device's connection and name its class;
// the front-panel window names its element files, help and icon file and saves its run state.
class TProgramCompilerServices : public ICompilerServices {
public:
    // Without a panel window there are no panel files and no panel state.
    explicit TProgramCompilerServices(TFrontplatte* panel) : m_panel(panel) {}
    void SaveConnection(TIOBauteil& component, IniFile& file, const QString& section) override;
    const TClassInfo* DeviceClass(TIOBauteil& component) override;
    QStringList PanelFiles() override;
    QStringList PanelExtraFiles() override;
    void SavePanelState(IniFile& file) override;

private:
    TFrontplatte* m_panel;
};
// Nested designs first-to-last: logo pictures, a recorder's file and a table's two templates.
QStringList PanelElementFiles(const TDesign& design);

class TCompiler : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 45000;

    explicit TCompiler(QWidget* parent = nullptr);

    // Set by the main window before showing: the browse button appends it to the chosen folder.
    QString ProjectName;

    // Chooses a folder starting at the given one; an empty answer is a cancel. Default: the folder dialog.
    std::function<QString(const QString& start)> BrowseFolder;
    // The two compile buttons (true: "Compile + Run").
    std::function<void(bool start)> OnCompile;

    // The browse button: the chosen folder + the project name in lower case + '/'.
    void SpeedButton1Click();
    // A log line is added (index == count) or completed.
    void SetStatusLine(int index, const QString& text);

    QLabel* Label5;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label4;
    QLineEdit* CompilePath;
    QToolButton* SpeedButton1;
    QLineEdit* FileEdit;
    QListWidget* StatusLines;
    QPushButton* CompileBtn;
    QPushButton* StartBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void translate();
};

// The main window's "Compilieren..." command.
class TCompileCommand {
public:
    TCompileCommand(TProject& project, ICompilerServices& services, QWidget* parent = nullptr);
    ~TCompileCommand();
    TCompileCommand(const TCompileCommand&) = delete;
    TCompileCommand& operator=(const TCompileCommand&) = delete;

    TCompiler& Dialog() { return *m_dialog; }
    TProjectCompiler& Compiler() { return m_compiler; }

    // Starts the compiled program; the default starts it detached, in its folder, without a shell.
    std::function<bool(const QString& program, const QString& folder)> StartProgram;
    // The main window's status label ("Compilation...", "---").
    std::function<void(const QString& text)> OnStatus;
    // Shows the dialog modally (tests replace it); default QDialog::exec.
    std::function<int(TCompiler&)> ShowModal;

    // Fills the dialog from the open project (CompilierenClick) and shows it.
    int Execute();
    // Fills the dialog without showing it.
    void Fill();
    // Either button: compiles into the dialog's folder; `start` runs the result. Answers the program's path
    // (empty when nothing was compiled).
    QString CompileFromDialog(bool start);

private:
    TProject& m_project;
    TProjectCompiler m_compiler;
    std::unique_ptr<TCompiler> m_dialog;
};

} // namespace mx
