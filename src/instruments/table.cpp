/*
 * Collects input values as rows of text with time and date, shows them in a grid and hands them on
 * to the clipboard, a text file, other programs and a web page. TMyStringGrid holds the cells,
 * with the captions in row 0, and its Model presents the rows from 1 on to the view. TTabelle puts
 * the channel columns first, then time, then date, and looks after row count, menu, hotkeys and
 * storage. TBTTabelle reads the inputs and fills a row that AppendRow has made ready. The add
 * hotkey goes the other way: it calls AddRequest, which ResetRun ties to the component's AddRow.
 */
#include "instruments/table.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "core/colors.h"
#include "core/file_filter.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/leds.h"
#include "panel/view_keys.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TTabelle)
MX_CLASS_IMPL(TBTTabelle)

// ---- TMyStringGrid
// ----------------------------------------------------------------------------------------------

class TMyStringGrid::Model : public QAbstractTableModel {
public:
    explicit Model(TMyStringGrid& grid) : m_grid(grid) {}

    int rowCount(const QModelIndex& parent) const override
    {
        // The caption row is not counted: a grid of 2 rows has one in the view. A valid parent has
        // no children, as the table is flat.
        return parent.isValid() ? 0 : std::max(0, m_grid.RowCount() - 1);
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : m_grid.ColCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // The view's row 0 is the grid's row 1.
        return AnsiToQ(m_grid.Cell(index.column(), index.row() + 1));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        // A caption wider than its column ends in "…" within it, as a cell does, so that its start and the
        // sign of the cut are seen (the style would centre it and cut it at both ends).
        const QHeaderView* header = m_grid.horizontalHeader();
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // The margin is taken off on both sides: a section of 64 with a margin of 4 leaves 56 for
        // the caption.
        const int room = std::max(0, header->sectionSize(section) - 2 * margin);
        return QFontMetrics(header->font()).elidedText(AnsiToQ(m_grid.Cell(section, 0)), Qt::ElideRight, room);
    }

    // Structural changes, told to the view.
    void insertRows(int first, int last) { beginInsertRows({}, first - 1, last - 1); }
    void insertedRows() { endInsertRows(); }
    // The arguments are grid rows, shifted by one for the view. Each begin call needs its end call
    // after m_rows has changed, or the view works with a wrong row count.
    void removeRows(int first, int last) { beginRemoveRows({}, first - 1, last - 1); }
    void removedRows() { endRemoveRows(); }
    void resetting() { beginResetModel(); }
    void reset() { endResetModel(); }
    void cellChanged(int col, int row)
    {
        // A row may hold cells beyond the visible columns; the view knows no index for them.
        if (col >= m_grid.ColCount())
            return;
        if (row == 0) {
            emit headerDataChanged(Qt::Horizontal, col, col);
        } else {
            const QModelIndex i = index(row - 1, col);
            emit dataChanged(i, i);
        }
    }
    void rowChanged(int row)
    {
        // Without columns the right-hand index would be column -1, so nothing is sent.
        if (row > 0 && m_grid.ColCount() > 0)
            emit dataChanged(index(row - 1, 0), index(row - 1, m_grid.ColCount() - 1));
    }

private:
    TMyStringGrid& m_grid;
};

TMyStringGrid::TMyStringGrid(QWidget* parent) : QTableView(parent), m_model(new Model(*this))
{
    // The caption row and one empty data row exist before the view first asks the model.
    m_rows.resize(2);
    setModel(m_model);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    LeaveGridWithTab(*this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A column is as wide as the page or the file says, also below the width the style's header would want
    // (the page offers 10 pixels): the next save writes the width the user chose.
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(64);
    verticalHeader()->setDefaultSectionSize(18);
}

TMyStringGrid::~TMyStringGrid()
{
    // The model refers to this grid and its rows, which are gone when the base class destructor
    // runs; so the view lets go of it first. The model has no parent, hence the explicit delete.
    setModel(nullptr);
    delete m_model;
}

void TMyStringGrid::SetRowCount(int n)
{
    // The caption row can't be removed. Going from 2 rows to 4 announces grid rows 2 and 3, then
    // adds them without cells; Cell reads those as empty text.
    n = std::max(1, n);
    const int old = RowCount();
    if (n > old) {
        m_model->insertRows(old, n - 1);
        m_rows.resize(std::size_t(n));
        m_model->insertedRows();
    } else if (n < old) {
        m_model->removeRows(n, old - 1);
        m_rows.resize(std::size_t(n));
        m_model->removedRows();
    }
}

void TMyStringGrid::SetColCount(int n)
{
    n = std::max(0, n);
    if (n == m_colCount)
        return;
    // A reset, as every row changes its width. The cells themselves stay in m_rows, so texts
    // beyond a smaller count reappear when the count grows again.
    m_model->resetting();
    m_colCount = n;
    m_model->reset();
}

AnsiString TMyStringGrid::Cell(int col, int row) const
{
    if (row < 0 || row >= RowCount() || col < 0)
        return {};
    // Rows differ in length, since SetCell extends them only as far as needed; a cell not yet
    // stored reads as empty.
    const auto& cells = m_rows[std::size_t(row)];
    return std::size_t(col) < cells.size() ? cells[std::size_t(col)] : AnsiString();
}

void TMyStringGrid::SetCell(int col, int row, const AnsiString& text)
{
    if (row < 0 || row >= RowCount() || col < 0)
        return;
    auto& cells = m_rows[std::size_t(row)];
    // The column may lie beyond ColCount: the text is kept, and cellChanged then sends no signal.
    if (std::size_t(col) >= cells.size())
        cells.resize(std::size_t(col) + 1);
    cells[std::size_t(col)] = text;
    m_model->cellChanged(col, row);
}

void TMyStringGrid::SetRow(int row, std::vector<AnsiString> cells)
{
    if (row < 0 || row >= RowCount())
        return;
    // The whole row is replaced under one signal, where SetCell would send one for each cell. Old
    // cells beyond the new ones are gone.
    m_rows[std::size_t(row)] = std::move(cells);
    m_model->rowChanged(row);
}

void TMyStringGrid::DeleteRow(int row)
{
    // Row 0 holds the captions and is refused. The rows below the deleted one move up by one.
    if (row < 1 || row >= RowCount())
        return;
    m_model->removeRows(row, row);
    m_rows.erase(m_rows.begin() + row);
    m_model->removedRows();
}

int TMyStringGrid::ColWidth(int col) const
{
    return columnWidth(col);
}

void TMyStringGrid::SetColWidth(int col, int width)
{
    setColumnWidth(col, width);
}

void TMyStringGrid::SetDefaultRowHeight(int h)
{
    verticalHeader()->setDefaultSectionSize(std::max(1, h));
    // The header does not follow the default row height by itself, so it gets the same height
    // here.
    horizontalHeader()->setFixedHeight(std::max(1, h));
}

int TMyStringGrid::VisibleRowCount() const
{
    // Only whole rows count: a viewport of 142 with rows of 18 gives 7. The lower limit of 1
    // prevents a division by zero.
    const int h = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(0, viewport()->height() / h);
}

void TMyStringGrid::SetTopRow(int row)
{
    m_topRow = std::max(1, row);
    // The scroll bar counts the view's rows, from 0, and limits the value to its own range;
    // m_topRow keeps the row that was asked for.
    verticalScrollBar()->setValue(m_topRow - 1);
}

void TMyStringGrid::ApplyColours(TColor fontColour, TColor background)
{
    QPalette pal = palette();
    // A negative text or background colour leaves the palette's present one. FixedColor is read
    // below, so a new header colour has to be set before this call.
    if (background >= 0)
        pal.setColor(QPalette::Base, WinColor(background));
    if (fontColour >= 0)
        pal.setColor(QPalette::Text, WinColor(fontColour));
    setPalette(pal);
    // A negative header colour is a system colour: the header keeps the style's own.
    horizontalHeader()->setStyleSheet(FixedColor >= 0
                                          ? QStringLiteral("QHeaderView::section { background-color: %1; }")
                                                .arg(WinColor(FixedColor).name())
                                          : QString());
}

void TMyStringGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The element's double click (its properties) takes the grid's.
    QWidget* owner = parentWidget();
    if (!owner)
        return;
    // The position is converted to the owner's coordinates, as the original one counts from the
    // grid.
    QMouseEvent copy(e->type(), owner->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->button(),
                     e->buttons(), e->modifiers());
    QCoreApplication::sendEvent(owner, &copy);
}

// ---- TTabelle
// -----------------------------------------------------------------------------------------------

namespace {

enum TableAction : int { taNone = 0, taExport = 1, taCopy = 2, taExcel = 3, taWord = 4, taNotepad = 5 };
// These values are the positions in HotkeyNames, which the constructor fills, with 0 for no
// action. Both have to change together.
enum TableHotkey : int { thAdd = 1, thReset = 2, thCopy = 3, thExcel = 4, thWord = 5, thText = 6 };

TTabelle::FileChooser& fileChooser()
{
    // Held in one place for all tables and returned by reference, so that SetFileChooser can
    // exchange it. An empty result means the user chose no file.
    static TTabelle::FileChooser chooser = [](const QString& filter) {
        QFileDialog dlg(nullptr);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setNameFilter(filter);
        dlg.setDefaultSuffix(QStringLiteral("TXT"));
        // The dialog asks before an existing file is overwritten.
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
    };
    return chooser;
}

// Every "." of the text becomes the locale's decimal separator.
void localiseDots(AnsiString& text)
{
    const char sep = DecimalSeparator();
    if (sep != '.')
        std::replace(text.begin(), text.end(), '.', sep);
}

} // namespace

AnsiString TableTimeWord()
{
    return Lang3("Zeit", "Time", "Heure");
}

AnsiString TableDateWord()
{
    return Lang3("Datum", "Date", "Date");
}

TTabelle::FileChooser TTabelle::SetFileChooser(FileChooser chooser)
{
    // The caller gets the former chooser back and can restore it later. An empty chooser makes
    // ExportToTextFile do nothing.
    FileChooser previous = std::move(fileChooser());
    fileChooser() = std::move(chooser);
    return previous;
}

TTabelle::TTabelle()
{
    BevelOuter = bvLowered;
    BevelWidth = 2;
    resize(192, 160);
    // Only stored here, as the grid doesn't exist yet; the last step of the constructor passes the
    // colours on to it.
    StoreHintergrundFarbe(kClWhite);
    Grid = new TMyStringGrid(this);
    m_font = QFont(QStringLiteral("ARIAL"));
    m_font.setPointSize(8);
    FontColour = kClBlack;
    applyGridFont();
    for (TFormat& f : Formats) {
        f.KindBits = fkFixed;
        f.DigitCount = 4;
        f.DecimalCount = 2;
    }
    PopupMenu = new QMenu(this);
    connect(PopupMenu->addAction(Lang3Q("Exportieren", "Export", "Exporter")), &QAction::triggered, this,
            [this] { MenuAction(taExport); });
    connect(PopupMenu->addAction(Lang3Q("Kopieren", "Copy", "Copier")), &QAction::triggered, this,
            [this] { MenuAction(taCopy); });
    QMenu* sub = PopupMenu->addMenu(AnsiToQ(Translate("Erzeugen") + "..."));
    sub->setObjectName(QStringLiteral("SubMenu1"));
    connect(sub->addAction(QStringLiteral("Excel")), &QAction::triggered, this,
            [this] { MenuAction(taExcel); });
    connect(sub->addAction(QStringLiteral("Word")), &QAction::triggered, this,
            [this] { MenuAction(taWord); });
    connect(sub->addAction(QStringLiteral("Notepad")), &QAction::triggered, this,
            [this] { MenuAction(taNotepad); });
    // One channel makes three columns: value, time and date. It needs the grid, so it comes after
    // its creation.
    SetKanal(1);
    Hint = Lang3("Tabelle", "Table", "Table");
    CreateHotkeys(
        10, [this](THotkey& h) { hotkeyDown(h); }, [this](THotkey& h) { hotkeyUp(h); });
    HotkeyNames = {" ---", "= ADD", "= RST", "= CPY", "= XLS", "= DOC", "= TXT"};
    Grid->ApplyColours(FontColour, HintergrundFarbe());
}

TTabelle::~TTabelle() = default;

void TTabelle::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    const int f = FrameWidth();
    // The grid fills the inside of the bevel: a frame of 3 leaves 186 x 154 of 192 x 160. An
    // element smaller than its frame gets a grid of size 0.
    Grid->setGeometry(f, f, std::max(0, width() - 2 * f), std::max(0, height() - 2 * f));
}

void TTabelle::applyGridFont()
{
    Grid->setFont(m_font);
    Grid->horizontalHeader()->setFont(m_font);
    // A line's full height, descenders included, and room around it: the header shows a caption whole.
    Grid->SetDefaultRowHeight(QFontMetrics(m_font).height() + 4);
}

void TTabelle::SetKanal(int value)
{
    // The old time and date captions go first, because the grid keeps cells across a change of the
    // column count. From 2 to 3 channels, column 2 would otherwise go on showing the time caption
    // over a channel. Then time goes to column 3 and date to column 4.
    Grid->SetCell(m_kanal, 0, {});
    Grid->SetCell(m_kanal + 1, 0, {});
    m_kanal = value;
    Grid->SetColCount(value + 2);
    Grid->SetCell(value, 0, TableTimeWord());
    Grid->SetCell(value + 1, 0, TableDateWord());
}

void TTabelle::SetHintergrundFarbe(TColor c)
{
    // The grid is told first, with the new value as an argument; the base class takes the colour
    // afterwards.
    if (Grid)
        Grid->ApplyColours(FontColour, c);
    TFP_Element::SetHintergrundFarbe(c);
}

void TTabelle::ClearTable()
{
    // The captions in row 0 stay. The one data row left is emptied up to the date column, and the
    // count of 0 lets AppendRow use it again.
    Grid->SetRowCount(2);
    for (int c = 0; c <= m_kanal + 1; ++c)
        Grid->SetCell(c, 1, {});
    m_dataRows = 0;
}

int TTabelle::AppendRow()
{
    // The oldest row makes room for the newest.
    if (Grid->RowCount() >= kMaxRows) {
        Grid->DeleteRow(1);
        // Balances the increment below, so the count stays level once the table is full.
        --m_dataRows;
    }
    // The grid's first data row stays until the first row is added (a cleared table shows one empty row).
    if (m_dataRows > 0)
        Grid->SetRowCount(Grid->RowCount() + 1);
    ++m_dataRows;
    // The row the caller has to fill. After a clear the first call returns 1 without adding a row,
    // the second adds one and returns 2; in a full table it is the last row each time.
    return Grid->RowCount() - 1;
}

void TTabelle::hotkeyDown(THotkey& h)
{
    switch (h.ListIndex()) {
    case thAdd:
        // Empty until ResetRun of the component has set it; the key then does nothing.
        if (AddRequest)
            AddRequest(this);
        break;
    case thReset:
        ClearTable();
        break;
    case thCopy:
        CopyToClipboard();
        break;
    default:
        break;
    }
}

void TTabelle::hotkeyUp(THotkey& h)
{
    // Press and release share the actions without overlap: hotkeyDown handles add, reset and copy,
    // this one the three exports, so a keystroke runs an action once.
    switch (h.ListIndex()) {
    case thExcel:
        MenuAction(taExcel);
        break;
    case thWord:
        MenuAction(taWord);
        break;
    case thText:
        MenuAction(taNotepad);
        break;
    default:
        break;
    }
}

void TTabelle::MenuAction(int action)
{
    switch (action) {
    case taExport:
        ExportToTextFile();
        break;
    case taCopy:
        CopyToClipboard();
        break;
    case taExcel:
        // The program exports put the same text on the clipboard as well; the export to a file
        // leaves the clipboard alone.
        CopyToClipboard();
        ExportToExcel();
        break;
    case taWord:
        CopyToClipboard();
        ExportToWord();
        break;
    case taNotepad:
        CopyToClipboard();
        ExportToNotepad();
        break;
    default:
        break;
    }
}

void TTabelle::contextMenuEvent(QContextMenuEvent* e)
{
    if (!ElementEnabled())
        return;
    // The menu opens without waiting for a choice; the chosen entry reaches MenuAction later
    // through its connection.
    PopupMenu->popup(e->globalPos());
    e->accept();
}

std::vector<AnsiString> TTabelle::BuildTableText() const
{
    std::vector<AnsiString> lines;
    AnsiString header;
    for (int c = 0; c < m_kanal; ++c)
        header += Grid->Cell(c, 0) + "\t";
    // The last two captions come in the current language and not from the grid's cells.
    lines.push_back(header + TableTimeWord() + "\t" + TableDateWord());
    for (int r = 1; r < Grid->RowCount(); ++r) {
        AnsiString line;
        for (int c = 0; c < m_kanal; ++c)
            line += Grid->Cell(c, r) + "\t";
        line += Grid->Cell(m_kanal, r) + "\t";
        // Done before the date is appended, so values and time are converted and the date is not:
        // with a decimal comma "12.50" becomes "12,50".
        localiseDots(line);
        lines.push_back(line + Grid->Cell(m_kanal + 1, r));
    }
    return lines;
}

std::vector<AnsiString> TTabelle::BuildFileLines() const
{
    std::vector<AnsiString> lines;
    AnsiString header;
    // The same layout as BuildTableText with semicolons instead of tabs; a change to the columns
    // has to be made in both.
    for (int c = 0; c < m_kanal; ++c)
        header += Grid->Cell(c, 0) + ";";
    lines.push_back(header + TableTimeWord() + ";" + TableDateWord());
    for (int r = 1; r < Grid->RowCount(); ++r) {
        AnsiString line;
        for (int c = 0; c < m_kanal; ++c)
            line += Grid->Cell(c, r) + ";";
        line += Grid->Cell(m_kanal, r) + ";";
        localiseDots(line); // the date keeps its dots
        lines.push_back(line + Grid->Cell(m_kanal + 1, r));
    }
    return lines;
}

namespace {

// The table's text as the desktop's programs read a text file: UTF-8, each line ended by CR LF.
QByteArray joinCrLf(const std::vector<AnsiString>& lines)
{
    QByteArray bytes;
    for (const AnsiString& l : lines) {
        const std::string utf8 = AnsiToUtf8(l);
        bytes.append(utf8.data(), qsizetype(utf8.size()));
        bytes.append("\r\n");
    }
    return bytes;
}

} // namespace

void TTabelle::CopyToClipboard()
{
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setText(QString::fromUtf8(joinCrLf(BuildTableText())));
}

bool TTabelle::WriteTextFile(const QString& path) const
{
    QString error;
    // A failure is reported to the user here, so a caller needs the result only if it wants to do
    // more than that.
    if (WriteFileAtomically(path, joinCrLf(BuildFileLines()), &error))
        return true;
    ShowMessage(FileMessageText(MessageName(),
                                Lang3Q("Die Datei kann nicht geschrieben werden:", "The file cannot be written:",
                                       "Impossible d'écrire dans le fichier :"),
                                path, error),
                Hint.empty() ? QString() : AnsiToQ(Hint), MB_OK | MB_ICONERROR);
    return false;
}

void TTabelle::ExportToTextFile()
{
    const QString filter = QtFileFilter(
        Lang3Q("Textdateien (*.txt)|*.TXT", "Text files (*.txt)|*.TXT", "Fichier texte (*.txt)|*.TXT"));
    const QString path = fileChooser() ? fileChooser()(filter) : QString();
    // Empty after a cancelled dialog: nothing is written and no message appears.
    if (!path.isEmpty())
        WriteTextFile(path);
}

QString TTabelle::TemplateFile(const AnsiString& templateName)
{
    return templateName.empty() ? QString() : ResolveDataFile(templateName);
}

void TTabelle::exportTo(ExportTarget target, const AnsiString& templateName)
{
    // The stored name stays as the user chose it; each export looks the template up.
    QString templatePath;
    // A template that is named but not found does not stop the export; it goes on with an empty
    // path, as if none had been chosen.
    if (!templateName.empty()) {
        templatePath = TemplateFile(templateName);
        // Only an existing file is handed on, and only ever as one argument.
        if (!QFileInfo(templatePath).isFile())
            templatePath.clear();
    }
    ExportTableText(target, joinCrLf(BuildTableText()), templatePath, MessageName());
}

void TTabelle::ExportToExcel()
{
    exportTo(ExportTarget::Spreadsheet, ExcelTemplate);
}

void TTabelle::ExportToWord()
{
    exportTo(ExportTarget::WordProcessor, WordTemplate);
}

void TTabelle::ExportToNotepad()
{
    AnsiString none;
    exportTo(ExportTarget::TextEditor, none);
}

void TTabelle::SaveElementData(TWriter& writer)
{
    TFP_Element::SaveElementData(writer);
    // The order is the stored format, and LoadElementData reads it back in its branches for
    // version 40 and above; a change here needs a new version there.
    WriteRaw16(writer, height());
    WriteRaw32(writer, FontColour);
    WriteRaw32(writer, HintergrundFarbe());
    WriteRaw16(writer, m_kanal);
    for (int c = 0; c < m_kanal; ++c)
        writer.WriteString(Grid->Cell(c, 0));
    for (int c = 0; c < m_kanal; ++c)
        Formats[std::size_t(c)].WriteToStream(writer);
    // Two more than the captions and formats, as time and date have widths of their own: 2
    // channels store 2 captions, 2 formats and 4 widths. The time and date captions are not
    // stored, since SetKanal sets them on loading.
    for (int c = 0; c < m_kanal + 2; ++c)
        writer.WriteInteger(std::int32_t(Grid->ColWidth(c)));
    writer.WriteString(QToAnsi(m_font.family()));
    writer.WriteInteger(std::int32_t(StoredWindowsFontHeight(m_font, m_readFontHeight)));
    writer.WriteInteger(std::int32_t(Grid->FixedColor));
    writer.WriteString(WordTemplate);
    writer.WriteString(ExcelTemplate);
}

void TTabelle::LoadElementData(TReader& reader, int version)
{
    TFP_Element::LoadElementData(reader, version);
    const int h = ReadRaw16(reader);
    const TColor fontColour = ReadRaw32(reader);
    const TColor gridColour = ReadRaw32(reader);
    // The channel count sizes the grid and the lists below: a count no table can have ends the read.
    const int kanal = StoredChoice(ReadRaw16(reader), 1, kMaxChannels, UnknownChoice::Refuse, TranslateU("Kanäle"));
    // A height of 0 or less, like a negative colour below, leaves the present value.
    if (h > 0)
        resize(width(), h);
    if (fontColour >= 0)
        FontColour = fontColour;
    if (gridColour >= 0)
        StoreHintergrundFarbe(gridColour);
    // Comes before the captions and widths, because it creates the columns they belong to and sets
    // the last two captions.
    SetKanal(kanal);
    if (version >= 40) {
        for (int c = 0; c < kanal; ++c)
            Grid->SetCell(c, 0, reader.ReadString());
    } else if (version >= 2) {
        for (int c = 0; c < kanal; ++c)
            Grid->SetCell(c, 0, ReadCountedString(reader, 5));
    } else {
        // This form holds four captions whatever the channel count. All four are read to keep the
        // stream in step: with 2 channels the third and fourth are read and dropped.
        for (int c = 0; c < 4; ++c) {
            const AnsiString text = ReadCountedString(reader, 5);
            if (c < kanal)
                Grid->SetCell(c, 0, text);
        }
    }
    // Older data ends with the captions, so formats, widths, font, header colour and templates
    // keep what the table already has.
    if (version >= 40) {
        for (int c = 0; c < kanal; ++c)
            Formats[std::size_t(c)].ReadFromStream(reader);
        for (int c = 0; c < kanal + 2; ++c)
            Grid->SetColWidth(c, reader.ReadInteger());
        m_font.setFamily(AnsiToQ(reader.ReadString()));
        m_readFontHeight = reader.ReadInteger();
        ApplyWindowsFontHeight(m_font, m_readFontHeight);
        // Only now are family and height both known; the row height is worked out from them.
        applyGridFont();
        Grid->FixedColor = reader.ReadInteger();
        WordTemplate = reader.ReadString();
        ExcelTemplate = reader.ReadString();
    }
    // Has to follow the reading of FixedColor, which it uses for the header.
    Grid->ApplyColours(FontColour, HintergrundFarbe());
    update();
}

int TTabelle::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18060;
    // Colours, captions and widths are edited as copies, since they take effect through calls to
    // the grid; they are taken over only after OK.
    TColor fontColour = FontColour, background = HintergrundFarbe(), header = Grid->FixedColor;
    page.AddCaptionRow(TranslateU("Farbe"));
    page.AddColorRow(TranslateU("Text"), fontColour);
    page.AddColorRow(TranslateU("Hintergrund"), background);
    page.AddColorRow(TranslateU("Titel"), header);
    // Sized once and not extended later: the page's rows write into these elements, and growing
    // the vector would move them.
    std::vector<AnsiString> headers(static_cast<std::size_t>(m_kanal));
    std::vector<int> widths(static_cast<std::size_t>(m_kanal));
    auto column = [](int c) { return TranslateU("Spalte") + " " + std::to_string(c + 1); };
    page.AddCaptionRow(TranslateU("Überschrift"));
    for (int c = 0; c < m_kanal; ++c) {
        headers[std::size_t(c)] = Grid->Cell(c, 0);
        page.AddEditRow(column(c), headers[std::size_t(c)], 0, 140);
    }
    page.AddCaptionRow(TranslateU("Breite"));
    for (int c = 0; c < m_kanal; ++c) {
        widths[std::size_t(c)] = Grid->ColWidth(c);
        page.AddSpinRow(column(c), widths[std::size_t(c)], 10, 400, 64);
    }
    page.AddCaptionRow(TranslateU("Format"));
    // The handlers refer to this list and not to a copy, so a row's handler also reaches the rows
    // added after it. The list has to live until ShowModal returns.
    std::vector<TFormatProp*> formatRows;
    for (int c = 0; c < m_kanal; ++c) {
        TFormatProp* row = page.AddFormatRow(column(c), Formats[std::size_t(c)]);
        // One format serves every channel column: every row shows it, OK writes it.
        row->OnChange = [&formatRows](TProp& changed) {
            const TFormat f = static_cast<TFormatProp&>(changed).Format();
            for (TFormatProp* each : formatRows)
                each->SetFormat(f);
        };
        formatRows.push_back(row);
    }
    page.AddCaptionRow(TranslateU("Schriftart"));
    page.AddFontNameRow(TranslateU("Schriftart"), m_font);
    page.AddCaptionRow(TranslateU("Vorlagen"));
    page.AddFileRow("MS-Word", WordTemplate, 255, 180, "*.DOT", "DOT");
    page.AddFileRow("MS-Excel", ExcelTemplate, 255, 180, "*.XLT", "XLT");
    page.AddCaptionRow(TranslateU("Hotkeys"));
    int n = 1;
    for (THotkey& hk : Hotkeys)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(n++), hk, HotkeyNames);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 255, 140);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        // Text and header colour are set first, because SetHintergrundFarbe recolours the grid
        // with both of them.
        FontColour = fontColour;
        Grid->FixedColor = header;
        SetHintergrundFarbe(background);
        for (int c = 0; c < m_kanal; ++c) {
            Grid->SetCell(c, 0, headers[std::size_t(c)]);
            Grid->SetColWidth(c, widths[std::size_t(c)]);
        }
    }
    // Runs after Cancel too, so the grid shows the font and colours the members hold, whatever the
    // result.
    applyGridFont();
    Grid->ApplyColours(FontColour, HintergrundFarbe());
    return result;
}

void TTabelle::WriteHtmlDetails(QStringList& lines)
{
    WriteHtmlTitle(lines);
    lines << QStringLiteral("</BR></BR>");
    lines << QStringLiteral("<PRE>");
    for (AnsiString line : BuildTableText()) {
        // Starts from the tab-separated text and works on a copy of each line. Tabs become
        // semicolons and blanks go before the escaping; the tag is added after it, so that it
        // stays a tag.
        std::replace(line.begin(), line.end(), '\t', ';');
        line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
        lines << AnsiToQ(HtmlEscape(line) + "</BR>");
    }
    lines << QStringLiteral("</PRE>");
}

// ---- TBTTabelle
// ---------------------------------------------------------------------------------------------

void TBTTabelle::Create()
{
    inherited::Create();
    // The least a table can have: one channel, the add input and the reset input.
    SetInputCount(3);
    SetOutputCount(0);
    ElementClassName = "TTabelle";
    ShortName = "TAB";
    HelpContext = 18060;
    HasPropertyPage = true;
}

void TBTTabelle::NameInputs()
{
    // The last two inputs are counted from the end, so they keep their roles with any channel
    // count: 3 inputs are named E1, |Add and /RST.
    const int channels = InputCount - 2;
    for (int i = 0; i < channels && i < InputCount; ++i)
        Inputs[std::size_t(i)]->Name = ("E" + std::to_string(i + 1)).substr(0, 10);
    if (InputCount >= 2) {
        Inputs[std::size_t(InputCount - 2)]->Name = "|Add";
        Inputs[std::size_t(InputCount - 1)]->Name = "/RST";
    }
}

AnsiString TBTTabelle::GetDisplayName() const
{
    return Lang3("Tabelle", "Table", "Table");
}

void TBTTabelle::CheckStoredPins() const
{
    // One to kMaxChannels channels plus the two control inputs.
    RequireFittingPins(*this, InputCount >= 3 && InputCount <= TTabelle::kMaxChannels + 2, true);
}

void TBTTabelle::SetFrontElement(IFrontElement* element)
{
    // The request holds a pointer to this component, so the old table must lose it before another
    // one takes its place.
    if (m_table)
        m_table->AddRequest = nullptr;
    inherited::SetFrontElement(element);
    // An element of another type gives null; the run methods then leave the table work out. The
    // new table gets its AddRequest at the next ResetRun.
    m_table = dynamic_cast<TTabelle*>(element);
}

int TBTTabelle::EditProperties()
{
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = 18060;
    // The list counts from 0: 3 channels are index 2. The table's own count goes before that of
    // the inputs.
    int index = (m_table ? m_table->Kanal() : InputCount - 2) - 1;
    std::vector<AnsiString> items;
    for (int i = 1; i <= TTabelle::kMaxChannels; ++i)
        items.push_back(std::to_string(i));
    // The channel count lays out the inputs: kept while a run holds them.
    const bool structural = !mx::RunActive() && !IsRuntimeMode();
    if (structural)
        page.AddComboRow(TranslateU("Kanäle"), index, items, 64);
    const int result = page.ShowModal();
    if (!structural)
        return result;
    // An index of -1, nothing chosen, would give 0 channels and is raised to 1.
    const int kanal = std::clamp(index + 1, 1, TTabelle::kMaxChannels);
    if (m_table)
        m_table->SetKanal(kanal);
    // Table and inputs change together, so each channel column has its input: 3 channels need 5.
    SetInputCount(kanal + 2);
    return result;
}

void TBTTabelle::ResetRun()
{
    if (!m_table)
        return;
    m_table->ClearTable();
    m_table->AddRequest = [this](QObject*) { AddRow(); };
    // The add input counts as low before the first Calculate, so a run that begins with it low
    // adds no row.
    PreviousAdd = false;
}

void TBTTabelle::Calculate()
{
    const bool add = ReadInputLogic(InputCount - 2);
    // The reset input works at low level and comes before the add input: while it is low, the
    // table is cleared at each call.
    if (!ReadInputLogic(InputCount - 1)) {
        if (m_table)
            m_table->ClearTable();
    } else if (PreviousAdd && !add) {
        AddRow();
    }
    // Also kept up during a reset: a falling edge that comes then adds no row, and none is made up
    // for later. An add input of 1, 1, 0, 0 gives one row, at the third call.
    PreviousAdd = add;
}

void TBTTabelle::AddRow()
{
    if (!m_table)
        return;
    TTabelle& t = *m_table;
    const int r = t.AppendRow();
    const int channels = std::min(t.Kanal(), InputCount - 2);
    // Large enough for both uses below: the loop writes kMaxChannels cells, and time and date go
    // to the two places after the last channel.
    std::vector<AnsiString> cells(std::size_t(std::max(TTabelle::kMaxChannels, t.Kanal() + 2)));
    for (int c = 0; c < TTabelle::kMaxChannels; ++c) {
        const TFormat& f = t.Formats[std::size_t(c)];
        // A column without an input shows a formatted 0, and so do the places behind the last
        // channel, which lie outside the visible columns or are overwritten.
        if (c >= t.Kanal() || c >= channels)
            cells[std::size_t(c)] = f.FormatValue(0);
        else if (EffectiveFormatKind(f.KindBits) == fkUnformatted)
            cells[std::size_t(c)] = f.FormatText(ReadInputString(c));
        else
            cells[std::size_t(c)] = f.FormatValue(double(ReadInputAnalog(c)));
    }
    // One reading of the clock for both cells, so that a row added at midnight does not mix two
    // days. The cells are written after the loop, which has filled these places with zeros.
    const QDateTime now = GetClock().Now();
    cells[std::size_t(t.Kanal())] = LongTimeText(now.time());
    cells[std::size_t(t.Kanal() + 1)] = ShortDateText(now.date());
    t.Grid->SetRow(r, std::move(cells));
    // Scrolls the newest row into view: with 30 rows and 7 visible the top row is 23, and rows 23
    // to 29 show. A table that fits gives 0 or less, which ends at the first row.
    t.Grid->SetTopRow(std::max(0, t.Grid->RowCount() - t.Grid->VisibleRowCount()));
}

void TBTTabelle::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int cx = Body.Left + (Body.Right - Body.Left) / 2;
    const int cy = Body.Top + (Body.Bottom - Body.Top) / 2;
    // Half the width and height of the drawn table: a body of 100 x 140 gives 30 and 30. Its
    // centre lies 14 above that of the body.
    const int a = (Body.Right - Body.Left) / 2 - 20;
    const int b = (Body.Bottom - Body.Top) / 2 - 40;
    const int yc = cy - 14;
    const QColor pen = WinColor(Selected ? kClRed : SymbolColor);
    canvas.save();
    const QRect outline(QPoint(cx - a, yc - b), QPoint(cx + a, yc + b));
    canvas.setPen(QPen(pen, 2));
    canvas.setBrush(Qt::white);
    canvas.drawRect(outline);
    canvas.fillRect(QRect(QPoint(cx - a, yc - b), QPoint(cx + a, yc - b + 10)), pen);
    canvas.setPen(QPen(WinColor(kClSilver), 1));
    // One line every 10 pixels over the height of 2 * b, hence b / 5 of them: 6 for a half height
    // of 30, the last on the lower edge.
    for (int k = 1; k <= b / 5; ++k)
        canvas.drawLine(cx - a, yc - b + 10 * k, cx + a, yc - b + 10 * k);
    canvas.setPen(QPen(pen, 2));
    canvas.drawLine(cx - 9, yc - b, cx - 9, yc + b);
    canvas.setPen(QPen(WinColor(kClBlack), 2));
    canvas.setBrush(Qt::NoBrush);
    // Drawn a second time because the lines have run over the frame, and without a brush so that
    // they are not painted over.
    canvas.drawRect(outline);
    canvas.restore();
}

} // namespace mx
