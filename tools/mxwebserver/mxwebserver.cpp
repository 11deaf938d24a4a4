// mxwebserver: the program's companion web server. Programs connect to it on 127.0.0.1:31234 and speak the
// panel line protocol; browsers reach the panels over HTTP on a loopback port. Both sides talk only to
// processes of the user that runs the server.
//
//   mxwebserver [--folder DIR] [--http-port N]
//
// DIR (default: <user data folder>/MxWebServer10) holds "TempFiles", where the programs put their pictures,
// and "mxwebserver.pid" (process id and HTTP address). N defaults to 31280; 0 picks a free port. The first
// line on standard output names the HTTP address. SIGTERM tells the programs to disconnect, then ends.

#include <algorithm>
#include <csignal>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include "panel/web_protocol.h"
#include "platform/socket_owner.h"

namespace {

using mx::kWebKeepAlive;
using mx::kWebLinkPort;

// Covers the whole greeting and, for a page, the whole answer: the timer is not restarted for each
// line.
constexpr int kJobTimeoutMs = 15000;
constexpr qsizetype kMaxRequest = 1 << 20;
// The longest program line kept (the program's own client splits its lines at 100000 characters).
constexpr qsizetype kMaxProgramLine = 1 << 20;

bool sameUser(quint16 localPort, quint16 remotePort)
{
    return mx::SocketOwner(localPort, remotePort) == long(::getuid());
}

// A program connected on the protocol side.
class Program : public QObject {
public:
    // A page job uses panel and element and ends when its lines have arrived; an action job uses
    // query and code and ends as soon as it is sent, so its `ok` says nothing about what the
    // program did with it.
    struct Job {
        bool page = false;
        int panel = 0;
        QString element; // page: the element of a details page ("" = the panel)
        QString query;   // action
        int code = 0;
        std::function<void(bool ok, const QStringList& lines)> done;
    };

    // The server speaks first: "Name?" and the folder go out at once, and the program answers with
    // two lines, its caption and the number it had before. The timer already runs, so a peer that
    // stays silent is dropped. The number is settled only when the second line arrives.
    Program(QTcpSocket* socket, int number, const QString& folder, std::function<int(Program*, int)> assign)
        : m_socket(socket), m_number(number), m_assign(std::move(assign))
    {
        m_socket->setParent(this);
        m_socket->setReadBufferSize(256 * 1024); // read as consumed: the socket buffer stays bounded too
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { readLines(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { failAll(); });
        m_timer.setSingleShot(true);
        // A timeout ends the connection, not just the job, because a late answer would be taken
        // for the next job's. abort may already reach failAll through the disconnected signal; the
        // second call then finds the queue empty.
        connect(&m_timer, &QTimer::timeout, this, [this] { m_socket->abort(); failAll(); });
        send(QStringLiteral("Name?"));
        send(folder);
        m_timer.start(kJobTimeoutMs);
    }

    int Number() const { return m_number; }
    QString Caption() const { return m_caption; }
    bool Registered() const { return m_state != State::Caption && m_state != State::OldNumber; }
    bool Alive() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

    void Queue(Job job)
    {
        m_jobs.push_back(std::move(job));
        next();
    }

    void Shutdown()
    {
        send(QStringLiteral("ShutDown!"));
        // The process ends soon after this and the event loop sends nothing more, so the line is
        // pushed out here, with about a second at most for each program.
        m_socket->flush();
        m_socket->waitForBytesWritten(1000);
    }

private:
    // The greeting goes Caption, OldNumber, Idle; a page job goes Idle, Count, Lines and back to
    // Idle. The state decides what the next line received means.
    enum class State { Caption, OldNumber, Idle, Count, Lines };

    void send(const QString& line) { m_socket->write(line.toUtf8() + "\r\n"); }

    void next()
    {
        // Sending only while Idle keeps one answer outstanding, which matters because answers
        // carry no job number.
        if (m_state != State::Idle || m_jobs.empty() || !Alive())
            return;
        Job& job = m_jobs.front();
        if (job.page) {
            // For the whole of panel 3 this sends "FPL=3" and then an empty line; the second line
            // is sent even then.
            send(QStringLiteral("FPL=") + QString::number(job.panel));
            send(job.element);
            m_state = State::Count;
            m_timer.start(kJobTimeoutMs);
        } else {
            send(QStringLiteral("Action!"));
            send(job.query);
            send(QString::number(job.code));
            finish(true);
        }
    }

    void finish(bool ok)
    {
        // Needs a job at the front of the queue. The job and its lines are taken out and the state
        // is reset before `done` runs, so the callback may queue another job.
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_state = State::Idle;
        m_timer.stop();
        const QStringList lines = std::move(m_lines);
        m_lines.clear();
        if (job.done)
            job.done(ok, lines);
        // Going through the event loop keeps a row of action jobs from nesting next and finish
        // ever deeper. If `done` already started a page job, next finds the state not Idle and
        // returns.
        QTimer::singleShot(0, this, [this] { next(); });
    }

    void failAll()
    {
        m_timer.stop();
        while (!m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            if (job.done)
                job.done(false, {});
        }
    }

    // A line keeps at most kMaxProgramLine bytes; the rest of a longer one is dropped as it arrives, so a
    // peer's endless line costs no memory, and the line still ends at its LF.
    void readLines()
    {
        while (Alive() && m_socket->bytesAvailable() > 0) {
            const QByteArray chunk = m_socket->read(64 * 1024);
            qsizetype from = 0;
            // With "ab\ncd" the LF at 2 completes "ab", `from` becomes 3 and "cd" stays in
            // m_pending for the next chunk. When the LF is the last byte, `from` equals the size,
            // and one more pass appends nothing and leaves the loop.
            while (from <= chunk.size()) {
                const qsizetype lf = chunk.indexOf('\n', from);
                const qsizetype end = lf < 0 ? chunk.size() : lf;
                // Not negative, since the append below takes no more than `room`; once the line is
                // full it is 0. m_cut limits the message to one per line.
                const qsizetype room = kMaxProgramLine - m_pending.size();
                if (end - from > room && !m_cut) {
                    m_cut = true;
                    fprintf(stderr, "mxwebserver: a program line longer than %lld bytes was cut\n",
                            static_cast<long long>(kMaxProgramLine));
                }
                m_pending.append(chunk.constData() + from, std::min(end - from, room));
                if (lf < 0)
                    break;
                QByteArray raw = std::exchange(m_pending, QByteArray());
                m_cut = false;
                if (raw.endsWith('\r'))
                    raw.chop(1);
                line(QString::fromUtf8(raw));
                if (!Alive())
                    return;
                from = lf + 1;
            }
        }
    }

    void line(const QString& text)
    {
        switch (m_state) {
        case State::Caption:
            m_caption = text;
            m_state = State::OldNumber;
            break;
        case State::OldNumber:
            // Text that is no number gives 0, which assign takes as no old number. The number sent
            // back may differ from the one asked for.
            m_number = m_assign(this, text.trimmed().toInt());
            send(QString::number(m_number));
            m_state = State::Idle;
            m_timer.stop();
            next();
            break;
        case State::Count: {
            bool ok = false;
            // Without a valid count there is no telling where the answer ends, so the connection
            // is given up and the waiting jobs fail.
            m_expected = text.trimmed().toInt(&ok);
            if (!ok || m_expected < 0) {
                m_socket->abort();
                failAll();
                return;
            }
            m_state = State::Lines;
            // No line will follow to trigger the end, so an empty page ends here.
            if (m_expected == 0)
                pageDone();
            break;
        }
        case State::Lines:
            m_lines << text;
            if (m_lines.size() >= m_expected)
                pageDone();
            break;
        case State::Idle:
            break;
        }
    }

    void pageDone()
    {
        // Sent before finish, because finish can lead to the next job's lines going out.
        send(QString::fromLatin1(kWebKeepAlive));
        finish(true);
    }

    QTcpSocket* m_socket;
    int m_number;
    std::function<int(Program*, int)> m_assign;
    QString m_caption;
    State m_state = State::Caption;
    std::deque<Job> m_jobs;
    QStringList m_lines;
    int m_expected = 0;
    QTimer m_timer;
    QByteArray m_pending; // the line being received, without its LF
    bool m_cut = false;   // the current line outgrew kMaxProgramLine
};

QByteArray contentType(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return "text/html; charset=utf-8";
    if (suffix == QLatin1String("txt"))
        return "text/plain; charset=utf-8";
    if (suffix == QLatin1String("pdf"))
        return "application/pdf";
    return "application/octet-stream";
}

QString htmlText(const QString& s)
{
    return s.toHtmlEscaped();
}

// Whether a page line leaves a text area open: it opens one after its last close, or it was open and the
// line does not close it.
bool textAreaOpenAfter(const QString& line, bool open)
{
    // The slash keeps a closing tag from matching the first search. For "</textarea><textarea>"
    // the last opening is at 11 and the last closing at 0, so the area is open; with neither tag
    // the state carries over.
    const qsizetype opens = line.lastIndexOf(QLatin1String("<textarea"), -1, Qt::CaseInsensitive);
    const qsizetype closes = line.lastIndexOf(QLatin1String("</textarea"), -1, Qt::CaseInsensitive);
    if (opens < 0 && closes < 0)
        return open;
    return opens > closes;
}

// The program's page lines as one page. Between lines a line break, which HTML takes as a blank; inside a
// text area a line break is text, so there the lines run on and only the line breaks they hold themselves
// (a timer's entry ends with a carriage return) divide the area's text.
QByteArray joinPageLines(const QStringList& lines)
{
    QString page;
    bool inTextArea = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The lines "<textarea>a\r", "b</textarea>" and "<p>" give
        // "<textarea>a\rb</textarea>\n<p>": no break before the second, one before the third.
        if (i > 0 && !inTextArea)
            page += QLatin1Char('\n');
        page += lines[i];
        inTextArea = textAreaOpenAfter(lines[i], inTextArea);
    }
    return page.toUtf8();
}

// Joins the two sides on one event loop, so nothing here is locked. A browser request is either
// answered at once or becomes a page job of a Program, whose callback writes the reply later.
// Programs are found by number through m_programs.
class Server : public QObject {
public:
    explicit Server(QString folder) : m_folder(std::move(folder)) {}

    bool Start(quint16 httpPort)
    {
        if (!m_protocol.listen(QHostAddress(QString::fromLatin1(mx::kWebLinkHost)), kWebLinkPort)) {
            fprintf(stderr, "mxwebserver: port %d: %s\n", int(kWebLinkPort), qPrintable(m_protocol.errorString()));
            return false;
        }
        if (!m_http.listen(QHostAddress::LocalHost, httpPort)) {
            fprintf(stderr, "mxwebserver: HTTP port %d: %s\n", int(httpPort), qPrintable(m_http.errorString()));
            return false;
        }
        connect(&m_protocol, &QTcpServer::newConnection, this, [this] { programConnected(); });
        connect(&m_http, &QTcpServer::newConnection, this, [this] { browserConnected(); });
        printf("%s\n", Url().constData());
        // Standard output into a pipe is buffered in blocks; without the flush a parent process
        // waiting for the address would not get it.
        fflush(stdout);
        return true;
    }

    QByteArray Url() const { return "http://127.0.0.1:" + QByteArray::number(m_http.serverPort()) + "/"; }

    void ShutdownPrograms()
    {
        // Entries outlast their programs, as a null QPointer or a closed connection, so both are
        // checked.
        for (auto& [number, program] : m_programs)
            if (program && program->Alive())
                program->Shutdown();
    }

private:
    // A program keeps its old number while no other program has it; the number files it.
    int assign(Program* p, int old)
    {
        int n = old;
        // Picks the lowest free number from 1. With 1 and 2 connected, an old number 2 or 0
        // becomes 3, while 5 is kept. Numbers of programs that have gone count as free.
        if (n <= 0 || program(n)) {
            n = 1;
            while (program(n))
                ++n;
        }
        m_programs[n] = p;
        return n;
    }

    void programConnected()
    {
        while (QTcpSocket* socket = m_protocol.nextPendingConnection()) {
            if (!sameUser(socket->peerPort(), kWebLinkPort)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // No parent: the Program is deleted once its socket disconnects, and the QPointer in
            // m_programs turns null. deleteLater is needed because the signal comes from the
            // Program's own child socket.
            auto* p = new Program(socket, 0, m_folder, [this](Program* q, int old) { return assign(q, old); });
            connect(socket, &QTcpSocket::disconnected, p, [p] { p->deleteLater(); });
        }
    }

    Program* program(int number)
    {
        auto it = m_programs.find(number);
        if (it == m_programs.end() || !it->second || !it->second->Alive())
            return nullptr;
        return it->second;
    }

    void browserConnected()
    {
        while (QTcpSocket* socket = m_http.nextPendingConnection()) {
            if (!sameUser(socket->peerPort(), m_http.serverPort())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() > kMaxRequest) {
                    respond(socket, 413, "text/plain", "Request too large");
                    return;
                }
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // Splitting at LF leaves a CR on the lines, which trimmed removes.
                // "content-length:" has 15 characters; without that header the length is 0.
                const QList<QByteArray> head = buffer->left(end).split('\n');
                qsizetype length = 0;
                for (const QByteArray& h : head)
                    if (h.toLower().startsWith("content-length:"))
                        length = h.mid(15).trimmed().toLongLong();
                // Waits for the rest of the body: a head of 60 bytes and a length of 20 need 84
                // bytes.
                if (length < 0 || buffer->size() < end + 4 + length)
                    return;
                const QByteArray body = buffer->mid(end + 4, length);
                const QList<QByteArray> request = head.value(0).trimmed().split(' ');
                // One request per connection: later bytes no longer reach this handler. The
                // deleteLater connection has the socket as receiver and stays.
                socket->disconnect(this);
                handle(socket, request.value(0), request.value(1), body);
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                 const QByteArray& location = QByteArray())
    {
        const char* reason = status == 200 ? "OK" : status == 303 ? "See Other" : status == 404 ? "Not Found"
                             : status == 403                        ? "Forbidden"
                                                                    : "Error";
        QByteArray out = "HTTP/1.0 " + QByteArray::number(status) + " " + reason + "\r\n";
        out += "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        out += "Cache-Control: no-cache\r\nConnection: close\r\n";
        if (!location.isEmpty())
            out += "Location: " + location + "\r\n";
        out += "\r\n" + body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    void handle(QTcpSocket* socket, const QByteArray& method, const QByteArray& target, const QByteArray& body)
    {
        QPointer<QTcpSocket> s(socket);
        const QUrl url(QString::fromUtf8(target));
        const QString path = url.path();
        const QUrlQuery query(url);
        const QString rawQuery = url.query(QUrl::FullyEncoded);
        // A missing or unreadable number gives 0. Program numbers start at 1, so client 0 finds no
        // program and ends in 404.
        const int client = query.queryItemValue(QStringLiteral("ClientNo")).toInt();
        const int panel = query.queryItemValue(QStringLiteral("FPLNo")).toInt();
        if (path == QLatin1String("/")) {
            QByteArray page = "<html><head><meta charset=\"utf-8\"><title>MxWebServer</title></head><body>";
            for (auto& [number, p] : m_programs)
                if (p && p->Alive())
                    page += QStringLiteral("<p><img src=\"/TempFiles/%1.JPG\"> <a href=\"/Front?ClientNo=%1&FPLNo=0\">%2</a></p>")
                                .arg(number)
                                .arg(htmlText(p->Caption()))
                                .toUtf8();
            page += "</body></html>";
            respond(socket, 200, "text/html; charset=utf-8", page);
        } else if (path == QLatin1String("/Front")) {
            pageOf(s, client, panel, QString());
        } else if (path == QLatin1String("/Details")) {
            Program* p = program(client);
            if (!p) {
                respond(socket, 404, "text/plain", "No such panel");
                return;
            }
            const int action = query.queryItemValue(QStringLiteral("Action")).toInt();
            // The action is queued before the page, so the program gets it first. The query goes
            // on still percent-encoded.
            p->Queue(Program::Job{false, 0, QString(), rawQuery, action, nullptr});
            // Action 1 shows the element named by Control. Others redirect to the panel, so
            // reloading the page does not send the action again.
            if (action == 1)
                pageOf(s, client, panel,
                       query.queryItemValue(QStringLiteral("Control"), QUrl::FullyDecoded));
            else
                respond(socket, 303, "text/plain", "", frontUrl(client, panel));
        } else if (path == QLatin1String("/Submit")) {
            // Form fields are named "Client<n>.FPL<p>.<element>".
            const QString form = method == "POST" ? QString::fromUtf8(body) : rawQuery;
            // The first field stands for the whole form. "Client2.FPL1.Name=x" gives program 2 and
            // panel 1, after the 6 letters of "Client" and the 3 of "FPL"; a name without these
            // numbers gives 0 and so 404.
            const QString first = form.section(QLatin1Char('&'), 0, 0);
            const QString name = QUrl::fromPercentEncoding(first.section(QLatin1Char('='), 0, 0).toUtf8());
            const int c = name.section(QLatin1Char('.'), 0, 0).mid(6).toInt();
            const int f = name.section(QLatin1Char('.'), 1, 1).mid(3).toInt();
            Program* p = program(c);
            if (!p) {
                respond(socket, 404, "text/plain", "No such panel");
                return;
            }
            // The form goes to the program undecoded, and the 303 makes the browser fetch the
            // panel with GET.
            p->Queue(Program::Job{false, 0, QString(), form, 12, nullptr});
            respond(socket, 303, "text/plain", "", frontUrl(c, f));
        } else if (path.startsWith(QLatin1String("/TempFiles/"))) {
            const QString name = path.mid(11);
            // The path is already decoded, so an encoded slash shows up here as a slash. Only a
            // plain name passes; the leading-dot test also refuses "..".
            if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
                name.startsWith(QLatin1Char('.'))) {
                respond(socket, 404, "text/plain", "Not found");
                return;
            }
            QFile file(tempFile(name));
            if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
                respond(socket, 404, "text/plain", "Not found");
                return;
            }
            respond(socket, 200, contentType(name), file.readAll());
        } else {
            respond(socket, 404, "text/plain", "Not found");
        }
    }

    // The file of that name in "TempFiles", whatever the case of its letters: pages name the pictures ".jpg"
    // and the programs write them ".JPG". An exact match wins; "" when there is none.
    QString tempFile(const QString& name) const
    {
        const QDir dir(m_folder + QStringLiteral("TempFiles"));
        if (QFileInfo(dir.filePath(name)).isFile())
            return dir.filePath(name);
        for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden))
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return dir.filePath(entry);
        return QString();
    }

    static QByteArray frontUrl(int client, int panel)
    {
        return "/Front?ClientNo=" + QByteArray::number(client) + "&FPLNo=" + QByteArray::number(panel);
    }

    void pageOf(QPointer<QTcpSocket> socket, int client, int panel, const QString& element)
    {
        Program* p = program(client);
        if (!p) {
            respond(socket, 404, "text/plain", "No such panel");
            return;
        }
        // Nothing is written here on success: the reply goes out from the callback, as a page once
        // the lines are in, or as 504 when the program hung up or ran out of time.
        p->Queue(Program::Job{true, panel, element, QString(), 0, [this, socket, element](bool ok, const QStringList& lines) {
                                  // The browser closed its connection while the program was
                                  // answering.
                                  if (!socket)
                                      return;
                                  if (!ok) {
                                      respond(socket, 504, "text/plain", "The program did not answer");
                                      return;
                                  }
                                  // Only the closing body tag is added here; the opening one is
                                  // left to the program's lines, as is the head of a whole panel.
                                  QByteArray page = "<html>\n";
                                  if (!element.isEmpty())
                                      page += "<head><meta charset=\"utf-8\"></head>\n";
                                  page += joinPageLines(lines);
                                  page += "\n</body></html>\n";
                                  respond(socket, 200, "text/html; charset=utf-8", page);
                              }});
    }

    QString m_folder;
    QTcpServer m_protocol;
    QTcpServer m_http;
    // Entries stay after a disconnect and are replaced when the number is given out again.
    std::map<int, QPointer<Program>> m_programs;
};

// A signal handler may call only async-signal-safe functions, which write is and Qt's are not. The
// handler therefore only puts a byte into this pipe, and the event loop does the work at the other
// end.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString folder;
    quint16 httpPort = 31280;
    const QStringList args = app.arguments();
    // An unknown option, or one without its value, is skipped. A port that is no number becomes 0,
    // which picks a free port.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--folder") && i + 1 < args.size())
            folder = args[++i];
        else if (args[i] == QLatin1String("--http-port") && i + 1 < args.size())
            httpPort = quint16(args[++i].toUInt());
    }
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/MxWebServer10");
    // The folders have to exist before canonicalPath, which returns an empty string for a missing
    // one. Permissions are set on every start, so folders that were there before are narrowed to
    // the owner too.
    QDir().mkpath(folder + QStringLiteral("/TempFiles"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(folder + QStringLiteral("/TempFiles"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    folder = QDir(folder).canonicalPath() + QLatin1Char('/');

    Server server(folder);
    if (!server.Start(httpPort))
        return 1;
    // The process id and the HTTP address, for whoever wants to stop or reach this server.
    QFile pid(folder + QStringLiteral("mxwebserver.pid"));
    // Written only after Start succeeded, so a second server that found the port taken leaves the
    // running server's file alone.
    if (pid.open(QIODevice::WriteOnly | QIODevice::Truncate))
        pid.write(QByteArray::number(qint64(::getpid())) + "\n" + server.Url() + "\n");
    pid.close();

    // SIGTERM and SIGINT: the programs are told to disconnect, then the server ends.
    if (::pipe(g_signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            server.ShutdownPrograms();
            QFile::remove(pid.fileName());
            app.quit();
        });
    }
    return app.exec();
}
