#include "shell/shell_tools.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QUrl>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/circuit_print.h"
#include "core/folders.h"
#include "core/library_file.h"
#include "core/parts_list.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "core/update_check.h"
#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"
#include "io/io_interface.h"
#include "panel/frontplatte.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/main_language.h"
#include "shell/main_window.h"
#include "shell/object_list.h"
#include "shell/parts_list_window.h"
#include "shell/startup.h"
#include "shell/updater_dlg.h"

namespace mx {

namespace {

int printerIndexOf(const QPrinter& printer)
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    for (int i = 0; i < printers.size(); ++i)
        if (printers[i].printerName() == printer.printerName())
            return i;
    return -1;
}

} // namespace

TShellTools::TShellTools(TForm1& form) : m_form(form)
{
    m_partsList = std::make_unique<TSList>(&form);
    m_partsList->OnOptionsChanged = [this] { SB_SListClick(); };
    m_objectList = std::make_unique<TObjektliste>(&form);

    form.BuildCommand("Stueckliste", [this] { SB_SListClick(); });
    form.BuildCommand("ToolButton17", [this] { SB_SListClick(); });
    form.BuildCommand("Anwendung1", [this] { ApplicationClick(); });
    form.BuildCommand("tb_Config", [this] { ApplicationClick(); });
    form.BuildCommand("Drucken1", [this] { Drucken1Click(); });
    form.BuildCommand("ToolButton4", [this] { Drucken1Click(); });
    form.BuildCommand("Beispiele1", [this] { Beispiele1Click(); });
    form.BuildCommand("UntersttzeHardware1", [this] { UntersttzeHardware1Click(); });
    form.BuildCommand("InternetUpdate1", [this] { InternetUpdate1Click(); });
    form.BuildCommand("InternetForum1", [this] { InternetForum1Click(); });
    StartProgram = [](const QString& program) { return QProcess::startDetached(program, {}); };

    // The library maker's tools stay hidden, with the file menu's "SaveBibo" and "LoadBibo".
    CreateCombo = new QComboBox(&form);
    CreateCombo->setObjectName(QStringLiteral("CreateCombo"));
    CreateCombo->setMaxVisibleItems(60);
    CreateCombo->addItems(CreatableClasses());
    Button1 = new QPushButton(QStringLiteral("Create"), &form);
    Button1->setObjectName(QStringLiteral("Button1"));
    QObject::connect(Button1, &QPushButton::clicked, &form, [this] { Button1Click(); });
    form.AddLibraryTools(CreateCombo, Button1);
}

TShellTools::~TShellTools() = default;

// ---- parts list
// ------------------------------------------------------------------------------------------------

void TShellTools::SB_SListClick()
{
    TPlatine* sheet = m_form.CurrentSheet();
    if (!sheet)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_partsList->show();
    m_partsList->raise();
    PartsListOptions options;
    options.groupHeadings = m_partsList->CB_Gruppen->isChecked();
    options.expandMacros = m_partsList->CB_Makros->isChecked();
    const TPartsCatalogue catalogue(m_form.LibraryFolder());
    for (const QString& error : catalogue.Errors())
        qWarning("Parts list: %s", qPrintable(error));
    m_partsList->Memo->setPlainText(PartsListReport(*sheet, catalogue, options).join(QLatin1Char('\n')));
    m_partsList->Memo->moveCursor(QTextCursor::Start);
    QApplication::restoreOverrideCursor();
}

// ---- object list
// -----------------------------------------------------------------------------------------------

void TShellTools::showObjectList()
{
    m_objectList->SetSheet(m_form.MainSheet());
    RunDialog(*m_objectList);
}

void TShellTools::ApplicationClick()
{
    TPlatine* main = m_form.MainSheet();
    if (!main)
        return;
    // During a run the devices are released around the window and the components reset afterwards.
    if (RunActive())
        RunConfigurationCommand(*main, [this] { showObjectList(); });
    else
        showObjectList();
}

void TShellTools::ApplicationHook()
{
    if (TPlatine* main = m_form.MainSheet())
        RunConfigurationCommand(*main, [this] { showObjectList(); });
}

// ---- printing
// --------------------------------------------------------------------------------------------------

int TShellTools::Drucken1Click()
{
    TPlatine* sheet = m_form.CurrentSheet();
    if (!sheet)
        return kResultCancel;
    TPrintSettings& ps = sheet->Print;
    sheet->SelectAllObjects(false);
    QPrinter printer(QPrinter::HighResolution);
    ConfigurePrinterFor(printer, ps.PrinterIndex, ps.Orientation);

    TPreviewDlg dlg(&printer, &m_form);
    m_preview = &dlg;
    dlg.Fill({ps.Centre, ps.BlackWhite, ps.Background, ps.ZoomPosition, QPoint(ps.PreviewX, ps.PreviewY),
              ps.Headline, ps.Comment});
    double zoom = PrintZoomFactor(dlg.ZoomScroller->value());
    // The print origin the preview shows; it reaches the sheet with the other settings, on OK only.
    QPoint origin(ps.OriginX, ps.OriginY);
    dlg.OnPaint = [&](QPainter& p, QSize box) {
        p.fillRect(QRect(QPoint(0, 0), box), Qt::white);
        const TPrintMapping m = PreviewMapping(*sheet, box, zoom, dlg.CB_Mitte->isChecked(), dlg.PreviewOffset);
        origin = QPoint(m.OffsetX, m.OffsetY);
        PaintCircuit(*sheet, p, m, dlg.CB_SW->isChecked());
    };
    dlg.OnZoomChange = [&] { zoom = PrintZoomFactor(dlg.ZoomScroller->value()); };
    dlg.cb_Hintergrund->hide();
    dlg.TextBtn->hide();

    const int result = RunDialog(dlg);
    if (dlg.TakesSettings(result)) {
        ps.Orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
        ps.PrinterIndex = printerIndexOf(printer);
        const TPreviewSettings shown = dlg.Shown();
        ps.Centre = shown.Centred;
        ps.BlackWhite = shown.BlackWhite;
        ps.Background = shown.Background;
        ps.ZoomPosition = shown.ZoomPosition;
        ps.Scale = zoom;
        ps.Headline = shown.Headline;
        ps.Comment = shown.CommentLines;
        ps.PreviewX = shown.PreviewOffset.x();
        ps.PreviewY = shown.PreviewOffset.y();
        ps.OriginX = origin.x();
        ps.OriginY = origin.y();
    }
    if (result == kResultPrint) {
        ConfigurePrinterFor(printer, ps.PrinterIndex, ps.Orientation);
        printer.setDocName(QStringLiteral("Marlivox"));
        QPainter p;
        if (BeginPrinting(p, printer)) {
            const QSize page = printer.pageLayout().paintRectPixels(printer.resolution()).size();
            PaintCircuit(*sheet, p, PrinterMapping(*sheet, page, zoom), ps.BlackWhite);
            p.end();
        } else {
            ShowMessage(Lang3Q("Der Drucker kann nicht geöffnet werden.", "The printer cannot be opened.",
                               "L´imprimante ne peut pas être ouverte."),
                        QString(), MB_OK | MB_ICONERROR);
        }
    }
    dlg.OnPaint = nullptr;
    m_preview = nullptr;
    return result;
}

// ---- help menu
// -------------------------------------------------------------------------------------------------

QString TShellTools::ExamplesFolder()
{
    return ResolveCaseInsensitive(ProgramFolder() + Lang3Q("Beispiele", "Examples", "Exemples"));
}

void TShellTools::Beispiele1Click()
{
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenExample;
    request.caption = Lang3Q("Beispiele", "Examples", "Exemples");
    const QString folder = ExamplesFolder();
    // A missing folder leaves the dialog in its own default folder.
    if (QFileInfo(folder).isDir())
        request.folder = folder;
    request.filter = MainOpenDialogFilter();
    request.filterIndex = 0;
    request.defaultSuffix = QStringLiteral("prj");
    const QString path = m_form.ShowFileDialog(request);
    if (!path.isEmpty())
        m_form.OpenProject(path);
}

QStringList TShellTools::SupportedHardware()
{
    QStringList lines;
    for (const TClassInfo* info : RegisteredClasses()) {
        if (info == &TIOInterface::StaticClassInfo() || !info->InheritsFrom(TIOInterface::StaticClassInfo()))
            continue;
        QString line = QString::fromLatin1(info->name);
        try {
            std::unique_ptr<TPersistent> object = CreateObjectByName(info->name);
            if (auto* device = dynamic_cast<TIOInterface*>(object.get()); device && !device->Name.empty())
                line = AnsiToQ(device->Name).replace(QLatin1Char('\r'), QLatin1Char(' ')) +
                       QStringLiteral(" (") + line + QLatin1Char(')');
        } catch (const std::exception&) {
        }
        lines << line;
    }
    lines.sort(Qt::CaseInsensitive);
    return lines;
}

void TShellTools::UntersttzeHardware1Click()
{
    QDialog dlg(&m_form);
    dlg.setObjectName(QStringLiteral("SupportedHardware"));
    dlg.setWindowTitle(Lang3Q("Unterstützte Hardware", "Supported hardware", "Matériel supporté"));
    auto* layout = new QVBoxLayout(&dlg);
    auto* list = new QListWidget(&dlg);
    list->setObjectName(QStringLiteral("HardwareList"));
    list->addItems(SupportedHardware());
    layout->addWidget(list);
    auto* close = new QPushButton(Lang3Q("&Schliessen", "&Close", "&Fermer"), &dlg);
    layout->addWidget(close, 0, Qt::AlignRight);
    QObject::connect(close, &QPushButton::clicked, &dlg, &QDialog::accept);
    dlg.resize(420, 480);
    RunDialog(dlg);
}

// ---- update
// ------------------------------------------------------------------------------------------------------

void TShellTools::prepareUpdater(TIUpdater& updater)
{
    updater.UpdateFileName = UpdateFileName(kFileEdition);
    updater.cb_Auto->setVisible(true);
    updater.cb_Auto->setChecked(m_form.EditorSettings().UpdateInfo);
    updater.OnStartUpdate = [this](const QString& program) { return StartUpdate(program); };
}

void TShellTools::InternetUpdate1Click()
{
    if (IsRuntimeMode())
        return;
    TIUpdater updater(&m_form);
    prepareUpdater(updater);
    RunDialog(updater);
    m_form.SetUpdateInfo(updater.cb_Auto->isChecked());
}

void TShellTools::CheckForUpdate()
{
    if (IsRuntimeMode())
        return;
    TIUpdater updater(&m_form);
    prepareUpdater(updater);
    if (!updater.UpdateIsNewer())
        return;
    RunDialog(updater);
    m_form.SetUpdateInfo(updater.cb_Auto->isChecked());
}

bool TShellTools::StartUpdate(const QString& program)
{
    if (!m_form.close())
        return false;
    if (!StartProgram || !StartProgram(program)) {
        ShowMessage(Lang3Q("Das Update \"%1\" kann nicht gestartet werden.", "The update \"%1\" cannot be started.",
                           "La mise à jour \"%1\" ne peut pas être lancée.")
                        .arg(program),
                    QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    // The program ends as any close ends it: once the e-mails the circuit handed over went.
    SetProgramEndCode(18);
    return true;
}

void TShellTools::InternetForum1Click()
{
    const QUrl url(ForumAddress(), QUrl::StrictMode);
    // Only a web address goes to the browser: the setting is a text file anyone may edit.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        ShowMessage(Lang3Q("Es ist keine Adresse des Forums eingestellt (\"%1\", [Forum] URL).",
                           "No forum address is set (\"%1\", [Forum] URL).",
                           "Aucune adresse de forum n´est définie (\"%1\", [Forum] URL).")
                        .arg(QLatin1String(kInternetSettingsFile)),
                    QString(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (const auto& open = GetPropPageServices().openLink)
        open(url);
}

// ---- library tools
// ---------------------------------------------------------------------------------------------

QStringList TShellTools::CreatableClasses()
{
    QStringList names;
    for (const TClassInfo* info : RegisteredClasses()) {
        if (!info->factory)
            continue;
        if (info->InheritsFrom(TBauteil::StaticClassInfo()) ||
            info->InheritsFrom(TIOInterface::StaticClassInfo()))
            names << QString::fromLatin1(info->name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool TShellTools::Button1Click()
{
    TPlatine* sheet = m_form.CurrentSheet();
    if (!sheet)
        return false;
    sheet->SelectAllObjects(false);
    try {
        std::unique_ptr<TBauteil> obj = CreateStoredObject(QToAnsi(CreateCombo->currentText()));
        m_form.PasteNewObject(EntryPasteBlock(obj.get()));
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()), QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

} // namespace mx
