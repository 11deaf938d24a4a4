/*
 * Shows the components list as editable text with buttons to print it, load it and save it. The
 * constructor wires the three buttons to the Click methods, which ask for a printer or a file name
 * and hand over to PrintTo, LoadFromFile or SaveToFile. Those three read or replace the text in
 * Memo, the one piece of state they share, and report failures in a message box. The two check
 * boxes change nothing here: they call OnOptionsChanged, and whoever set it refills the memo.
 */
#include "shell/parts_list_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/file_filter.h"
#include "core/folders.h"
#include "core/translation.h"
#include "instruments/chart.h"
#include "platform/atomic_file.h"
#include "platform/icons.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

namespace {
constexpr int kHelpTopic = 12000;

QString textFilter()
{
    return QtFileFilter(QStringLiteral("Text (*.txt) |*.txt;*.TXT"));
}
} // namespace

TSList::TSList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SList"));
    setWindowTitle(Lang3Q("Stückliste", "Components list", "Liste de composants"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto button = [&](const char* name, const char* icon, QString hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        b->setIcon(ProgramIcon(QLatin1String(icon)));
        b->setToolTip(hint);
        top->addWidget(b);
        return b;
    };
    SB_Print = button("SB_Print", "print", Lang3Q("Drucken", "Print", "Imprimer"));
    SB_Load = button("SB_Load", "open", Lang3Q("Öffnen", "Open", "Ouvrir"));
    SB_Save = button("SB_Save", "save", Lang3Q("Speichern", "Save", "Sauvegarder"));
    CB_Makros = new QCheckBox(Lang3Q("Makros aufschlüsseln", "&Detailed macros", "&Macros détaillées"), this);
    CB_Makros->setObjectName(QStringLiteral("CB_Makros"));
    CB_Gruppen = new QCheckBox(Lang3Q("Gruppenüberschriften", "&Group headlines", "&En-têtes groupes"), this);
    CB_Gruppen->setObjectName(QStringLiteral("CB_Gruppen"));
    // Set before the signals are connected below, and the options listen to clicked, which
    // setChecked does not emit. Code may therefore preset either box without starting a rebuild of
    // the list.
    CB_Gruppen->setChecked(true);
    top->addSpacing(12);
    top->addWidget(CB_Makros);
    top->addWidget(CB_Gruppen);
    top->addStretch(1);
    layout->addLayout(top);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setTabChangesFocus(true);
    layout->addWidget(Memo, 1);
    resize(420, 480);

    connect(SB_Print, &QToolButton::clicked, this, [this] { SB_PrintClick(); });
    connect(SB_Load, &QToolButton::clicked, this, [this] { SB_LoadClick(); });
    connect(SB_Save, &QToolButton::clicked, this, [this] { SB_SaveClick(); });
    // OnOptionsChanged is tested at the click, not at construction, so it can be set after the
    // window exists; while it is empty a click just changes the box.
    const auto changed = [this] {
        if (OnOptionsChanged)
            OnOptionsChanged();
    };
    connect(CB_Makros, &QCheckBox::clicked, this, changed);
    connect(CB_Gruppen, &QCheckBox::clicked, this, changed);
}

void TSList::SB_PrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    ConfigurePrinterFor(printer, -1, 0);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(printer);
}

void TSList::PrintTo(QPrinter& printer)
{
    printer.setDocName(windowTitle());
    QPainter p;
    // p is begun here and must be ended on the way out. The early return below needs no end, as
    // painting did not start.
    if (!BeginPrinting(p, printer)) {
        ShowMessage(Lang3Q("Der Drucker kann nicht geöffnet werden.", "The printer cannot be opened.",
                           "L´imprimante ne peut pas être ouverte."),
                    windowTitle(), MB_OK | MB_ICONERROR);
        return;
    }
    QFont font = Memo->font();
    // Pixels follow the printer's resolution, so the print has the same size on paper at different
    // settings: 600 dpi gives 85 pixels, 1200 dpi gives 171, both about a seventh of an inch. The
    // floor of 1 keeps setPixelSize from getting 0.
    font.setPixelSize(std::max(1, printer.logicalDpiX() / 7));
    p.setFont(font);
    // Measured against the printer, not the screen; otherwise line height and tab would come out
    // in the wrong scale for the page.
    const QFontMetrics fm(font, &printer);
    const int lineHeight = fm.lineSpacing();
    const int tab = fm.horizontalAdvance(QStringLiteral("        "));
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    QStringList lines{QString(), QString(), QString()};
    lines << Memo->toPlainText().split(QLatin1Char('\n'));
    // Splitting an empty text still yields one empty string. It is dropped, so an empty memo
    // prints the three leading blank lines and nothing more.
    if (Memo->toPlainText().isEmpty())
        lines.removeLast();
    int y = 0;
    for (const QString& line : lines) {
        // Tested before the line is drawn, so a line that would cross the lower edge moves to the
        // next page as a whole. With a page height of 1000 and lines of 90, eleven lines fit (990)
        // and the twelfth starts a new page.
        if (y + lineHeight > pageHeight) {
            printer.newPage();
            y = 0;
        }
        // Blank lines draw nothing but still advance y. The rectangle is far wider than a page, so
        // a long line is not wrapped and the fixed line height holds.
        if (!line.isEmpty())
            p.drawText(QRect(tab, y, 1 << 20, lineHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, line);
        y += lineHeight;
    }
    p.end();
}

void TSList::SB_LoadClick()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), textFilter());
    if (!path.isEmpty())
        LoadFromFile(path);
}

void TSList::SB_SaveClick()
{
    QString path = QFileDialog::getSaveFileName(this, QString(), QString(), textFilter());
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    SaveToFile(path);
}

bool TSList::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(Lang3Q("Die Datei \"%1\" kann nicht geöffnet werden.", "The file \"%1\" cannot be opened.",
                           "Le fichier \"%1\" ne peut pas être ouvert.")
                        .arg(path),
                    windowTitle(), MB_OK | MB_ICONERROR);
        return false;
    }
    // A list an older version saved is Windows-1252: its umlauts stay umlauts.
    Memo->setPlainText(DecodeTextFile(file.readAll()).remove(QLatin1Char('\r')));
    return true;
}

bool TSList::SaveToFile(const QString& path)
{
    QString error;
    QString text = Memo->toPlainText();
    // A text that has content ends with a line break in the file; an empty memo stays an empty
    // file.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    if (WriteFileAtomically(path, text.toUtf8(), &error))
        return true;
    ShowMessage(Lang3Q("Die Datei \"%1\" kann nicht geschrieben werden. %2", "The file \"%1\" cannot be written. %2",
                       "Le fichier \"%1\" ne peut pas être écrit. %2")
                    .arg(path, error),
                windowTitle(), MB_OK | MB_ICONERROR);
    return false;
}

// The title bar's help button, switched on in the constructor, puts Qt into What's This mode. The
// window learns of it through this event and opens its help topic.
bool TSList::event(QEvent* event)
{
    if (event->type() == QEvent::EnterWhatsThisMode) {
        ShowHelpTopic(kHelpTopic);
        return true;
    }
    return QDialog::event(event);
}

} // namespace mx
