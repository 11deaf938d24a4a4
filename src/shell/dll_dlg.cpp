/*
 * Shows what a user library exports and lets it open its own configuration, with a binding that
 * belongs to the dialog alone. The caller fills in the file name and the value pointers; showing
 * the dialog, picking a file and configuring all end in the same scan, which drops the old
 * binding, binds anew if the user agreed, and refills the list from the entries found. Leaving the
 * dialog frees the binding, and only OK carries the chosen name back through the hook installed at
 * the end.
 */
#include "shell/dll_dlg.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/file_filter.h"
#include "core/folders.h"
#include "core/translation.h"
#include "panel/user_text.h"
#include "platform/message.h"

namespace mx {

TDLLDlg::TDLLDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DLLDlg"));
    setWindowTitle(QStringLiteral("DLL-Import"));
    setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowContextHelpButtonHint);
    resize(369, 246);
    GroupBox2 = new QGroupBox(QStringLiteral("DLL-Datei"), this);
    Label1 = new QLabel(GroupBox2);
    Label1->setWordWrap(true);
    (new QVBoxLayout(GroupBox2))->addWidget(Label1);
    Button1 = new QPushButton(QStringLiteral("&DLL importieren..."), this);
    DlgBtn = new QPushButton(QStringLiteral("&Einstellungen..."), this);
    // Stays off until a scan finds a configuration entry in the library.
    DlgBtn->setEnabled(false);
    GroupBox1 = new QGroupBox(QStringLiteral("Importierte Funktionen"), this);
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setReadOnly(true);
    Memo1->setEnabled(false);
    (new QVBoxLayout(GroupBox1))->addWidget(Memo1);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Abbrechen"), this);

    auto* left = new QVBoxLayout;
    left->addWidget(Button1);
    left->addWidget(DlgBtn);
    left->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addLayout(left);
    middle->addWidget(GroupBox1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* all = new QVBoxLayout(this);
    all->addWidget(GroupBox2);
    all->addLayout(middle, 1);
    all->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(DlgBtn, &QPushButton::clicked, this, [this] { DlgBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // Unloaded before done() ends exec(), so the caller goes on with the dialog's binding
        // already gone.
        FreeLibrary();
        done(kResultOk);
    });
    // Reaches the override below, so Cancel ends with kResultCancel (2) and not with the 0 of
    // QDialog's own reject.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    ChooseFile = [](QWidget* p, const QString& folder) {
        return QFileDialog::getOpenFileName(p, QString(), folder,
                                            QtFileFilter(QStringLiteral("Dynamic Link Libraries (*.DLL)|*.so;*.DLL;*.dll")));
    };
    TranslateCaptions();
}

TDLLDlg::~TDLLDlg()
{
    FreeLibrary();
}

void TDLLDlg::TranslateCaptions()
{
    // The constructor has written the German texts already, so German needs no second pass.
    if (LanguageIndex() == kGerman)
        return;
    setWindowTitle(Lang3Q("DLL-Import", "DLL import", "Import DLL"));
    GroupBox2->setTitle(Lang3Q("DLL-Datei", "DLL file", "Fichier DLL"));
    GroupBox1->setTitle(Lang3Q("Importierte Funktionen", "Imported functions", "Fonctions importées"));
    CancelBtn->setText(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"));
    Button1->setText(Lang3Q("&DLL importieren...", "&Import DLL...", "&Importer DLL..."));
    DlgBtn->setText(Lang3Q("&Einstellungen...", "&Configure...", "&Configurer..."));
}

void TDLLDlg::FreeLibrary()
{
    // The entries go first: they point into the loaded library and would dangle once it is closed.
    // Some ways out come here more than once (closing, then the destructor), so this must also
    // work with nothing open.
    m_entries = UserLibraryEntries{};
    m_library.Close();
}

QStringList TDLLDlg::ListLines() const
{
    // Without SkipEmptyParts an empty memo would give one empty line instead of an empty list.
    return Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TDLLDlg::ScanDll()
{
    Memo1->clear();
    // From here the entries are empty, so a library that is refused or does not open falls through
    // to the "no functions" text and a disabled settings button.
    FreeLibrary();
    // Only a library the user agreed to run is loaded (loading runs its initialisation code).
    const bool agreed =
        !ChosenFileName.isEmpty() && (ChosenFileName == m_pickedHere || UserLibraryConfirmed(ChosenFileName));
    // The order of the tests matters: a file picked in this dialog is not looked up as confirmed,
    // and Open is not reached without agreement.
    if (agreed && m_library.Open(ChosenFileName))
        m_entries.Bind(m_library);
    ShowAsTyped(*Label1, ChosenFileName);
    if (Label1->text().isEmpty())
        Label1->setText(Lang3Q("Keine DLL-Datei geladen.", "No DLL file loaded.", ""));
    QStringList lines;
    const UserLibraryEntries& e = m_entries;
    // This calls into the library, not only looks the entry up. Just the low byte of the answer
    // counts: 260 would be listed as 4.
    if (e.NumInputs)
        lines << QStringLiteral("NumInputs = ") + QString::number(e.NumInputs() & 0xFF);
    if (e.NumOutputs)
        lines << QStringLiteral("NumOutputs = ") + QString::number(e.NumOutputs() & 0xFF);
    // These entries are listed by name without being called, in the order of this table; the two
    // plain counts above have lines of their own.
    const std::pair<bool, const char*> named[] = {
        {e.NumInputsEx != nullptr, "NumInputsEx"},   {e.NumOutputsEx != nullptr, "NumOutputsEx"},
        {e.CNumInputsEx != nullptr, "CNumInputsEx"}, {e.CNumOutputsEx != nullptr, "CNumOutputsEx"},
        {e.InputName != nullptr, "InputName"},       {e.GetInputName != nullptr, "GetInputName"},
        {e.OutputName != nullptr, "OutputName"},     {e.GetOutputName != nullptr, "GetOutputName"},
        {e.SimStart != nullptr, "SimStart"},         {e.SimStop != nullptr, "SimStop"},
        {e.CSimStart != nullptr, "CSimStart"},       {e.CSimStop != nullptr, "CSimStop"},
        {e.Calculate != nullptr, "Calculate"},       {e.CCalculate != nullptr, "CCalculate"},
        {e.CalculateEx != nullptr, "CalculateEx"},   {e.CCalculateEx != nullptr, "CCalculateEx"},
        {e.Configure != nullptr, "Configure"},       {e.CConfigure != nullptr, "CConfigure"}};
    for (const auto& [bound, name] : named)
        if (bound)
            lines << QString::fromLatin1(name);
    // Either calling variant is enough; the state is set anew by each scan, as another file may
    // lack both.
    DlgBtn->setEnabled(e.Configure || e.CConfigure);
    if (lines.isEmpty())
        lines << Lang3Q("Keine Funktionen importiert.", "No functions imported.", "");
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    Memo1->moveCursor(QTextCursor::Start);
}

void TDLLDlg::Button1Click()
{
    // The file dialog opens beside the current library; with none chosen the folder is left empty.
    const QString folder = ChosenFileName.isEmpty() ? QString() : QFileInfo(ChosenFileName).absolutePath();
    const QString file = ChooseFile ? ChooseFile(this, folder) : QString();
    // A cancelled dialog gives an empty name. That, a folder or a missing file leaves the present
    // library bound and listed.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // Picking the file here is the user's agreement to run it in this dialog; the component remembers it
    // only when the dialog closes with OK.
    m_pickedHere = file;
    // ScanDll compares this name with m_pickedHere, so both must get the same spelling or the pick
    // would not count as agreement.
    ChosenFileName = file;
    ScanDll();
}

void TDLLDlg::DlgBtnClick()
{
    if (m_entries.Configure && UserValuesRef)
        m_entries.Configure(UserValuesRef->Data());
    // The library gets the caller's own array, not a copy, so what it writes is there at once and
    // does not wait for OK.
    if (m_entries.CConfigure && CUserValuesRef)
        m_entries.CConfigure(CUserValuesRef->data());
    // Binds the library afresh and asks for its counts again, since configuring may have changed
    // them.
    ScanDll();
}

void TDLLDlg::reject()
{
    FreeLibrary();
    // QDialog's close event also comes here while the dialog is visible, so Esc, Cancel and the
    // close box give the same result.
    done(kResultCancel);
}

void TDLLDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ScanDll();
}

void TDLLDlg::closeEvent(QCloseEvent* event)
{
    FreeLibrary();
    QDialog::closeEvent(event);
}

bool TDLLDlg::event(QEvent* event)
{
    if (event->type() == QEvent::EnterWhatsThisMode) {
        // Sent for the title bar's help button, which the constructor asked for; answering true
        // keeps Qt from handling the event further.
        ShowHelpTopic(TBTDLL::kHelpContext);
        return true;
    }
    return QDialog::event(event);
}

void InstallUserLibraryDialog()
{
    SetUserLibraryDialogHook([](UserLibraryDialogData& data) {
        TDLLDlg dlg;
        dlg.ChosenFileName = data.chosenFileName;
        dlg.UserValuesRef = data.userValues;
        dlg.CUserValuesRef = data.cUserValues;
        const int result = dlg.exec();
        // After Cancel the caller's name stays as it was. The result code itself goes back either
        // way.
        if (result == TDLLDlg::kResultOk)
            data.chosenFileName = dlg.ChosenFileName;
        return result;
    });
    SetUserLibraryConfirmHook([](const QString& path) {
        const QString text =
            Lang3Q("Das Projekt verwendet die Bibliothek\n%1\nDarf ihr Code ausgeführt werden?",
                  "The project uses the library\n%1\nMay its code run?",
                  "Le projet utilise la bibliothèque\n%1\nSon code peut-il être exécuté ?")
                .arg(path);
        // Any answer but Yes, such as closing the box, counts as a refusal.
        return ShowMessage(text, QStringLiteral("DLL-Import"), MB_YESNO | MB_ICONQUESTION) == IDYES;
    });
}

} // namespace mx
