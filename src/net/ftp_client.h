#pragma once
// A small blocking FTP client for the update dialog: log-in, change of directory, the listing and the download
// of one file in binary mode, in passive or active mode, with progress and abort. It runs on the calling
// (main) thread; the progress callback may let window events through, and a click there may call Abort().
// The data connection of passive mode goes to the control connection's peer, never to an address the server
// names, so a reply cannot direct the client elsewhere.

#include <functional>

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;
class QTcpSocket;

namespace mx {

struct FtpSettings {
    QString host;
    quint16 port = 21;
    QString user;
    QString password; // never logged or shown
    bool passive = true;
    int connectTimeoutMs = 15000;
    int readTimeoutMs = 10000;
};

class TFtpClient {
public:
    TFtpClient();
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    FtpSettings Settings;

    // Connects and logs in; false with ErrorString() on any failure (no host, refused, wrong log-in, time-out).
    bool Connect();
    bool Connected() const;
    void Disconnect();
    bool ChangeDir(const QString& dir);
    // The server's detailed listing lines of `pattern`.
    bool List(const QString& pattern, QStringList& lines);
    // Fetches a file in binary mode into `target`; `progress` gets the bytes so far after every block. False
    // after an error or Abort() (Aborted() tells which).
    bool Retrieve(const QString& name, QIODevice& target, const std::function<void(qint64)>& progress = {});
    // Ends a running transfer at its next block.
    void Abort() { m_abort = true; }
    bool Aborted() const { return m_aborted; }
    QString ErrorString() const { return m_error; }

private:
    struct Reply {
        int code = 0;
        QString text;
    };
    bool fail(const QString& error);
    bool readReply(Reply& reply);
    bool command(const QString& line, Reply& reply);
    // Opens the data connection for a command that sends data (LIST, RETR); true with the socket connected.
    bool openData(const QString& cmd, QTcpSocket*& data, Reply& reply);
    bool receive(QTcpSocket* data, QIODevice& target, const std::function<void(qint64)>& progress);

    QTcpSocket* m_control = nullptr;
    QByteArray m_buffer;
    QString m_error;
    bool m_abort = false;
    bool m_aborted = false;
};

} // namespace mx
