#include "io/manufacturer_links.h"

#include <QDesktopServices>

#include "io/io_interface.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

namespace {
std::unique_ptr<IniFile> g_links;
std::function<void(const QUrl&)> g_opener;
ManufacturerDialog g_dialog;
} // namespace

IniFile* HardwareLinksFile()
{
    // Another program on this folder may have written the file since it was opened: each use reads it as it
    // is now, so that nothing shows links gone stale and a write keeps what the other one wrote.
    if (g_links)
        g_links->Reload();
    return g_links.get();
}

void OpenHardwareLinksFile()
{
    g_links = OpenProgramIni(QStringLiteral("Settings\\HardwareLinks.ini"));
}

std::unique_ptr<IniFile> SetHardwareLinksFile(std::unique_ptr<IniFile> file)
{
    std::swap(g_links, file);
    return file;
}

int TManufacturerLinks::FirstLink() const
{
    for (int i = 0; i < 3; ++i)
        if (!Links[i].trimmed().isEmpty())
            return i;
    return -1;
}

bool IsWebLink(const QString& text, QUrl* url)
{
    const QUrl u(text.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (url)
        *url = u;
    return true;
}

bool OpenWebLink(const QString& text)
{
    QUrl url;
    if (!IsWebLink(text, &url))
        return false;
    if (g_opener)
        g_opener(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

std::function<void(const QUrl&)> SetWebLinkOpener(std::function<void(const QUrl&)> opener)
{
    auto previous = std::move(g_opener);
    g_opener = std::move(opener);
    return previous;
}

ManufacturerDialog SetManufacturerDialog(ManufacturerDialog dialog)
{
    auto previous = std::move(g_dialog);
    g_dialog = std::move(dialog);
    return previous;
}

void ShowManufacturerLinks(const TIOInterface& device)
{
    TManufacturerLinks links;
    links.Caption = AnsiToQ(device.Name);
    const int cr = links.Caption.indexOf(QLatin1Char('\r'));
    if (cr >= 0)
        links.Caption[cr] = QLatin1Char(' ');
    links.Section = QString::fromStdString(device.ClassName());
    IniFile* file = HardwareLinksFile();
    if (file)
        for (int i = 0; i < 3; ++i)
            links.Links[i] = file->ReadString(links.Section, QStringLiteral("Link%1").arg(i + 1));
    const std::array<QString, 3> before = links.Links;
    if (g_dialog)
        g_dialog(links);
    // Closing the dialog in any way keeps the edited links; an unchanged set is not written. The dialog may
    // have stood for long: the write goes into the file as it is now.
    if (!file || links.Links == before)
        return;
    file = HardwareLinksFile();
    for (int i = 0; i < 3; ++i)
        file->WriteString(links.Section, QStringLiteral("Link%1").arg(i + 1), links.Links[i]);
    file->UpdateFile(); // a failure to write is ignored
}

} // namespace mx
