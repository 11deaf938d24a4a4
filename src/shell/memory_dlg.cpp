/*
 * Shows a memory image in a modal dialog as a grid of eight columns, in hex, decimal or single
 * bits, and lets the user edit, fill, load and save it. The table model keeps no bytes: it asks
 * the dialog for each text and hands typed text back, which ValidateCell checks and CellValue
 * writes into Image. DisplayMode, MemorySize and Image decide what the grid shows, so FillGrid has
 * to run after they change. The delegate, selection model and view share one callback,
 * MayLeaveCell, that holds the user in a cell with invalid text. The button handlers close the
 * open editor before they touch this state. A registered hook copies the caller's data in, runs
 * the dialog and copies the results back only on OK.
 */
#include "shell/memory_dlg.h"

#include <algorithm>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "core/file_filter.h"
#include "core/folders.h"
#include "core/translation.h"
#include "panel/text_room.h"
#include "panel/view_keys.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

namespace {

// Pads with zeros up to the given number of digits but never cuts: Hex(10, 2) gives "0A".
QString Hex(int value, int digits) { return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper(); }

QString FileFilter() { return QtFileFilter(Lang3Q("Alle Dateien|*", "All files|*", "Tous fichiers|*")); }

// The grid's least sizes: the row headers' column, the eight byte columns and the rows.
constexpr int kFirstColumnWidth = 43;
constexpr int kCellWidth = 26;
constexpr int kRowHeight = 16;

// The widest of the texts as header sections, in the bold face of the current cell's row and column headers.
QSize HeaderRoom(const QHeaderView& header, const QStringList& texts)
{
    QStyleOptionHeader opt;
    opt.initFrom(&header);
    opt.orientation = header.orientation();
    QFont bold = header.font();
    bold.setBold(true);
    opt.fontMetrics = QFontMetrics(bold);
    QSize widest;
    for (const QString& text : texts) {
        opt.text = text;
        // expandedTo takes width and height separately, so the result can join the width of one
        // text with the height of another.
        widest =
            widest.expandedTo(header.style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), &header));
    }
    return widest;
}

// The cell editor is always shown, so the second click of a double click lands in the editor, not in the
// grid: the dialog watches every editor for it. The editor stays open when the focus goes elsewhere (a
// button, a message box); its text is checked when its cell is left and when the dialog closes, and a key
// that leaves the cell (Tab, Enter) is refused while the text is invalid. Tab leaves the grid; Escape is
// the dialog's, since an editor is always open to take it.
class HexCellDelegate : public TabLeavingDelegate {
public:
    // The watcher is only pointed to, not owned. The two callbacks come from the dialog: one asks
    // whether the cell may be left, the other ends the dialog.
    HexCellDelegate(QObject* watcher, std::function<bool()> mayLeave, std::function<void()> escape, QObject* parent)
        : TabLeavingDelegate(parent), m_watcher(watcher), m_mayLeave(std::move(mayLeave)), m_escape(std::move(escape))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = TabLeavingDelegate::createEditor(parent, option, index);
        // An event filter runs before the editor's own handling, so the dialog can take a double
        // click before the line edit selects text with it.
        if (editor)
            editor->installEventFilter(m_watcher);
        return editor;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The base delegate commits and closes an editor that loses the focus; stopping here keeps
        // it open. The false result still lets the editor itself process the event.
        if (event->type() == QEvent::FocusOut)
            return false;
        if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // A refused key is swallowed, so neither the editor nor the base delegate acts on
                // it. With valid text the key goes on to the base delegate.
                if (!m_mayLeave())
                    return true;
                break;
            case Qt::Key_Escape:
                // The callback closes the editor and ends the dialog, so the key must not also
                // reach the base filter, which would handle it for an editor already closed.
                m_escape();
                return true;
            default:
                break;
            }
        }
        return TabLeavingDelegate::eventFilter(object, event);
    }

private:
    QObject* m_watcher;
    std::function<bool()> m_mayLeave;
    std::function<void()> m_escape;
};

// Another cell becomes current only when the cell being left may be left.
class HexSelection : public QItemSelectionModel {
public:
    HexSelection(QAbstractItemModel* model, std::function<bool()> mayLeave, QObject* parent)
        : QItemSelectionModel(model, parent), m_mayLeave(std::move(mayLeave))
    {
    }
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        // Setting the same cell again passes without a question, so invalid text is not reported
        // for a move that goes nowhere. Clearing the current cell counts as leaving it.
        if (index != currentIndex() && !m_mayLeave())
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    std::function<bool()> m_mayLeave;
};

// A click on another cell asks first, so that a refused move leaves the selection where it is.
class HexGridView : public QTableView {
public:
    HexGridView(std::function<bool()> mayLeave, QWidget* parent)
        : QTableView(parent), m_mayLeave(std::move(mayLeave))
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Presses on the current cell or outside the cells go straight to the base class. For
        // other cells the check comes before it, since the base press handler changes the
        // selection as well as the current cell.
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid() && at != currentIndex() && !m_mayLeave()) {
            event->accept();
            return;
        }
        QTableView::mousePressEvent(event);
    }
    // The editor open on the current cell takes the keys that come to the grid.
    void focusInEvent(QFocusEvent* event) override
    {
        QTableView::focusInEvent(event);
        if (QWidget* editor = indexWidget(currentIndex()))
            editor->setFocus();
    }

private:
    std::function<bool()> m_mayLeave;
};

} // namespace

// ---- grid model

THexGridModel::THexGridModel(THexEditor& editor) : QAbstractTableModel(&editor), m_editor(editor) {}

int THexGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // In bits mode each byte has a row of its own, otherwise eight bytes share one: 1024 bytes
    // give 1024 rows or 128.
    return m_editor.DisplayMode == THexEditor::kBits ? m_editor.MemorySize : m_editor.MemorySize / 8;
}

int THexGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 8; }

QVariant THexGridModel::data(const QModelIndex& index, int role) const
{
    // Display and edit roles get the same text, so an editor opens on exactly what the cell
    // showed.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_editor.CellText(index.row(), index.column());
}

// Row headers give the address of the row's first byte. Row 5 reads "$0028" in hex mode and "40"
// in decimal mode, as 5 * 8 = 40; in bits mode the row number is the address and is written in
// hex.
QVariant THexGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const int mode = m_editor.DisplayMode;
    if (orientation == Qt::Horizontal)
        return mode == THexEditor::kBits ? QStringLiteral("bit %1").arg(section) : QStringLiteral("+%1").arg(section);
    if (mode == THexEditor::kBits)
        return QStringLiteral("$") + Hex(section, 4);
    if (mode == THexEditor::kHex)
        return QStringLiteral("$") + Hex(section * 8, 4);
    return QString::number(section * 8);
}

Qt::ItemFlags THexGridModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool THexGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Busy is set while FillGrid runs; a write that arrives during the refill is dropped.
    if (role != Qt::EditRole || !index.isValid() || m_editor.Busy)
        return false;
    QString text;
    if (!m_editor.ValidateCell(value.toString(), &text)) {
        // The byte keeps its value and the false result tells the view that nothing was stored.
        m_editor.ShowInvalidCell();
        return false;
    }
    m_editor.CellValue(index.row(), index.column(), text);
    RowChanged(index.row());
    return true;
}

// Announces all eight columns of the row, after CellValue has changed a byte in it.
void THexGridModel::RowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, 7));
}

void THexGridModel::CellChanged(const QModelIndex& index)
{
    // A single cell, so that an editor open on it shows the new text.
    emit dataChanged(index, index);
}

// ---- dialog

THexEditor::THexEditor(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Speicher RAM/ROM"));
    // The question mark button sends EnterWhatsThisMode, which event() turns into a call for the
    // help topic.
    setWindowFlag(Qt::WindowContextHelpButtonHint, !IsRuntimeMode());
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    // The model makes the dialog its parent, so it is freed with it.
    m_model = new THexGridModel(*this);
    const auto mayLeave = [this] { return MayLeaveCell(); };
    HexGrid = new HexGridView(mayLeave, this);
    HexGrid->setModel(m_model);
    // The view's own selection model is replaced; the view does not free it.
    QItemSelectionModel* ownSelection = HexGrid->selectionModel();
    HexGrid->setSelectionModel(new HexSelection(m_model, mayLeave, HexGrid));
    delete ownSelection;
    // A view does not own its delegate; the grid passed as parent frees it.
    HexGrid->setItemDelegate(new HexCellDelegate(this, mayLeave, [this] { reject(); }, HexGrid));
    LeaveGridWithTab(*HexGrid);
    // These triggers include a change of the current cell, so an editor opens as soon as a cell is
    // reached.
    HexGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    HexGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Per-item scrolling makes the scroll bar count rows, which FirstVisibleRow relies on.
    HexGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    HexGrid->horizontalHeader()->setMinimumSectionSize(kCellWidth);
    HexGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    HexGrid->verticalHeader()->setMinimumSectionSize(kRowHeight);
    HexGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    HexGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(HexGrid, &QTableView::doubleClicked, this, [this] { HexGridDblClick(); });

    GroupBox1 = new QGroupBox(QStringLiteral("Darstellung"), this);
    RB_Hex = new QRadioButton(QStringLiteral("&Hex"), GroupBox1);
    RB_Bin = new QRadioButton(QStringLiteral("&Binär"), GroupBox1);
    RB_Dez = new QRadioButton(QStringLiteral("&Dezimal"), GroupBox1);
    RB_Hex->setChecked(true);
    auto* modeLayout = new QVBoxLayout(GroupBox1);
    for (QRadioButton* rb : {RB_Hex, RB_Bin, RB_Dez}) {
        modeLayout->addWidget(rb);
        // clicked comes only from the user. The setChecked calls here and in InstallMemoryEditor
        // therefore do not start a mode change, and a switch runs the handler once, not for both
        // buttons involved.
        connect(rb, &QRadioButton::clicked, this, [this] { RB_HexClick(); });
    }

    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Button3 = new QPushButton(QStringLiteral("&Laden..."), this);
    Button4 = new QPushButton(QStringLiteral("&Speichern..."), this);
    Button5 = new QPushButton(QStringLiteral("&Füllen... "), this);
    connect(Button1, &QPushButton::clicked, this, &THexEditor::accept);
    connect(Button2, &QPushButton::clicked, this, &THexEditor::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });

    SE_Fill = new QSpinBox(this);
    SE_Fill->setRange(0, 255);
    Label2 = new QLabel(QStringLiteral("Füllbyte (dez):"), this);

    cb_Groesse = new QComboBox(this);
    // The order matters: entry i stands for 1 << (i + 8) bytes, from 256 at index 0 to 65536 at
    // index 8.
    cb_Groesse->addItems({QStringLiteral("256"), QStringLiteral("512"), QStringLiteral("1k"), QStringLiteral("2k"),
                          QStringLiteral("4k"), QStringLiteral("8k"), QStringLiteral("16k"), QStringLiteral("32k"),
                          QStringLiteral("64k")});
    cb_Groesse->setCurrentIndex(2);
    Label1 = new QLabel(QStringLiteral("Speichergrösse [Byte] :"), this);
    // Connected after the entries and the preset are in place, because the handler refills the
    // grid and needs L_Bin, which is created further down.
    connect(cb_Groesse, &QComboBox::currentIndexChanged, this, [this] { cb_GroesseChange(); });

    GroupBox2 = new QGroupBox(this);
    CB_AutoLoad = new QCheckBox(QStringLiteral("Datei bei Si&mulationsbeginn einlesen:"), GroupBox2);
    E_Datei = new QLineEdit(GroupBox2);
    E_DateiBrowse = new QPushButton(QStringLiteral("..."), GroupBox2);
    E_DateiBrowse->setFixedWidth(28);
    connect(E_DateiBrowse, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), E_Datei->text(), FileFilter());
        if (!name.isEmpty())
            E_Datei->setText(name);
    });
    auto* fileLayout = new QGridLayout(GroupBox2);
    fileLayout->addWidget(CB_AutoLoad, 0, 0, 1, 2);
    fileLayout->addWidget(E_Datei, 1, 0);
    fileLayout->addWidget(E_DateiBrowse, 1, 1);

    L_Bin = new QLabel(QStringLiteral("(Doppelklick invertiert die Bits)"), this);
    L_Bin->setVisible(false);
    cb_RuntimeEdit = new QCheckBox(this);

    auto* right = new QVBoxLayout;
    right->addWidget(GroupBox1);
    right->addWidget(Label1);
    right->addWidget(cb_Groesse);
    right->addWidget(Label2);
    right->addWidget(SE_Fill);
    right->addWidget(Button5);
    right->addWidget(Button3);
    right->addWidget(Button4);
    right->addStretch();
    right->addWidget(Button1);
    right->addWidget(Button2);
    auto* top = new QHBoxLayout;
    top->addWidget(HexGrid, 1);
    top->addLayout(right);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addWidget(L_Bin);
    main->addWidget(GroupBox2);
    main->addWidget(cb_RuntimeEdit);
    resize(398, 377);

    // Needs every captioned widget to exist already.
    TranslateCaptions();
    // Must agree with the presets above: size entry 2 means 1 << 10 = 1024 bytes, and the hex
    // button is checked. FillGrid reads these values, so they are set first.
    MemorySize = 1024;
    DisplayMode = kHex;
    TopAddress = 0;
    FillGrid();
    TabToCheckedRadio(*this);
}

THexEditor::~THexEditor()
{
    // The grid goes first, with any editor still open, while the image they show is still there.
    delete HexGrid;
    // eventFilter tests this pointer before it uses the grid.
    HexGrid = nullptr;
}

void THexEditor::TranslateCaptions()
{
    // Set ahead of the early return, since the constructor gives this box no caption in any
    // language.
    cb_RuntimeEdit->setText(AnsiToQ(TranslateU("Zur Laufzeit einstellbar")));
    const int lang = LanguageIndex();
    // For other languages the German captions from the constructor stay.
    if (lang != kEnglish && lang != kFrench)
        return;
    const bool en = lang == kEnglish;
    auto pick = [en](const char* e, const char* f) { return QString::fromUtf8(en ? e : f); };
    setWindowTitle(pick("Memory RAM/ROM", "Mémoire RAM/ROM"));
    GroupBox1->setTitle(pick("Display", "Affichage"));
    GroupBox2->setTitle(pick("File", "Fichier"));
    RB_Hex->setText(QStringLiteral("Hex"));
    RB_Bin->setText(pick("Binary", "Binaire"));
    RB_Dez->setText(pick("Decimal", "Décimal"));
    Label2->setText(pick("Fill byte [Dec]", "Remplir octet"));
    Button5->setText(pick("&Fill...", "&Remplir..."));
    Button3->setText(pick("&Load...", "&Charger..."));
    Button4->setText(pick("&Save...", "&Sauver..."));
    Button2->setText(pick("&Cancel", "&Annuler"));
    L_Bin->setText(pick("Invert bits with double click!", "Inverser octets avec double click !"));
    CB_AutoLoad->setText(pick("Load file &on project start", "Charger fichier &au démarrage du projet"));
    Label1->setText(pick("Memory size [bytes] :", "Taille mémoire [octets] :"));
}

// Gives the byte a cell belongs to. In hex or decimal mode row 5, column 3 is 8 * 5 + 3 = 43; in
// bits mode all eight columns of row 43 mean byte 43. The result is not range-checked here, so
// callers do that.
int THexEditor::CellAddress(int row, int column) const
{
    return DisplayMode == kBits ? row : 8 * row + column;
}

QString THexEditor::CellText(int row, int column) const
{
    const int address = CellAddress(row, column);
    // Reading is bounded by the whole image, while CellValue bounds writing by the chosen
    // MemorySize.
    if (address < 0 || address >= kMemoryImageSize)
        return {};
    return ValueText(Image[std::size_t(address)], column);
}

// The column matters only in bits mode, where column 0 is the lowest bit: byte 5 shows 1, 0, 1 in
// columns 0 to 2 and 0 in the rest.
QString THexEditor::ValueText(int byte, int column) const
{
    switch (DisplayMode) {
    case kBits:
        return (byte >> column) & 1 ? QStringLiteral("1") : QStringLiteral("0");
    case kDecimal:
        return QString::number(byte);
    default:
        return Hex(byte, 2);
    }
}

// Rebuilds the view from DisplayMode, MemorySize, Image and TopAddress. Busy stays set throughout,
// so the model refuses writes and MayLeaveCell asks nothing while cells and editors are being
// reset.
void THexEditor::FillGrid()
{
    Busy = true;
    m_model->Refill();
    FitColumns();
    L_Bin->setVisible(DisplayMode == kBits);
    // Comes after the refill, as ScrollToRow checks against the new row count. TopAddress is a
    // byte address: 40 is row 40 in bits mode and row 5 otherwise.
    ScrollToRow(DisplayMode == kBits ? TopAddress : TopAddress / 8);
    Busy = false;
}

void THexEditor::FitColumns()
{
    // Every text the view can show: the byte values (the first column shows every text a column can) and the
    // column headers; the row headers of the largest memory are bounded by their widest digit repeated.
    QStringList cells;
    // All 256 values are measured because digits can differ in width; the widths therefore depend
    // on the mode and are worked out again at each refill.
    for (int byte = 0; byte < 256; ++byte)
        cells << ValueText(byte, 0);
    QStringList columnHeaders;
    for (int column = 0; column < 8; ++column)
        columnHeaders << m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QStringList rowHeaders;
    for (const QChar digit : QStringLiteral("0123456789ABCDEF")) {
        // Hex headers have four digits after the "$", decimal ones at most five (65528 for the
        // last row of 64k), so only real digits get the five-character form.
        rowHeaders << QStringLiteral("$") + QString(4, digit);
        if (digit.isDigit())
            rowHeaders << QString(5, digit);
    }
    QHeaderView* top = HexGrid->horizontalHeader();
    QHeaderView* left = HexGrid->verticalHeader();
    const QSize cell = CellRoom(*HexGrid, cells);
    // The constants are lower limits; a larger font or a wider header text raises the size.
    const int width = std::max({kCellWidth, cell.width(), HeaderRoom(*top, columnHeaders).width()});
    const int height = std::max(kRowHeight, cell.height());
    top->setDefaultSectionSize(width);
    for (int column = 0; column < 8; ++column)
        top->resizeSection(column, width);
    left->setDefaultSectionSize(height);
    const int first = std::max(kFirstColumnWidth, HeaderRoom(*left, rowHeaders).width());
    left->setFixedWidth(first);
    // The horizontal scroll bar is off, so all eight columns must fit. With the least sizes that
    // is 43 + 8 * 26 = 251 pixels, plus the vertical scroll bar, the frame on both sides and 2
    // more.
    HexGrid->setMinimumWidth(first + 8 * width + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                             2 * HexGrid->frameWidth() + 2);
}

// Checks text against the current DisplayMode and hands back the form CellValue expects. Empty
// text counts as zero in every mode. On failure the output is left untouched.
bool THexEditor::ValidateCell(const QString& text, QString* normalised) const
{
    QString t = text;
    switch (DisplayMode) {
    case kHex:
        if (t.size() > 2)
            return false;
        if (t.isEmpty())
            t = QStringLiteral("00");
        else if (t.size() == 1)
            t.prepend(QLatin1Char('0'));
        // Upper case comes before the character test, so small letters are accepted: "a" becomes
        // "0A". "1FF" has already failed on its length.
        t = t.toUpper();
        for (const QChar c : t)
            if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
                return false;
        break;
    case kBits:
        if (t.isEmpty())
            t = QStringLiteral("0");
        if (t != QStringLiteral("0") && t != QStringLiteral("1"))
            return false;
        break;
    default: {
        if (t.size() > 3)
            return false;
        if (t.isEmpty())
            t = QStringLiteral("0");
        for (const QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        // At most three characters, all digits, are left here, so the conversion cannot overflow.
        // "256" is refused, and "007" is normalised to "7" below.
        const int v = t.toInt();
        if (v > 255)
            return false;
        t = QString::number(v);
        break;
    }
    }
    // MayLeaveCell passes null because it wants only the verdict.
    if (normalised)
        *normalised = t;
    return true;
}

// Writes text that ValidateCell has already normalised into Image. It does not tell the view, so
// each caller announces the change through the model afterwards.
void THexEditor::CellValue(int row, int column, const QString& text)
{
    const int address = CellAddress(row, column);
    // A cell outside the chosen memory size is ignored without a message.
    if (address < 0 || address >= MemorySize)
        return;
    std::uint8_t& byte = Image[std::size_t(address)];
    switch (DisplayMode) {
    case kBits:
        // Only the column's own bit changes. With byte 5, "1" in column 1 gives 5 | 2 = 7, and "0"
        // in column 0 gives 5 & ~1 = 4.
        if (text == QStringLiteral("1"))
            byte = std::uint8_t(byte | (1 << column));
        else
            byte = std::uint8_t(byte & ~(1 << column));
        break;
    case kDecimal:
        byte = std::uint8_t(text.toInt());
        break;
    default:
        byte = std::uint8_t(text.toInt(nullptr, 16));
        break;
    }
}

int THexEditor::FirstVisibleRow() const
{
    // rowAt gives -1 when no row lies at the top edge; the scroll bar value then serves as the row
    // number.
    const int row = HexGrid->rowAt(0);
    return row >= 0 ? row : HexGrid->verticalScrollBar()->value();
}

void THexEditor::ScrollToRow(int row)
{
    // A row that no longer exists is skipped: address 1000 is row 125 in hex mode, but 256 bytes
    // have only 32 rows.
    if (row < 0 || row >= m_model->rowCount())
        return;
    HexGrid->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtTop);
}

void THexEditor::RB_HexClick()
{
    // Must come before DisplayMode changes, because the typed text is in the old notation and its
    // cell maps to an address by the old layout.
    CommitOpenEditor();
    const int first = FirstVisibleRow();
    // Also worked out under the old mode. Top row 43 in bits mode is kept as address 43 and
    // reappears in hex as row 43 / 8 = 5, which starts at address 40.
    TopAddress = DisplayMode == kBits ? first : first * 8;
    DisplayMode = RB_Bin->isChecked() ? kBits : RB_Dez->isChecked() ? kDecimal : kHex;
    FillGrid();
}

void THexEditor::cb_GroesseChange()
{
    // MemorySize still has its old value here, so a byte typed beyond a smaller new size is stored
    // too.
    CommitOpenEditor();
    // Only the visible range changes. Image is not cleared, so bytes hidden by a smaller size show
    // again when it is enlarged.
    MemorySize = 1 << (cb_Groesse->currentIndex() + 8);
    FillGrid();
}

// Inverts the bit under the current cell. It is reached from the view's own double click signal
// and, when the click lands in an open editor, from eventFilter.
void THexEditor::HexGridDblClick()
{
    if (DisplayMode != kBits)
        return;
    const QModelIndex index = HexGrid->currentIndex();
    if (!index.isValid())
        return;
    // The cell shows what its open editor holds.
    const auto* editor = qobject_cast<const QLineEdit*>(HexGrid->indexWidget(index));
    const QString text = editor ? editor->text() : CellText(index.row(), index.column());
    // Text other than "1", including an empty or invalid entry, turns into "1".
    CellValue(index.row(), index.column(), text == QStringLiteral("1") ? QStringLiteral("0") : QStringLiteral("1"));
    m_model->CellChanged(index);
}

bool THexEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A double click in a cell's editor is the grid's double click.
    if (event->type() == QEvent::MouseButtonDblClick && DisplayMode == kBits &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && HexGrid &&
        watched->parent() == HexGrid->viewport()) {
        HexGridDblClick();
        // Reported as handled, so the line edit does not also treat the double click as a text
        // selection.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void THexEditor::Button5Click()
{
    // The open entry is stored before the question, so it remains in the image even when the fill
    // is cancelled.
    CommitOpenEditor();
    const int answer = ShowMessage(
        Lang3Q("Soll der gesamte Inhalt gefüllt werden?\rDer alte Inhalt geht dabei verloren.",
               "Current contents will be overwritten!.", "Le contenu actuel sera écrasé !."),
        Lang3Q("Füllen", "Fill", "Fill"), MB_OKCANCEL | MB_ICONQUESTION);
    if (answer != IDOK)
        return;
    // Fills just the first MemorySize bytes; the rest of the image keeps its contents.
    std::fill_n(Image.begin(), MemorySize, std::uint8_t(SE_Fill->value()));
    TopAddress = 0;
    FillGrid();
}

// Reads into Image in place, at most the chosen memory size being passed on, then shows the grid
// from address 0 and reports the count it also returns. Cancelling the dialog still drops the
// loaded bytes, since Image is the dialog's own copy.
int THexEditor::LoadFile(const QString& name)
{
    const int n = LoadMemoryHexText(name, Image.data(), MemorySize);
    TopAddress = 0;
    FillGrid();
    const QString count = QString::number(n);
    // Only German has text before the number; the other languages begin with the count itself.
    ShowMessage(Lang3Q("Es wurden ", "", "") + count +
                    Lang3Q(" Bytes eingelesen.", " bytes imported.", " octets importés."),
                QStringLiteral("Marlivox"), MB_ICONINFORMATION);
    return n;
}

// Passes the first MemorySize bytes on for writing. A failure is shown to the user here, so
// callers need not report it again.
bool THexEditor::SaveFile(const QString& path)
{
    if (SaveMemoryHexText(path, Image.data(), MemorySize))
        return true;
    ShowMessage(Lang3Q("Die Datei konnte nicht geschrieben werden:\r", "The file could not be written:\r",
                       "Le fichier n'a pas pu être écrit :\r") +
                    path,
                QStringLiteral("Marlivox"), MB_ICONERROR);
    return false;
}

void THexEditor::Button3Click()
{
    // Closes the editor first, so that its old text cannot be written over the loaded bytes later.
    CommitOpenEditor();
    const QString name = QFileDialog::getOpenFileName(this, QString(), QString(), FileFilter());
    if (!name.isEmpty())
        LoadFile(name);
}

void THexEditor::Button4Click()
{
    // Stores a byte still being typed, so that the file contains it.
    CommitOpenEditor();
    const QString name = QFileDialog::getSaveFileName(this, QString(), QString(), FileFilter());
    if (!name.isEmpty())
        SaveFile(name);
}

// Looks only at the current cell; gives null when there is none or no line edit is open on it.
QLineEdit* THexEditor::OpenEditor() const
{
    const QModelIndex current = HexGrid->currentIndex();
    return current.isValid() ? qobject_cast<QLineEdit*>(HexGrid->indexWidget(current)) : nullptr;
}

void THexEditor::ShowInvalidCell() const
{
    const QString message =
        DisplayMode == kHex ? Lang3Q("Kein gültiger HEX-Wert", "Invalid HEX value", "Valeur HEX incorrecte")
        : DisplayMode == kBits
            ? Lang3Q("Kein gültiger Binärwert", "Invalid binary value", "Valeur binaire incorrecte")
            : Lang3Q("Kein gültiger Dezimalwert", "Invalid decimal value", "Valeur décimale incorrecte");
    ShowMessage(message, Lang3Q("Fehleingabe", "Invalid entry", "Saisie incorrecte"), MB_ICONWARNING);
}

// The shared check behind the delegate, the selection model and the view. It stores nothing: it
// only says whether the open text is valid, and is always true during a refill or without an
// editor.
bool THexEditor::MayLeaveCell()
{
    QLineEdit* editor = Busy ? nullptr : OpenEditor();
    if (!editor || ValidateCell(editor->text(), nullptr))
        return true;
    ShowInvalidCell();
    // The cell stays selected with the text typed, to be put right.
    editor->setFocus();
    return false;
}

void THexEditor::CommitOpenEditor()
{
    // The text of an open editor is stored when valid; an invalid one is told and its byte keeps the earlier
    // value. Either way the editor closes without a second check.
    if (QLineEdit* editor = OpenEditor()) {
        const QModelIndex current = HexGrid->currentIndex();
        QString text;
        if (ValidateCell(editor->text(), &text)) {
            CellValue(current.row(), current.column(), text);
            m_model->RowChanged(current.row());
        } else {
            ShowInvalidCell();
        }
        // Asks the view to close the editor without committing its text, since storing has been
        // dealt with above.
        emit HexGrid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    // Goes through HexSelection as well, whose check finds no open editor now and lets the change
    // pass.
    HexGrid->setCurrentIndex(QModelIndex());
}

// An invalid entry does not keep the dialog open: it is reported, its byte keeps the old value and
// the dialog still ends with OK.
void THexEditor::accept()
{
    CommitOpenEditor();
    done(kResultOk);
}

void THexEditor::reject()
{
    // Valid text is stored even here, but only in the dialog's Image, which the hook does not copy
    // back after a cancel.
    CommitOpenEditor();
    done(kResultCancel);
}

bool THexEditor::event(QEvent* event)
{
    if (event->type() == QEvent::EnterWhatsThisMode) {
        ShowHelpTopic(HelpContext);
        return true;
    }
    return QDialog::event(event);
}

void InstallMemoryEditor()
{
    // Each call builds a fresh dialog, blocks in exec until it closes and returns its result code
    // to the caller.
    SetMemoryEditorHook([](MemoryEditorData& data) {
        THexEditor dlg;
        {
            // Without the blocker the size change would refill the grid before mode and image are
            // set; MemorySize is therefore set by hand below.
            const QSignalBlocker block(dlg.cb_Groesse);
            dlg.cb_Groesse->setCurrentIndex(data.sizeIndex);
        }
        dlg.MemorySize = 1 << (data.sizeIndex + 8);
        dlg.CB_AutoLoad->setChecked(data.loadAtStart);
        dlg.E_Datei->setText(AnsiToQ(data.fileName));
        dlg.DisplayMode = data.displayMode;
        dlg.HelpContext = data.helpContext;
        dlg.setWindowTitle(AnsiToQ(data.caption));
        (data.displayMode == THexEditor::kBits     ? dlg.RB_Bin
         : data.displayMode == THexEditor::kDecimal ? dlg.RB_Dez
                                                    : dlg.RB_Hex)
            ->setChecked(true);
        dlg.Image = data.image;
        // One refill once size, mode and image are all in place.
        dlg.FillGrid();
        dlg.cb_RuntimeEdit->setChecked(data.adjustableAtRunTime);
        dlg.cb_RuntimeEdit->setVisible(!data.limited);
        // With limited set, the size cannot be changed and the run-time box is hidden; the box
        // still holds the caller's value, so OK hands it back unchanged.
        dlg.cb_Groesse->setEnabled(!data.limited);
        const int result = dlg.exec();
        // After any other result the caller's data stays as it was, display mode included.
        if (result == THexEditor::kResultOk) {
            data.adjustableAtRunTime = dlg.cb_RuntimeEdit->isChecked();
            data.sizeIndex = dlg.cb_Groesse->currentIndex();
            data.loadAtStart = dlg.CB_AutoLoad->isChecked();
            data.fileName = QToAnsi(dlg.E_Datei->text());
            data.image = dlg.Image;
            data.displayMode = dlg.DisplayMode;
        }
        return result;
    });
}

} // namespace mx
