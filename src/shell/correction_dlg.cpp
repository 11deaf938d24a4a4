/*
 * Edits a working list of input and output pairs in a grid with two edits beside it. The selected
 * row and the edits follow each other: choosing a row loads it into the edits, and typing an input
 * selects the row the list finds for it. Two flags keep these two directions from triggering each
 * other endlessly or overwriting what is being typed. Each button changes the list first and then
 * rebuilds the grid from it, so that a row number is also the index in the list. The caller's data
 * is replaced only on OK.
 */
#include "shell/correction_dlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/file_filter.h"
#include "core/folders.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "panel/text_room.h"
#include "panel/view_keys.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

// Starts from Qt's general form and rewrites only its exponent part. Qt writes 1e20 as "1e+20" and
// 1.5e-7 as "1.5e-07"; reading the exponent as a number drops the plus sign and the leading zero,
// which gives "1E20" and "1.5E-7" before the separator is replaced.
QString CorrectionValueText(Extended value)
{
    const double v = double(value);
    QString s = QString::number(v, 'g', 15);
    const int e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        const int exponent = s.mid(e + 1).toInt();
        // Plain digits reach down to 0.00001.
        if (exponent == -5) {
            // Nineteen decimals are the four zeros after the point plus 15 significant digits.
            // 0.0000125 becomes "0.0000125000000000000" and, without its trailing zeros,
            // "0.0000125". The loop stops before the point because a value with this exponent has
            // a digit other than zero.
            s = QString::number(v, 'f', 19);
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
        } else {
            s = s.left(e) + QLatin1Char('E') + QString::number(exponent);
        }
    }
    // Done last, so that it covers the plain and the exponent form alike.
    s.replace(QLatin1Char('.'), QChar::fromLatin1(DecimalSeparator()));
    return s;
}

TKorrekturtabelleDlg::TKorrekturtabelleDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Lang3Q("Korrekturtabelle", "Correction table", "Table de correction"));
    // At run time there is no help button in the title bar, and keyPressEvent() ignores F1 there
    // too.
    setWindowFlag(Qt::WindowContextHelpButtonHint, !IsRuntimeMode());
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    Grid = new QTableWidget(0, 2, this);
    Grid->setHorizontalHeaderLabels(
        {Lang3Q("Eingang", "Input", "Entrée"), Lang3Q("Ausgang", "Output", "Sortie")});
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(RowHeight(*Grid, 16));
    Grid->setColumnWidth(0, 79);
    Grid->setColumnWidth(1, 83);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LeaveGridWithTab(*Grid);
    // Reacts to rows chosen by mouse or keyboard. Changes made by SelectRow() and RefreshGrid()
    // are skipped, as those load the row themselves.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] {
        if (m_selecting)
            return;
        GridClick();
        m_pressLoaded = true;
    });
    // A click loads its row also when the row is the selected one already (chosen by the edits, or loaded
    // before the edits were changed); a click on another row has loaded it as it became current.
    Grid->viewport()->installEventFilter(this);
    // For a press, eventFilter() clears the flag first, then the current cell may change and set
    // it, and cellPressed comes last. The flag is thus still false here only if the press did not
    // change the current cell.
    connect(Grid, &QTableWidget::cellPressed, this, [this] {
        if (!m_pressLoaded)
            GridClick();
    });

    GroupBox1 = new QGroupBox(Lang3Q("Korrekturwert", "Correction value", "Valeur de correction"), this);
    Label1 = new QLabel(Lang3Q("Eingang", "Input", "Entrée"), GroupBox1);
    E_Edit = new QLineEdit(QStringLiteral("0"), GroupBox1);
    Label2 = new QLabel(Lang3Q("Ausgang", "Output", "Sortie"), GroupBox1);
    A_Edit = new QLineEdit(QStringLiteral("0"), GroupBox1);
    ChangeBtn = new QPushButton(Lang3Q("<<< Ä&ndern", "<<< Cha&nge", "<<< Cha&nger"), GroupBox1);
    AddBtn = new QPushButton(Lang3Q("<<< &Hinzufügen", "<<< &Add", "<<< &Ajouter"), GroupBox1);
    DeleteBtn = new QPushButton(Lang3Q("&Löschen", "&Delete", "&Effacer"), GroupBox1);
    DeleteAllBtn = new QPushButton(Lang3Q("All&es löschen", "C&lear", "En&lever"), GroupBox1);
    ImportBtn = new QPushButton(QStringLiteral("&Import..."), this);
    // Without auto-default none of these becomes the default button when it has the focus, so
    // Enter stays with OK.
    for (QPushButton* b : {ChangeBtn, AddBtn, DeleteBtn, DeleteAllBtn, ImportBtn}) {
        b->setFlat(true);
        b->setAutoDefault(false);
    }
    auto* group = new QVBoxLayout(GroupBox1);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, E_Edit, Label2, A_Edit, ChangeBtn, AddBtn,
                                                      DeleteBtn, DeleteAllBtn})
        group->addWidget(w);

    Label3 = new QLabel(
        Lang3Q("Ausgangswerte zwischen, unter und über den Eingangswerte werden linear interpoliert. Dazu "
               "sind mindestens zwei Wertepaare erforderlich.",
               "Output values between, below and above the input values are linear interpolated. Therefore "
               "at least two points are required.",
               "Les valeurs de sortie en dessous et au dessus des valeurs saisies seront linéairement "
               "interpolées. Aussi deux points sont au minimum requis."),
        this);
    Label3->setWordWrap(true);
    Label3->setStyleSheet(QStringLiteral("color: grey"));

    cb_RuntimeEdit = new QCheckBox(TranslateQ("Zur Laufzeit einstellbar"), this);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), this);
    CancelBtn->setAutoDefault(false);

    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(DeleteAllBtn, &QPushButton::clicked, this, [this] { DeleteAllBtnClick(); });
    connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportBtnClick(); });
    // A new input may select another row, while a new output only affects which buttons are
    // enabled.
    connect(E_Edit, &QLineEdit::textChanged, this, [this] { E_EditChange(); });
    connect(A_Edit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(kResultOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kResultCancel); });

    ChooseImportFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QtFileFilter(QStringLiteral("Text (*.txt)|*.txt|CSV (*.csv)|*.csv")));
    };

    auto* left = new QVBoxLayout;
    left->addWidget(Grid, 1);
    left->addWidget(Label3);
    auto* right = new QVBoxLayout;
    right->addWidget(GroupBox1);
    right->addStretch();
    right->addWidget(ImportBtn);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cb_RuntimeEdit);
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    resize(376, 368);
}

// The points are assigned after construction, so the grid is first filled here. The input edit
// starts with "0", so the first selection is the row found for 0.
void TKorrekturtabelleDlg::showEvent(QShowEvent* event)
{
    RefreshGrid();
    QDialog::showEvent(event);
}

// QDialog's own reject() would answer 0, which is neither of the two results of this dialog.
void TKorrekturtabelleDlg::reject()
{
    done(kResultCancel);
}

bool TKorrekturtabelleDlg::event(QEvent* event)
{
    if (event->type() == QEvent::EnterWhatsThisMode) {
        ShowHelpTopic(TBTKorrekturtabelle::kHelpContext);
        return true;
    }
    return QDialog::event(event);
}

bool TKorrekturtabelleDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the press before the grid handles it, so the flag is reset before a change
    // of the current cell can set it. The event is then passed on unchanged.
    if (event->type() == QEvent::MouseButtonPress && watched == Grid->viewport())
        m_pressLoaded = false;
    return QDialog::eventFilter(watched, event);
}

void TKorrekturtabelleDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && !IsRuntimeMode()) {
        ShowHelpTopic(TBTKorrekturtabelle::kHelpContext);
        return;
    }
    QDialog::keyPressEvent(event);
}

// The signal is silenced and the handler called directly, so it runs exactly once, even when the
// row is already the current one and no signal would come. A row of -1 leaves no row selected.
void TKorrekturtabelleDlg::SelectRow(int row)
{
    m_selecting = true;
    Grid->setCurrentCell(row, 0);
    m_selecting = false;
    GridClick();
}

// Has to follow each change of Points, because the buttons use the grid's row number as an index
// into the list. Afterwards the row found for the input edit is selected and its texts are loaded
// into both edits.
void TKorrekturtabelleDlg::RefreshGrid()
{
    // Changing the row count can move the current cell; the handler must not load edits from a
    // half-filled grid.
    m_selecting = true;
    Grid->setRowCount(Points.Count());
    for (int r = 0; r < Points.Count(); ++r) {
        Grid->setItem(r, 0, new QTableWidgetItem(CorrectionValueText(Points[r].Input)));
        Grid->setItem(r, 1, new QTableWidgetItem(CorrectionValueText(Points[r].Output)));
    }
    m_selecting = false;
    GridClickEnabled = true;
    SelectRow(Points.FindIndex(StrToValue(QToAnsi(E_Edit->text()))));
    // The next number typed replaces the input instead of being appended to it.
    E_Edit->selectAll();
    // Called explicitly because an edit that receives the text it already has sends no change
    // signal.
    UpdateButtons();
}

Extended TKorrekturtabelleDlg::rowValue(int column) const
{
    const QTableWidgetItem* item = Grid->item(Grid->currentRow(), column);
    return StrToValue(item ? QToAnsi(item->text()) : AnsiString());
}

// Compares the edits with the selected row. If that row holds 5 and 20, the edits 5 and 20 disable
// both Add and Change, 5 and 21 allow only Change, and 6 and 20 allow both. The comparison uses
// the cell texts, not Points, so digits lost in the 15-digit display do not count as a change.
void TKorrekturtabelleDlg::UpdateButtons()
{
    // Two pairs have to remain, the least that interpolation needs.
    const bool canDelete = Points.Count() > 2;
    DeleteBtn->setEnabled(canDelete);
    DeleteAllBtn->setEnabled(canDelete);
    const Extended input = StrToValue(QToAnsi(E_Edit->text()));
    const Extended output = StrToValue(QToAnsi(A_Edit->text()));
    AddBtn->setEnabled(input != rowValue(0));
    ChangeBtn->setEnabled(input != rowValue(0) || output != rowValue(1));
}

void TKorrekturtabelleDlg::AddBtnClick()
{
    Points.AddPoint(StrToValue(QToAnsi(E_Edit->text())), StrToValue(QToAnsi(A_Edit->text())));
    RefreshGrid();
}

void TKorrekturtabelleDlg::ChangeBtnClick()
{
    // The selected row is overwritten with both edits; RefreshGrid() then looks the row up again
    // by the new input.
    Points.SetPoint(Grid->currentRow(), StrToValue(QToAnsi(E_Edit->text())),
                    StrToValue(QToAnsi(A_Edit->text())));
    RefreshGrid();
}

void TKorrekturtabelleDlg::DeleteBtnClick()
{
    // The same limit as in UpdateButtons(), kept here too so that the list cannot fall below two
    // pairs. The input edit still holds the deleted value, and the refresh selects the row found
    // for it.
    if (Points.Count() > 2)
        Points.DeletePoint(Grid->currentRow());
    RefreshGrid();
}

void TKorrekturtabelleDlg::DeleteAllBtnClick()
{
    const QString text = Lang3Q("Liste mit Korrekturwerten komplett löschen?", "Clear list of correction values?",
                                "Effacer la liste des valeurs de correction ?");
    // Each answer other than Yes leaves the list as it is.
    if (ShowMessage(text, Lang3Q("Bestätigen", "Confirm", "Confirmation"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    Points.ResetPoints();
    RefreshGrid();
}

void TKorrekturtabelleDlg::ImportBtnClick()
{
    const QString path = ChooseImportFile ? ChooseImportFile() : QString();
    if (path.isEmpty())
        return;
    // Reads straight into the working list, so Cancel still discards an import.
    ImportCorrectionFile(path, Points);
    RefreshGrid();
}

// The flag is cleared so that the GridClick() inside SelectRow() does not replace the half-typed
// number with the row's values. That same call sets the flag again.
void TKorrekturtabelleDlg::E_EditChange()
{
    GridClickEnabled = false;
    SelectRow(Points.FindIndex(StrToValue(QToAnsi(E_Edit->text()))));
    UpdateButtons();
}

// Loads the selected row into the edits, unless the selection came from typing. Setting the input
// edit runs E_EditChange(), which clears the flag and calls this method again; the inner call
// loads nothing and only sets the flag, so the recursion ends there.
void TKorrekturtabelleDlg::GridClick()
{
    const int row = Grid->currentRow();
    if (GridClickEnabled && row >= 0 && Grid->item(row, 0) && Grid->item(row, 1)) {
        const QString output = Grid->item(row, 1)->text();
        E_Edit->setText(Grid->item(row, 0)->text());
        A_Edit->setText(output);
    }
    // Clearing the flag holds for a single call, so the next click on a row loads it again.
    GridClickEnabled = true;
}

void InstallCorrectionEditor()
{
    SetCorrectionEditorHook([](CorrectionEditorData& data) {
        TKorrekturtabelleDlg dlg;
        dlg.setWindowTitle(AnsiToQ(data.caption));
        // The dialog works on its own list, filled before exec() because showing it builds the
        // grid from that list.
        dlg.Points.AssignFrom(data.points);
        dlg.cb_RuntimeEdit->setChecked(data.adjustableAtRunTime);
        dlg.cb_RuntimeEdit->setVisible(data.runtimeBoxVisible);
        const int result = dlg.exec();
        if (result == TKorrekturtabelleDlg::kResultOk) {
            data.points.AssignFrom(dlg.Points);
            // A hidden box still carries the value set above, so the option comes back unchanged
            // when the caller did not want it shown.
            data.adjustableAtRunTime = dlg.cb_RuntimeEdit->isChecked();
        }
        return result;
    });
}

} // namespace mx
