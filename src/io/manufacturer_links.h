#pragma once
// Web links per device class (maker, data sheet, distributor), kept in "Settings/HardwareLinks.ini": one
// section per device class name with the keys "Link1" to "Link3". Links are only ever opened as web pages
// (http or https) in the user's browser, and only when the user asks for one.

#include <array>
#include <functional>
#include <memory>

#include <QString>
#include <QUrl>

namespace mx {

class IniFile;
class TIOInterface;

// The links file kept open by the program (the main window opens it at start), read again as it is on disk at
// each call (another program may have written it); nullptr while none is open.
IniFile* HardwareLinksFile();
// Opens "Settings\HardwareLinks.ini" (the per-user copy when the program folder is read-only).
void OpenHardwareLinksFile();
// Installs a file (tests; nullptr closes it) and returns the previous one.
std::unique_ptr<IniFile> SetHardwareLinksFile(std::unique_ptr<IniFile> file);

// What the manufacturer dialog shows and edits.
struct TManufacturerLinks {
    QString Caption; // the device name, its first carriage return shown as a blank
    QString Section; // the device class name
    std::array<QString, 3> Links;
    // The link the dialog offers first: Link1 when set, else Link2, else Link3; -1 when all are empty.
    int FirstLink() const;
};

// An http or https address with a host; anything else (files, programs, other schemes) is refused.
bool IsWebLink(const QString& text, QUrl* url = nullptr);
// Opens a web link in the user's browser (through the link opener, QDesktopServices by default); false when
// the text is no web link.
bool OpenWebLink(const QString& text);
std::function<void(const QUrl&)> SetWebLinkOpener(std::function<void(const QUrl&)> opener);

// The manufacturer dialog for one device: fills the links from the file, shows them (`show`, installed by the
// shell), and writes edited links back into the file. Without a file the links are empty and nothing is
// saved.
void ShowManufacturerLinks(const TIOInterface& device);
using ManufacturerDialog = std::function<void(TManufacturerLinks& links)>;
ManufacturerDialog SetManufacturerDialog(ManufacturerDialog dialog);

} // namespace mx
