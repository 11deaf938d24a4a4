// The front-panel window's side of the web link: publish mode, connecting and disconnecting, the keep-alive
// rule, registration and the page head and header. Everything here runs on the main thread; the link's
// worker hands its requests over.

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QProcess>

#include "core/colors.h"
#include "core/folders.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/jpeg_writer.h"
#include "panel/panel_globals.h"
#include "panel/web_link.h"
#include "panel/web_protocol.h"
#include "platform/socket_owner.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

namespace {

// Counts pages, not time: each page without the right closing line takes one off, so 10000 in a
// row bring the counter to 0 and the next one disconnects.
constexpr int kKeepAliveRestored = 10000;
constexpr int kIconSize = 32;
// The companion is ours and lies beside the program; nothing else is ever started.
const char* const kCompanionName = kWebCompanionProgram;

// A directory of our own: a real directory (no link), owned by this user.
bool ownDirectory(const QString& path)
{
    // isDir follows symbolic links, so the link test is needed besides it. A relative path is
    // refused because it would depend on the current directory.
    const QFileInfo fi(path);
    return fi.isAbsolute() && fi.exists() && fi.isDir() && !fi.isSymLink() && fi.ownerId() == ::getuid();
}

} // namespace

bool TFrontplatte::WebConnected() const
{
    // True during the connection attempt as well, which keeps callers from starting a second one.
    return m_webLink && m_webLink->Active();
}

void TFrontplatte::SetPublishMode(int mode)
{
    // Stored before the switch, so everything called from there sees the new mode. Mode 1 links
    // only in run mode, mode 2 regardless of it; other values change no connection.
    PublishMode = std::uint8_t(mode);
    switch (mode) {
    case 0:
        DisconnectWebServer();
        break;
    case 1:
        if (m_runMode)
            ConnectWebServer();
        else
            DisconnectWebServer();
        break;
    case 2:
        ConnectWebServer();
        break;
    default:
        break;
    }
}

void TFrontplatte::connectWebLink()
{
    if (PublishMode == 0 || !WebLinkAllowed())
        return;
    // No listener yet: our companion is started, without waiting; the worker retries its connect meanwhile.
    // A path stored in a project is kept in the file but never started.
    if (!LoopbackListening(kWebLinkPort) && !WebServerPath.empty() &&
        (!m_companionStarted.isValid() || m_companionStarted.hasExpired(10000))) {
        // WebServerPath only has to be non-empty to permit the start; the path that is run is
        // built from the program's folder and the fixed name.
        const QString companion = ProgramFolder() + QLatin1String(kCompanionName);
        // The timer starts only after a successful launch and blocks another for 10 s, time for
        // the companion to open its port. After a failed launch the next call may try again.
        if (QFileInfo(companion).isExecutable() && QProcess::startDetached(companion, {}, ProgramFolder()))
            m_companionStarted.start();
    }
    // A link that is active or still connecting is kept, because Connect would cut it first.
    if (WebConnected())
        return;
    if (!m_webLink)
        m_webLink = std::make_unique<TWebLink>(*this);
    m_webLink->Connect();
}

void TFrontplatte::DisconnectWebServer()
{
    // The link object stays for reuse. PublishMode and KeepAliveCounter are left alone, so
    // WebTimerTick may connect again.
    if (m_webLink)
        m_webLink->Disconnect();
}

void TFrontplatte::WebTimerTick(bool runActive)
{
    // A counter of 0, run down or set by RefuseWebServer, stops the automatic reconnection.
    if (!WebConnected() && (PublishMode == 2 || (PublishMode == 1 && runActive)) && KeepAliveCounter > 0)
        ConnectWebServer();
}

void TFrontplatte::CheckKeepAlive(const QString& line)
{
    // The comparison is exact, and a single right line restores the full count however far it has
    // fallen.
    if (line == QLatin1String(kWebKeepAlive))
        KeepAliveCounter = kKeepAliveRestored;
    else if (KeepAliveCounter > 0)
        --KeepAliveCounter;
    else
        DisconnectWebServer();
}

bool TFrontplatte::AcceptWebServerFolder(const QString& folder)
{
    QString path = folder.trimmed();
    if (!ownDirectory(path))
        return false;
    // Resolves links in the parent directories too, so the stored path does not depend on them
    // later.
    path = QDir(path).canonicalPath();
    const QString temp = path + QStringLiteral("/TempFiles");
    if (!QFileInfo::exists(temp) && !QDir().mkdir(temp))
        return false;
    // Checked even if mkdir was skipped: a TempFiles that was already there may be a link or
    // belong to another user.
    if (!ownDirectory(temp))
        return false;
    // Stored only after all checks have passed, and with a closing slash because users append
    // "TempFiles/" directly: "/srv/web" is kept as "/srv/web/".
    Panel().WebServerFolder = path + QLatin1Char('/');
    return true;
}

int TFrontplatte::WebClientNumber() const
{
    return Panel().WebClientNo;
}

void TFrontplatte::RefuseWebServer()
{
    KeepAliveCounter = 0; // no reconnection before the next change of mode
    // With the folder empty, SaveWebSnapshot writes nothing.
    Panel().WebServerFolder.clear();
    DisconnectWebServer();
}

void TFrontplatte::WebRegistered(int number)
{
    // Kept for the links in pages and details, which carry it as ClientNo, and sent back as the
    // old number at the next registration.
    Panel().WebClientNo = number;
    const QString temp = Panel().WebServerFolder + QStringLiteral("TempFiles/");
    // The window's icon, or the program's, as the client's picture.
    QIcon icon = windowIcon();
    if (icon.isNull())
        icon = QApplication::windowIcon();
    QImage image(kIconSize, kIconSize, QImage::Format_RGB32);
    // A new QImage holds undefined pixels and this format has no transparency, so the fill
    // supplies what shows through the icon.
    image.fill(WinColor(Panel().PanelColour));
    if (!icon.isNull()) {
        QPainter p(&image);
        icon.paint(&p, image.rect());
    }
    // The picture is named after the client number: client 7 gets 7.JPG. If encoding yields
    // nothing, no file is written.
    const QByteArray jpeg = EncodeJpeg(image, 90);
    if (!jpeg.isEmpty())
        WriteFileAtomically(temp + QString::number(number) + QStringLiteral(".JPG"), jpeg);
    if (Options.HelpBtn) {
        const QString source = HelpDocument();
        const QString name = MakeValidFileName(QFileInfo(source).fileName());
        const QString target = temp + name;
        // A help file already in the folder is not overwritten, and the directory comparison keeps
        // the copy inside TempFiles whatever the name contains.
        if (!name.isEmpty() && QFileInfo(source).isFile() && !QFileInfo::exists(target) &&
            QFileInfo(target).absolutePath() == QDir(temp).absolutePath())
            QFile::copy(source, target);
    }
}

void TFrontplatte::ApplyWebAction(const QString& query, std::uint8_t code)
{
    m_root->ApplyWebAction(QToAnsi(query), code);
}

void TFrontplatte::BuildWebPage(int n, const AnsiString& elementName, QStringList& lines)
{
    if (PublishMode == 0)
        return;
    // Must precede the writing of elements: GetWebName strips this title from their qualified
    // names, so with the title "Main" the element "Main.LED1" appears as "LED1".
    Panel().PanelTitle = m_root->ElementName;
    m_root->MatchSettingsName("MainModul", AnsiString());
    WritePageHeader(n, lines);
    m_root->WritePanelHtml(n, elementName, lines);
}

void TFrontplatte::WritePageHeader(int n, QStringList& lines)
{
    if (PublishMode == 0)
        return;
    const TColor colour = m_root->BackgroundFromPanel ? Panel().PanelColour : m_root->HintergrundFarbe();
    const QString caption = AnsiToQ(HtmlEscape(QToAnsi(windowTitle())));
    lines << QStringLiteral("<BASEFONT SIZE=\"2\">");
    lines << QStringLiteral("<BODY BGCOLOR=") + ColorToHtml(colour) + QStringLiteral(">");
    // With more than one tab the title also names the current one: window "Pump" with tabs "A" and
    // "B" and n = 1 gives "Pump - B", while the heading below stays "Pump".
    QString title = caption;
    if (TabCount() > 1 && n >= 0 && n < TabCount())
        title += QStringLiteral(" - ") + AnsiToQ(HtmlEscape(QToAnsi(TabName(n))));
    lines << QStringLiteral("<TITLE>") + title + QStringLiteral("</TITLE>");
    lines << QStringLiteral("<FONT Size=\"5\">") + caption + QStringLiteral("</FONT></BR></BR>");
    if (TabCount() > 1) {
        lines << QStringLiteral(" | ");
        for (int i = 0; i < TabCount(); ++i) {
            const QString weight = i == n ? QStringLiteral("bold") : QStringLiteral("normal");
            // For client 7 the second tab links to /Front?ClientNo=7&FPLNo=1. The tab name is
            // filled in last, so a "%1" inside it is not taken for a placeholder.
            lines << QStringLiteral("<span style=\"font-weight:%1\"><A HREF=\"/Front?ClientNo=%2&FPLNo=%3\">%4</A>"
                                    "</span> | ")
                         .arg(weight)
                         .arg(Panel().WebClientNo)
                         .arg(i)
                         .arg(AnsiToQ(HtmlEscape(QToAnsi(TabName(i)))));
        }
    }
    if (Options.HelpBtn) {
        // Only the file name enters the link; the folder of the help file stays out of the page.
        const QString name = QFileInfo(FromStoredPath(AnsiToQ(Options.HelpFile))).fileName();
        lines << QStringLiteral("<a href=\"\\TempFiles\\") + AnsiToQ(HtmlEscape(QToAnsi(name))) +
                     QStringLiteral("\">Help</a>");
    }
    lines << QStringLiteral("</BR>");
}

void TFrontplatte::WritePageHead(QStringList& lines, bool& refreshSoon) const
{
    lines << QStringLiteral("<head>");
    // After an action one page reloads after 5 seconds, and clearing the flag returns the next to
    // WebRefreshSeconds. With that at 0 or below, no refresh is written.
    if (refreshSoon) {
        lines << QStringLiteral("<meta http-equiv=\"refresh\" content=\"5\">");
        refreshSoon = false;
    } else if (WebRefreshSeconds > 0) {
        lines << QStringLiteral("<meta http-equiv=\"refresh\" content=\"%1\">").arg(WebRefreshSeconds);
    }
    lines << QStringLiteral("<meta http-equiv=\"cache-control\" content=\"no-cache\">");
    // The script keeps the scroll position in window.name, which survives a reload, so a page that
    // refreshes itself comes back at the same place.
    lines << QStringLiteral("<script type=\"text/JavaScript\">") << QStringLiteral("function detectScrollbar()")
          << QStringLiteral("{if (navigator.appName == \"Microsoft Internet Explorer\") "
                            "{window.name=document.body.scrollTop;}")
          << QStringLiteral("else {window.name=window.pageYOffset;}}") << QStringLiteral("function doScroll()")
          << QStringLiteral("{if (window.name) window.scrollTo(0, window.name);}</script></head>")
          << QStringLiteral("<body onload=\"doScroll()\" onunload=\"detectScrollbar()\">");
}

} // namespace mx
