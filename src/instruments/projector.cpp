/*
 * Shows one picture out of a list of files on a panel element and lets a modal dialog rearrange
 * that list. SetPictureIndex resolves the chosen file, loads it into SlideImage, fits the
 * element's width and shows or hides the child view that paints the image. The size and the file
 * names are stored, the chosen number is not. The dialog works on its own copy of the names, which
 * EditElementProperties takes over on OK before it forces a reload. Changes to the copy end in
 * RefreshGrid, and m_refreshing keeps the grid's selection signal from loading previews meanwhile.
 */
#include "instruments/projector.h"

#include <algorithm>

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>

#include "core/colors.h"
#include "core/folders.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/chart_dialogs.h"
#include "instruments/file_chooser.h"
#include "panel/panel_globals.h"
#include "panel/text_room.h"
#include "panel/view_keys.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TProjektor)

namespace {

// Child widget that stretches the owner's SlideImage over its own area at paint time. It keeps no
// copy, so a new SlideImage needs an update() to become visible. The owner is also the Qt parent
// and deletes the view, so m_owner stays valid as long as the view paints.
class SlideView : public QWidget {
public:
    explicit SlideView(TProjektor* owner) : QWidget(owner), m_owner(owner)
    {
        // Mouse events pass through to the element below, which handles them as if the picture
        // were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_owner->SlideImage);
    }

private:
    TProjektor* m_owner;
};

// The orientation stored in the file is applied, so width and height are those of the upright
// picture and the aspect taken from them fits turned photos. A file that cannot be decoded gives a
// null image, which the callers test for.
QImage readPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

TProjektor::TProjektor()
{
    setMinimumSize(16, 16);
    BackgroundFromPanel = true;
    SetHintergrundFarbe(Panel().PanelColour);
    Hint = Lang3("Projektor", "Projector", "Projecteur");
    // The view has to exist before the element receives a resize event, because resizeEvent uses
    // Slide without a null test.
    Slide = new SlideView(this);
    Slide->hide();
    resize(128, 96);
}

void TProjektor::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    const int fw = FrameWidth();
    // The view leaves the frame free on all four sides: an element of 128 × 96 with a frame width
    // of 2 gives it 124 × 92 at (2, 2).
    Slide->setGeometry(rect().adjusted(fw, fw, -fw, -fw));
}

QString TProjektor::PictureFile(std::size_t i) const
{
    // at() throws std::out_of_range for an index past the list, so i must be below
    // Pictures.size().
    return ResolveDataFile(Pictures.at(i));
}

void TProjektor::SetPictureIndex(int n)
{
    // An unchanged number returns without touching the file. A caller that wants a reload has to
    // change m_pictureIndex first, as EditElementProperties does.
    if (n == m_pictureIndex)
        return;
    const int count = int(Pictures.size());
    // Numbers past the end mean the last picture. With 3 pictures and number 3 showing, a request
    // for 7 becomes 3 and returns at the second test instead of decoding the file again. With an
    // empty list a positive number becomes 0, the hidden state.
    if (n > count) {
        n = count;
        if (n == m_pictureIndex)
            return;
    }
    // The number is kept even if loading fails below, so repeating the same request does not try
    // the file again.
    m_pictureIndex = n;
    if (n <= 0) {
        Slide->hide();
        return;
    }
    const QString name = PictureFile(std::size_t(n - 1));
    QImage image = QFileInfo(name).isFile() ? readPicture(name) : QImage();
    if (image.isNull() || image.height() <= 0) {
        SlideImage = QImage();
        Slide->hide();
        return;
    }
    SlideImage = std::move(image);
    // The height stays and the width follows the aspect: a 640 × 480 picture on an element 96 high
    // gives 640 / 480 * 96 = 128. The conversion to Extended comes before the division, since an
    // integer division would give 1 * 96. A very narrow picture stops at the minimum width and is
    // stretched to it.
    const int w = int(RoundEven(Extended(SlideImage.width()) / SlideImage.height() * height()));
    resize(std::max(w, minimumWidth()), height());
    Slide->show();
    Slide->update();
}

void PaintPlaceOutline(QPainter& p, TFP_Element& element)
{
    const bool transparent = element.GetBisteTransparent();
    if (!element.userEdit && transparent)
        return;
    const int fw = element.FrameWidth();
    p.save();
    // Width 0 makes a cosmetic pen, which stays one pixel wide under any painter scale.
    p.setPen(QPen(WinColor(element.userEdit ? TColor(0) : Panel().PanelColour), 0, Qt::DotLine));
    if (transparent)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(WinColor(element.HintergrundFarbe()));
    // drawRect with a one-pixel pen covers one column and row more than the rectangle's size,
    // hence the extra -1. At a width of 128 and a frame of 2 the rectangle is 123 wide and covers
    // columns 2 to 125, just inside the frame.
    p.drawRect(QRect(fw, fw, element.width() - 2 * fw - 1, element.height() - 2 * fw - 1));
    p.restore();
}

void TProjektor::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    PaintPlaceOutline(p, *this);
}

void TProjektor::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    w.WriteInteger(std::int32_t(width()));
    w.WriteInteger(std::int32_t(height()));
    // The list length is stored as its last index: an empty list writes -1, three names write 2.
    // LoadElementData depends on this order of size, last index and names.
    w.WriteInteger(std::int32_t(Pictures.size()) - 1);
    for (const AnsiString& name : Pictures)
        w.WriteString(name);
}

void TProjektor::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int w = r.ReadInteger();
    const int h = r.ReadInteger();
    const int last = r.ReadInteger();
    // -1 is the valid mark of an empty list; anything lower cannot come from SaveElementData.
    if (last < -1)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    // The names are collected aside and moved in at the end, so an exception while reading leaves
    // Pictures as it was.
    std::vector<AnsiString> names;
    // The names stay as the user chose them; PictureFile looks each up when it is shown.
    for (int i = 0; i <= last; ++i)
        names.push_back(r.ReadString());
    Pictures = std::move(names);
    resize(std::max(w, 16), std::max(h, 16));
}

int TProjektor::EditElementProperties()
{
    TProjektor_Dlg dlg(this);
    dlg.Entries = Pictures;
    dlg.cb_Editierbar->setChecked(RunTimeAdjustable());
    dlg.cb_Editierbar->setVisible(userEdit);
    dlg.HintEdit->setText(AnsiToQ(Hint));
    dlg.setWindowTitle(AnsiToQ(Hint));
    const int result = RunDialog(dlg);
    if (result == kResultOk) {
        Hint = QToAnsi(dlg.HintEdit->text());
        SetRunTimeAdjustable(dlg.cb_Editierbar->isChecked());
        Pictures = dlg.Entries;
    }
    const int shown = m_pictureIndex;
    // The -1 gets SetPictureIndex past its equality test, so the file is read again even if the
    // number did not change. This happens after Cancel too. If 5 was shown and 3 entries are left,
    // the call ends at picture 3.
    m_pictureIndex = -1;
    SetPictureIndex(shown);
    update();
    return result;
}

// ---- TProjektor_Dlg

TProjektor_Dlg::TProjektor_Dlg(QWidget* parent) : QDialog(parent)
{
    // A compiled stand-alone program has no help to offer.
    setWindowFlag(Qt::WindowContextHelpButtonHint, !IsRuntimeMode());
    setWindowTitle(Lang3Q("Projektor", "Slide projector", "Projecteur images"));
    GroupBox3 = new QGroupBox(Lang3Q("Bildermagazin", "Slide tray", "Edition projecteur"), this);
    Grid = new QTableWidget(GroupBox3);
    Grid->setColumnCount(2);
    Grid->setHorizontalHeaderLabels({Lang3Q("Bild", "Slide", "Image"), Lang3Q("Datei", "File", "Fichier")});
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(RowHeight(*Grid, 16));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LeaveGridWithTab(*Grid);
    AddBtn = new QPushButton(Lang3Q("Bild hin&zufügen", "&Add slide", "&Ajouter image"), GroupBox3);
    DelBtn = new QPushButton(Lang3Q("Bild &löschen", "&Delete slide", "&Effacer image"), GroupBox3);
    UpBtn = new QPushButton(Lang3Q("Bild nach oben", "Slide &up", "&Monter image"), GroupBox3);
    DownBtn = new QPushButton(Lang3Q("Bild nach unten", "Slide &down", "&Descendre image"), GroupBox3);
    GroupBox1 = new QGroupBox(Lang3Q("Vorschau", "Preview", "Vue préliminaire"), this);
    Image1 = new QLabel(GroupBox1);
    Image1->setScaledContents(true);
    GB_Hint = new QGroupBox(Lang3Q("Hinweistext", "Hint", "Commentaire"), this);
    HintEdit = new QLineEdit(GB_Hint);
    cb_Editierbar = new QCheckBox(
        Lang3Q("Eigenschaften zur Laufzeit einstellbar", "&Editable at run-time", "&Modifiable en mode-RUN"),
        this);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), this);

    // The form's sizes hold at the form's font; the columns grow to their headings and to the empty tray's
    // text, the buttons to theirs, and everything right of them moves over. OK and Cancel grow to theirs, and
    // the preview above them with them.
    showEmptyTray();
    const int numberWidth = std::max(32, Grid->horizontalHeader()->sectionSizeHint(0));
    Grid->resizeColumnToContents(1);
    // The measurement needs the empty tray's text in the table, so showEmptyTray has to run before
    // it. RefreshGrid later uses the result as the column's lower limit.
    m_fileWidth = std::max(119, Grid->columnWidth(1));
    const int buttonWidth = GrownWidth(80, {AddBtn, DelBtn, UpBtn, DownBtn});
    const int okWidth = GrownWidth(75, {OKBtn, CancelBtn});
    const int gridGrow = numberWidth - 32 + m_fileWidth - 119;
    const int grow = gridGrow + buttonWidth - 80;
    const int previewGrow = 2 * (okWidth - 75);
    // Worked example: a number column of 40, a file column of 150, list buttons of 90 and OK at 80
    // give gridGrow 8 + 31 = 39, grow 49 and previewGrow 10. The dialog is then 504 wide, and both
    // the preview box and Cancel end at 496, which keeps the right margin of 8.
    setFixedSize(445 + grow + previewGrow, 296);
    GroupBox3->setGeometry(8, 4, 270 + grow, 200);
    Grid->setGeometry(8, 18, 170 + gridGrow, 174);
    Grid->setColumnWidth(0, numberWidth);
    Grid->setColumnWidth(1, m_fileWidth);
    int y = 18;
    for (QPushButton* b : {AddBtn, DelBtn, UpBtn, DownBtn}) {
        // QRect::right() is the last column inside the grid, so + 7 leaves a gap of 6 pixels. The
        // grid's geometry has to be set before this loop.
        b->setGeometry(Grid->geometry().right() + 7, y, buttonWidth, 25);
        y += 30;
    }
    GroupBox1->setGeometry(284 + grow, 4, 153 + previewGrow, 200);
    Image1->setGeometry(8, 18, 137 + previewGrow, 174);
    GB_Hint->setGeometry(8, 208, 270 + grow, 48);
    HintEdit->setGeometry(8, 18, 254 + grow, 22);
    cb_Editierbar->setGeometry(8, 262, 270 + grow, 22);
    OKBtn->setGeometry(284 + grow, 222, okWidth, 25);
    CancelBtn->setGeometry(287 + grow + okWidth, 222, okWidth, 25);

    connect(OKBtn, &QPushButton::clicked, this, [this] { done(kResultOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kResultCancel); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    connect(UpBtn, &QPushButton::clicked, this, [this] { UpBtnClick(); });
    connect(DownBtn, &QPushButton::clicked, this, [this] { DownBtnClick(); });
    // The signal also fires when code moves the current cell; the flag lets through the user's own
    // selections.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!m_refreshing)
            GridSelectCell(row);
    });
}

bool TProjektor_Dlg::event(QEvent* e)
{
    return HelpButtonEvent(e, kHelpContext) || QDialog::event(e);
}

void TProjektor_Dlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

int TProjektor_Dlg::CurrentRow() const
{
    return Grid->currentRow();
}

void TProjektor_Dlg::SetCurrentRow(int row)
{
    // setCurrentCell emits currentCellChanged at once, so the flag has to surround the call.
    // Callers therefore load the preview and update the buttons themselves where needed.
    m_refreshing = true;
    Grid->setCurrentCell(row, 0);
    m_refreshing = false;
}

void TProjektor_Dlg::RefreshGrid()
{
    // The selection survives the rebuild, limited to the rows that will exist. After deleting row
    // 2 of three entries it becomes clamp(2, 0, 1) = 1. The inner max keeps the upper bound at 0
    // for an empty list, because std::clamp requires low <= high.
    const int keep = std::clamp(CurrentRow(), 0, std::max(0, int(Entries.size()) - 1));
    m_refreshing = true;
    UpdateButtons();
    Image1->setVisible(!Entries.empty());
    Grid->setHorizontalHeaderLabels({Lang3Q("Bild", "Slide", "Image"), Lang3Q("Datei", "File", "Fichier")});
    Grid->horizontalHeader()->show();
    if (!Entries.empty()) {
        Grid->setRowCount(int(Entries.size()));
        for (int i = 0; i < int(Entries.size()); ++i) {
            Grid->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
            // The table shows just the file name in lower case; Entries keeps the full name.
            // setItem hands the item to the table, which deletes the one it replaces.
            Grid->setItem(i, 1,
                          new QTableWidgetItem(CodePageLower(QFileInfo(AnsiToQ(Entries[std::size_t(i)])).fileName())));
        }
    } else {
        showEmptyTray();
    }
    // A file name longer than the column widens it; the table then scrolls sideways.
    Grid->resizeColumnToContents(1);
    Grid->setColumnWidth(1, std::max(m_fileWidth, Grid->columnWidth(1)));
    // Set directly instead of through SetCurrentRow, which would clear m_refreshing before the
    // rebuild is over.
    Grid->setCurrentCell(keep, 0);
    m_refreshing = false;
    // The buttons depend on the current row, which has its final value only now.
    UpdateButtons();
}

void TProjektor_Dlg::showEmptyTray()
{
    Grid->setRowCount(1);
    Grid->setItem(0, 0, new QTableWidgetItem(QString()));
    Grid->setItem(
        0, 1,
        new QTableWidgetItem(Lang3Q("keine Bilder geladen", "No slides loaded", "Aucune image chargée")));
}

void TProjektor_Dlg::UpdateButtons()
{
    // Counted from 1 here. With 3 entries the first row gives 1, so Up is off and Down is on (1 <
    // 3); the last gives 3, so Down is off. In an empty tray the placeholder row gives 1 < 0, also
    // off.
    const int row = CurrentRow() + 1;
    DelBtn->setEnabled(!Entries.empty());
    UpBtn->setEnabled(!Entries.empty() && row > 1);
    DownBtn->setEnabled(row < int(Entries.size()));
}

void TProjektor_Dlg::Preview(int entry)
{
    if (entry < 0 || entry >= int(Entries.size())) {
        Image1->clear();
        return;
    }
    // The same lookup as TProjektor::PictureFile, so the preview shows the file the element would
    // load.
    const QImage image = readPicture(ResolveDataFile(Entries[std::size_t(entry)]));
    if (image.isNull())
        Image1->clear();
    else
        Image1->setPixmap(QPixmap::fromImage(image));
}

void TProjektor_Dlg::FormShow()
{
    SetCurrentRow(0);
    RefreshGrid();
    SetCurrentRow(0);
    UpdateButtons();
    if (!Entries.empty())
        Preview(0);
}

void TProjektor_Dlg::AddBtnClick()
{
    const QString name = ChooseFile(this,
                                    Lang3Q("Bilder", "Pictures", "Images") +
                                        QStringLiteral(" (*.bmp *.jpg *.jpeg *.png *.gif)|*.bmp;*.jpg;*.jpeg;*.png;*.gif"),
                                    QString(), false);
    if (name.isEmpty())
        return;
    Entries.push_back(QToAnsi(name));
    RefreshGrid();
    // The selection handler is suppressed here, which is why the buttons and the preview follow
    // explicitly.
    SetCurrentRow(int(Entries.size()) - 1);
    UpdateButtons();
    Preview(int(Entries.size()) - 1);
}

void TProjektor_Dlg::GridSelectCell(int row)
{
    if (Entries.empty())
        return;
    Preview(row);
    UpdateButtons();
}

void TProjektor_Dlg::DelBtnClick()
{
    // An empty tray still has its placeholder row and can report row 0, so the row test alone
    // would not protect the erase.
    const int row = CurrentRow();
    if (row < 0 || Entries.empty())
        return;
    Entries.erase(Entries.begin() + row);
    RefreshGrid();
    if (!Entries.empty())
        Preview(CurrentRow());
    else
        Image1->clear();
}

void TProjektor_Dlg::UpBtnClick()
{
    const int row = CurrentRow();
    if (row < 1 || row >= int(Entries.size()))
        return;
    std::swap(Entries[std::size_t(row - 1)], Entries[std::size_t(row)]);
    // The selection moves with the entry, and RefreshGrid keeps it from there. The preview needs
    // no reload, as the same picture stays selected.
    SetCurrentRow(row - 1);
    RefreshGrid();
}

void TProjektor_Dlg::DownBtnClick()
{
    const int row = CurrentRow();
    if (row < 0 || row + 1 >= int(Entries.size()))
        return;
    std::swap(Entries[std::size_t(row)], Entries[std::size_t(row + 1)]);
    SetCurrentRow(row + 1);
    RefreshGrid();
}

} // namespace mx
