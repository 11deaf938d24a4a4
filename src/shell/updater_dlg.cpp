/*
 * Takes a setup program from the update server to the caller over one FTP connection. A search
 * fills Found, UpdateDate and UpdateSize; the download relies on them, writes into a temporary
 * folder and offers the finished file to OnStartUpdate. The caller has to set UpdateFileName
 * before a search, and OnStartUpdate before a download can start anything. Everything runs on the
 * window's own thread, so during a transfer clicks arrive only through the progress callback.
 */
#include "shell/updater_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "core/folders.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "core/update_check.h"
#include "platform/message.h"
#include "platform/text.h"
#include "shell/property_dlg.h"

namespace mx {

namespace {
// In hex these are B3FFB3 and 8080FF; a TColor holds red in its lowest byte, so the second is red
// 255, green 128, blue 128.
constexpr TColor kLightGreen = 11796403;
constexpr TColor kLightRed = 8421631;

QString captionUpdate()
{
    return Lang3Q("Update", "Update", "Mise à jour");
}

void setStatus(QLabel* label, const QString& text, TColor colour)
{
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: %1").arg(ColorToQColor(colour).name()));
}
} // namespace

TIUpdater::TIUpdater(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IUpdater"));
    setWindowTitle(Lang3Q("Internet Update", "Internet Update", "Mise à jour Internet"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);

    SH_Control = new QFrame(this);
    SH_Control->setObjectName(QStringLiteral("SH_Control"));
    // The selector by object name keeps the border to this frame. It is the line shown while Ctrl
    // is held.
    SH_Control->setStyleSheet(QStringLiteral("#SH_Control { border: 2px solid red; }"));
    SH_Control->hide();
    auto* black = new QFrame(this);
    // Without a selector the colours also reach the labels inside; setStatus later overrides the
    // text colour of L_Status alone.
    black->setStyleSheet(QStringLiteral("background: black; color: white"));
    auto* grid = new QGridLayout(black);
    auto label = [&](QString text, int row, int col) {
        auto* l = new QLabel(text, black);
        grid->addWidget(l, row, col);
        return l;
    };
    label(Lang3Q("Aktuelle Programmversion vom:", "Current version from:", "Version courante du:"), 0, 0);
    L_PrgDatum = label(QString(), 0, 1);
    label(Lang3Q("Verfügbares Update vom:", "Available update from:", "Version disponible:"), 1, 0);
    L_UpdateDatum = label(QStringLiteral("???"), 1, 1);
    L_UpdateDatum->setObjectName(QStringLiteral("L_UpdateDatum"));
    label(Lang3Q("Dateigrösse:", "Filesize:", "Taille du fichier:"), 2, 0);
    L_UpdateSize = label(QStringLiteral("???"), 2, 1);
    L_UpdateSize->setObjectName(QStringLiteral("L_UpdateSize"));
    L_Status = label(QString(), 3, 0);
    // The helper placed the label in column 0 only; adding it again moves it to a cell across both
    // columns, so the text is centred under the whole table.
    grid->addWidget(L_Status, 3, 0, 1, 2);
    L_Status->setAlignment(Qt::AlignCenter);
    layout->addWidget(black);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(false);
    layout->addWidget(ProgressBar);
    auto button = [&](QString text) {
        auto* b = new QPushButton(text, this);
        layout->addWidget(b);
        return b;
    };
    B_SucheUpdates = button(Lang3Q("&Suche nach verfügbarem Update...", "&Search for update...",
                                   "&Recherche d´une mise à jour..."));
    B_Download = button(Lang3Q("&Update starten...", "Start &update...", "&Début de la mise à jour..."));
    B_DownloadAbbruch = button(Lang3Q("&Abbrechen", "C&ancel", "&Annuler"));
    B_Beenden = button(Lang3Q("&Beenden", "&Close", "&Fermer"));
    cb_Auto = new QCheckBox(
        Lang3Q("Au&tomatisch benachrichtigen", "Au&tomatic notification", "&Information automatique"), this);
    cb_Auto->hide();
    layout->addWidget(cb_Auto);
    layout->addWidget(SH_Control);
    SH_Control->setFixedHeight(4);
    B_Download->setEnabled(false);
    B_DownloadAbbruch->setEnabled(false);

    const UpdateServerSettings server = LoadUpdateServerSettings();
    FTP.Settings.host = server.host;
    FTP.Settings.port = quint16(server.port);
    FTP.Settings.user = server.user;
    FTP.Settings.password = server.password;
    FTP.Settings.passive = true;
    FTP.Settings.readTimeoutMs = 10000;
    FTP.Settings.connectTimeoutMs = 15000;

    // The file time stands in for a version number: a found update is compared with this date.
    ProgramDate = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    L_PrgDatum->setText(AnsiToQ(ShortDateText(ProgramDate.date())));

    connect(B_SucheUpdates, &QPushButton::clicked, this,
            [this] { B_SucheUpdatesClick(QApplication::keyboardModifiers() & Qt::ControlModifier); });
    connect(B_Download, &QPushButton::clicked, this, [this] { B_DownloadClick(); });
    connect(B_DownloadAbbruch, &QPushButton::clicked, this, [this] { B_DownloadAbbruchClick(); });
    // 2 differs from QDialog's own results, 0 for rejected and 1 for accepted.
    connect(B_Beenden, &QPushButton::clicked, this, [this] { done(2); });
}

TIUpdater::~TIUpdater()
{
    FTP.Disconnect();
}

bool TIUpdater::connectServer()
{
    // An open connection is already in the UPDATE folder, because this method is the only place
    // that changes it.
    if (FTP.Connected())
        return true;
    if (FTP.Connect() && FTP.ChangeDir(QStringLiteral("UPDATE")))
        return true;
    qWarning("Update server: %s", qPrintable(FTP.ErrorString()));
    // The log-in may have worked and only the folder change failed. Without this the next call
    // would find a connection and skip the folder change.
    FTP.Disconnect();
    // Captioned "Update" in every language; only the question before the start says "Mise à jour".
    ShowMessage(Lang3Q("Es kann keine Verbindung zum Server aufgebaut werden.",
                       "Can´t connect to the server.", "Can´t connect to the server."),
                QStringLiteral("Update"), MB_OK | MB_ICONERROR);
    return false;
}

void TIUpdater::B_SucheUpdatesClick(bool ctrlHeld)
{
    // The choice stays in the settings, so a download after this search uses the same mode even if
    // it has to connect again.
    FTP.Settings.passive = !ctrlHeld;
    if (FTP.Connected())
        FTP.Disconnect(); // the mode applies from the log-in on
    B_SucheUpdates->setEnabled(false);
    B_Download->setEnabled(false);
    QStringList listing;
    // A listing that broke off is dropped, so a partial answer is never searched.
    if (connectServer() && !FTP.List(QStringLiteral("*.*"), listing))
        listing.clear();
    const UpdateListing found = FindUpdateInListing(listing, UpdateFileName);
    Found = found.found;
    UpdateDate = found.date;
    UpdateSize = found.size;
    if (Found) {
        L_UpdateDatum->setText(AnsiToQ(ShortDateText(UpdateDate)));
        // Rounded to the nearest kB: 1500000 bytes give 1464.84 and show as 1465 kB.
        L_UpdateSize->setText(QString::number(qRound64(double(UpdateSize) / 1024)) + QStringLiteral(" kB"));
    } else {
        L_UpdateDatum->setText(QStringLiteral("???"));
        L_UpdateSize->setText(QStringLiteral("???"));
    }
    B_Download->setEnabled(Found);
    B_SucheUpdates->setEnabled(true);
    if (!Found)
        setStatus(L_Status, Lang3Q("- kein Update verfügbar-", "- no update available -", "- no update available -"),
                  kLightGreen);
    else if (UpdateIsNewerThan(UpdateDate, ProgramDate))
        setStatus(L_Status, Lang3Q("Aktualisierung empfohlen!", "Update recommended!", "Mise à jour recommandé!"),
                  kLightRed);
    else
        setStatus(L_Status, Lang3Q("+++ aktuell +++", "+++ up-to-date +++", "+++ à jour +++"), kLightGreen);
}

bool TIUpdater::UpdateIsNewer()
{
    // Goes through the button's handler, so labels and buttons change too, and a failed connection
    // shows its message box here as well.
    B_SucheUpdatesClick(false);
    return Found && UpdateIsNewerThan(UpdateDate, ProgramDate);
}

void TIUpdater::B_DownloadClick()
{
    Abort = false;
    // Replacing m_folder below deletes the folder of an earlier download unless a setup was
    // started from it, so the old path must not stay here.
    DownloadedFile.clear();
    B_SucheUpdates->setEnabled(false);
    B_Download->setEnabled(false);
    B_Beenden->setEnabled(false);
    B_DownloadAbbruch->setEnabled(true);
    // A private folder made for this download (never a fixed name in the shared temporary folder).
    m_folder = std::make_unique<QTemporaryDir>(GetTempFolder() + QStringLiteral("mx-update-XXXXXX"));
    bool complete = false;
    QString target;
    if (m_folder->isValid() && connectServer()) {
        target = m_folder->filePath(UpdateFileName);
        QFile file(target);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // The bar counts in int, so a larger size is cut to 2147483647. A size of 0 gives the
            // range 0 to 0, which Qt shows as a busy bar.
            ProgressBar->setRange(0, int(std::min<qint64>(UpdateSize, INT_MAX)));
            complete = FTP.Retrieve(UpdateFileName, file, [this](qint64 bytes) {
                // Retrieve occupies this thread until it ends, so a click on the cancel button is
                // handled only inside processEvents. That click sets Abort, which is tested
                // directly afterwards.
                ProgressBar->setValue(int(std::min<qint64>(bytes, INT_MAX)));
                QCoreApplication::processEvents();
                if (Abort)
                    FTP.Abort();
            });
            // Buffered bytes may fail to reach the disk only at the flush, for example when it is
            // full, so a finished transfer alone does not count as complete.
            complete = complete && file.flush() && file.error() == QFileDevice::NoError;
            file.close();
        }
        // A cancelled download ends without a message. A failed connection does not get here, as
        // connectServer has shown its own.
        if (!complete && !Abort && !FTP.Aborted())
            ShowMessage(Lang3Q("Das Update konnte nicht geladen werden.", "The update could not be downloaded.",
                               "La mise à jour n´a pas pu être téléchargée.") +
                            QStringLiteral("\n") + FTP.ErrorString(),
                        captionUpdate(), MB_OK | MB_ICONERROR);
    }
    if (complete && !Abort) {
        DownloadedFile = target;
        // A newly written file has no execute right on Unix systems, and the setup is to be
        // started directly. Only the owner gets rights.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const int answer = ShowMessage(Lang3Q("Programm beenden und Update starten?", "Exit program and start update?",
                                              "Voulez-vous quitter le programme pour effectuer la mise à jour ?"),
                                       captionUpdate(), MB_OKCANCEL | MB_ICONQUESTION);
        // The callback runs only after OK and only if one is set. In all other cases the folder
        // keeps its automatic removal, and the file lasts until the next download or the end of
        // this object.
        if (answer == IDOK && OnStartUpdate && OnStartUpdate(target))
            m_folder->setAutoRemove(false); // the started setup program runs from it
    }
    Abort = false;
    idleButtons();
}

void TIUpdater::B_DownloadAbbruchClick()
{
    // During a transfer this runs inside the progress callback's processEvents and returns into
    // it. Abort stays set until B_DownloadClick has chosen its ending and clears it.
    FTP.Abort();
    ProgressBar->setValue(0);
    Abort = true;
}

void TIUpdater::idleButtons()
{
    B_SucheUpdates->setEnabled(true);
    // Found outlives a cancelled or failed download, so it can be tried again without a new
    // search.
    B_Download->setEnabled(Found);
    B_Beenden->setEnabled(true);
    B_DownloadAbbruch->setEnabled(false);
}

void TIUpdater::keyPressEvent(QKeyEvent* event)
{
    // The red line tells that a search clicked now will not use passive mode. The event still goes
    // on to QDialog, which handles keys such as Escape.
    if (event->key() == Qt::Key_Control)
        SH_Control->show();
    QDialog::keyPressEvent(event);
}

void TIUpdater::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        SH_Control->hide();
    QDialog::keyReleaseEvent(event);
}

void TIUpdater::closeEvent(QCloseEvent* event)
{
    FTP.Disconnect();
    QDialog::closeEvent(event);
}

void TIUpdater::done(int result)
{
    // Escape and B_Beenden come here directly. Closing from the title bar passes closeEvent first
    // and then arrives through reject, so Disconnect can run more than once for one closing.
    FTP.Disconnect();
    QDialog::done(result);
}

} // namespace mx
