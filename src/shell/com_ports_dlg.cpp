/*
 * Lets the user choose the device file behind each COM number, on a working copy that only OK
 * writes out. The constructor reads the mappings into m_loaded and copies them to m_edited; in
 * both lists an empty string means the default path. A typed path goes from PathEdit through
 * assignTyped and SetMapping into m_edited, and showRow puts it into the grid. Save writes the
 * entries in which the two lists differ, so Cancel has nothing to undo.
 */
#include "shell/com_ports_dlg.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/property_page.h"
#include "core/translation.h"
#include "panel/view_keys.h"
#include "platform/message.h"
#include "platform/serial_port.h"

namespace mx {

namespace {

// COM numbers run from 1 to this count; lists and grid rows start at 0, so number n is found at n
// - 1.
constexpr int kComCount = 100;

// COM numbers start at 1 and the ttyS devices at 0: COM1 is /dev/ttyS0, COM100 is /dev/ttyS99.
QString DefaultPath(int comNumber)
{
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

} // namespace

TComPorts_Dlg::TComPorts_Dlg(QWidget* parent, const QStringList& devices, bool listDevices) : QDialog(parent)
{
    setWindowTitle(Lang3Q("Serielle Schnittstellen", "Serial ports", "Ports série"));
    resize(620, 420);
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout();

    Grid = new QTreeWidget(this);
    Grid->setColumnCount(2);
    Grid->setRootIsDecorated(false);
    Grid->setHeaderLabels(
        {QStringLiteral("COM"), Lang3Q("Gerätedatei", "Device file", "Fichier de l'appareil")});
    Grid->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lists->addWidget(Grid, 3);

    auto* right = new QVBoxLayout();
    right->addWidget(
        new QLabel(Lang3Q("Vorhandene Schnittstellen:", "Ports present:", "Ports présents :"), this));
    DeviceList = new QListWidget(this);
    right->addWidget(DeviceList, 1);
    RefreshBtn = new QPushButton(Lang3Q("&Suchen", "&Search", "&Chercher"), this);
    right->addWidget(RefreshBtn);
    lists->addLayout(right, 2);
    layout->addLayout(lists, 1);

    auto* edit = new QHBoxLayout();
    PathEdit = new QLineEdit(this);
    AssignBtn = new QPushButton(Lang3Q("&Zuordnen", "&Assign", "A&ttribuer"), this);
    DefaultBtn = new QPushButton(Lang3Q("Stan&dard", "&Default", "Par &défaut"), this);
    edit->addWidget(PathEdit, 1);
    edit->addWidget(AssignBtn);
    edit->addWidget(DefaultBtn);
    layout->addLayout(edit);

    auto* buttons = new QHBoxLayout();
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), this);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    for (int n = 1; n <= kComCount; ++n) {
        const QString mapped = ComPortPath(n);
        // A mapping equal to the default is kept as empty, so that a default reads the same
        // whether or not it was written out.
        m_loaded << (mapped == DefaultPath(n) ? QString() : mapped);
        Grid->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("COM%1").arg(n), QString()}));
    }
    m_edited = m_loaded;
    // A second loop, because showRow reads m_edited, which is complete only after the copy above.
    for (int n = 1; n <= kComCount; ++n)
        showRow(n);
    // A list handed in is shown as it is; the system is searched only if none came and listDevices
    // allows it.
    fillDevices(listDevices && devices.isEmpty() ? ListSerialDevices() : devices);

    connect(Grid, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                // What was typed for the number left goes with it; a refused file keeps that number selected.
                if (previous && !assignTyped(Grid->indexOfTopLevelItem(previous) + 1)) {
                    // Going back would otherwise send currentItemChanged again, and this handler
                    // would check the same refused text and show the message a second time.
                    const QSignalBlocker quiet(Grid);
                    Grid->setCurrentItem(previous);
                    return;
                }
                const int n = current ? Grid->indexOfTopLevelItem(current) + 1 : 0;
                PathEdit->setText(n > 0 ? Mapping(n) : QString());
            });
    // A device chosen with a click or the keys goes into the edit; focus passing through the list chooses none.
    connect(DeviceList, &QListWidget::itemSelectionChanged, this, [this] {
        const int row = ChosenRow(*DeviceList);
        if (row >= 0 && !DeviceList->item(row)->text().isEmpty())
            PathEdit->setText(DeviceList->item(row)->text());
    });
    connect(DeviceList, &QListWidget::itemDoubleClicked, this, [this] { assignClick(); });
    connect(AssignBtn, &QPushButton::clicked, this, [this] { assignClick(); });
    connect(DefaultBtn, &QPushButton::clicked, this, [this] {
        // The edit is cleared along with the entry: a path left in it would count as newly typed
        // and be assigned again on the next change of number or on OK.
        SetMapping(SelectedCom(), QString());
        PathEdit->clear();
    });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { fillDevices(ListSerialDevices()); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // A path typed without pressing Assign is taken in first, then saved. If either step fails
        // the dialog stays open with the user's entries.
        if (assignTyped(SelectedCom()) && Save())
            done(kPropOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kPropCancel); });
    // Comes after the connections, so that the handler fills the edit with the mapping of COM1.
    SelectCom(1);
}

void TComPorts_Dlg::fillDevices(const QStringList& devices)
{
    DeviceList->clear();
    DeviceList->addItems(devices);
}

// Must follow each change of m_edited, as the grid keeps its own copy of the text. A default is
// shown as its real path, in italics.
void TComPorts_Dlg::showRow(int n)
{
    QTreeWidgetItem* item = Grid->topLevelItem(n - 1);
    const QString& path = m_edited[n - 1];
    item->setText(1, path.isEmpty() ? DefaultPath(n) : path);
    QFont font = item->font(1);
    font.setItalic(path.isEmpty()); // the default, not an entry of the map
    item->setFont(1, font);
}

// Empty for a number on its default as well as for one out of range.
QString TComPorts_Dlg::Mapping(int n) const
{
    return n >= 1 && n <= kComCount ? m_edited[n - 1] : QString();
}

bool TComPorts_Dlg::SetMapping(int n, const QString& devicePath)
{
    const QString path = devicePath.trimmed();
    if (n < 1 || n > kComCount || (!path.isEmpty() && !QDir::isAbsolutePath(path)))
        return false;
    // For COM3 both an empty text and /dev/ttyS2 are stored as empty, so retyping the default is
    // no change for Save to write. A relative path was refused above, with the old entry
    // untouched.
    m_edited[n - 1] = path == DefaultPath(n) ? QString() : path;
    showRow(n);
    return true;
}

// Gives 0 when no row is current, which the other methods take as no number. The cast is needed
// because indexOfTopLevelItem wants a non-const pointer; the item is not changed.
int TComPorts_Dlg::SelectedCom() const
{
    const QTreeWidgetItem* item = Grid->currentItem();
    return item ? Grid->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) + 1 : 0;
}

void TComPorts_Dlg::SelectCom(int n)
{
    if (n >= 1 && n <= kComCount)
        Grid->setCurrentItem(Grid->topLevelItem(n - 1));
}

void TComPorts_Dlg::assignClick()
{
    assignTyped(SelectedCom());
}

// True means the caller may go on, also when there was nothing to assign; false means the path was
// refused and the user has been told.
bool TComPorts_Dlg::assignTyped(int n)
{
    if (n < 1 || n > kComCount)
        return true;
    const QString typed = PathEdit->text().trimmed();
    const QString shown = Mapping(n);
    // An unchanged text, or the default path typed for a number on its default, needs no
    // assignment. An emptied edit differs from a mapped path and does go on: COM5 then returns to
    // /dev/ttyS4.
    if (typed == shown || (shown.isEmpty() && typed == DefaultPath(n)))
        return true;
    if (SetMapping(n, typed))
        return true;
    PathEdit->setFocus();
    ShowMessage(Lang3Q("Bitte einen absoluten Pfad angeben, z. B. /dev/ttyUSB0.",
                       "Please enter an absolute path, e.g. /dev/ttyUSB0.",
                       "Veuillez indiquer un chemin absolu, p. ex. /dev/ttyUSB0."),
                windowTitle(), MB_OK | MB_ICONWARNING);
    return false;
}

bool TComPorts_Dlg::Save()
{
    for (int n = 1; n <= kComCount; ++n) {
        if (m_edited[n - 1] == m_loaded[n - 1])
            continue;
        if (!WriteComPortPath(n, m_edited[n - 1])) {
            ShowMessage(
                Lang3Q("Die Einstellungen der seriellen Schnittstellen konnten nicht gespeichert werden.",
                       "The serial port settings could not be saved.",
                       "Les réglages des ports série n'ont pas pu être enregistrés."),
                windowTitle(), MB_OK | MB_ICONERROR);
            return false;
        }
        // Noted entry by entry, so a failure halfway keeps what was written. If COM5 succeeds and
        // COM9 fails, the next OK writes COM9 and skips COM5.
        m_loaded[n - 1] = m_edited[n - 1];
    }
    return true;
}

int TComPorts_Dlg::Execute()
{
    // Closing by Escape or the window frame ends with QDialog's own result; whatever is not
    // kPropOk is answered as a cancel.
    return exec() == kPropOk ? kPropOk : kPropCancel;
}

int ShowComPortsDialog(QWidget* parent)
{
    TComPorts_Dlg dlg(parent);
    return dlg.Execute();
}

} // namespace mx
