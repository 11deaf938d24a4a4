#pragma once
// "Internet Update": looks on the update server for a newer setup program of the edition, shows its date and
// size, downloads it into a private folder made for it and, after a transfer that completed without error or
// abort and the user's OK, has the caller end the program and start it (directly, never through a shell).
// The server offers no signature; the user's confirmation is the check.

#include <functional>
#include <memory>

#include <QDate>
#include <QDateTime>
#include <QDialog>

#include "net/ftp_client.h"

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTemporaryDir;

namespace mx {

class TIUpdater : public QDialog {
    Q_OBJECT
public:
    explicit TIUpdater(QWidget* parent = nullptr);
    ~TIUpdater() override;

    QLabel* L_PrgDatum = nullptr;
    QLabel* L_UpdateDatum = nullptr;
    QLabel* L_UpdateSize = nullptr;
    QLabel* L_Status = nullptr;
    QPushButton* B_SucheUpdates = nullptr;
    QPushButton* B_Download = nullptr;
    QPushButton* B_DownloadAbbruch = nullptr;
    QPushButton* B_Beenden = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QCheckBox* cb_Auto = nullptr;
    QFrame* SH_Control = nullptr;

    TFtpClient FTP;
    QString UpdateFileName;
    QDateTime ProgramDate; // the running executable's file time
    QDate UpdateDate;
    qint64 UpdateSize = 0;
    bool Found = false;
    bool Abort = false;
    QString DownloadedFile; // after a complete transfer

    // The program ends and the downloaded file starts: the caller closes the main window and ends the message
    // loop with 18; false when the main window stayed open. Set by the caller.
    std::function<bool(const QString& program)> OnStartUpdate;

    // Searches (connecting first) and answers whether the update is newer than the program.
    bool UpdateIsNewer();
    // Passive mode unless `ctrlHeld` (the Ctrl key at the click).
    void B_SucheUpdatesClick(bool ctrlHeld);
    void B_DownloadClick();
    void B_DownloadAbbruchClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    bool connectServer();
    void idleButtons();
    std::unique_ptr<QTemporaryDir> m_folder;
};

} // namespace mx
