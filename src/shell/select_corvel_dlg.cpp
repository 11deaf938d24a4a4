/*
 * A modal list from which the user picks one line, reached through the hook that
 * InstallCorvelSelectDialog sets. Select refills the list, runs the dialog and hands back a result
 * code and a row index. One instance serves call after call, so title, lines, selection and OK
 * button are set anew each time. The hook works only as long as the owner keeps the returned
 * pointer.
 */
#include "shell/select_corvel_dlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/translation.h"
#include "net/corvel/corvel.h"
#include "panel/screen_place.h"
#include "platform/text.h"

namespace mx {

TSelectCorvelDlg::TSelectCorvelDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Corvel"));
    setFont(QFont(QStringLiteral("Tahoma")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SelectList = new QListWidget(this);
    layout->addWidget(SelectList, 1);
    auto* panel = new QWidget(this);
    auto* buttons = new QHBoxLayout(panel);
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("&OK"), panel);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), panel);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addWidget(panel);
    resize(367, 185);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(SelectList, &QListWidget::itemSelectionChanged, this, [this] { SelectListClick(); });
}

TSelectCorvelDlg::~TSelectCorvelDlg()
{
    // The installed hook holds a raw pointer to this dialog, so it is cleared before the object
    // goes. An instance made any other way leaves the hook alone.
    if (m_installed)
        SetCorvelSelectForm(nullptr);
}

void TSelectCorvelDlg::SetzeSprache()
{
    CancelBtn->setText(LanguageIndex() == kGerman ? QStringLiteral("&Abbrechen") : QStringLiteral("&Cancel"));
}

int TSelectCorvelDlg::selectedRow() const
{
    const QList<QListWidgetItem*> items = SelectList->selectedItems();
    return items.isEmpty() ? -1 : SelectList->row(items.front());
}

void TSelectCorvelDlg::SelectListClick()
{
    OKBtn->setEnabled(selectedRow() >= 0);
}

void TSelectCorvelDlg::showEvent(QShowEvent* event)
{
    // Repeated on each show, since the language may have changed while the dialog was hidden.
    SetzeSprache();
    CenterOnScreen(*this);
    QDialog::showEvent(event);
}

int TSelectCorvelDlg::Select(const AnsiString& caption, const std::vector<AnsiString>& lines, int& selected)
{
    setWindowTitle(AnsiToQ(caption));
    SelectList->clear();
    for (const AnsiString& line : lines)
        SelectList->addItem(AnsiToQ(line));
    SelectList->setCurrentRow(-1);
    // Stays disabled until a selection change runs SelectListClick.
    OKBtn->setEnabled(false);
    const int result = exec() == QDialog::Accepted ? 1 : 2;
    // Written after Cancel too: picking the third line and cancelling gives result 2 with index 2,
    // so test the result first.
    selected = selectedRow();
    return result;
}

std::unique_ptr<TSelectCorvelDlg> InstallCorvelSelectDialog()
{
    auto dialog = std::make_unique<TSelectCorvelDlg>();
    TSelectCorvelDlg* dlg = dialog.get();
    SetCorvelSelectForm([dlg](const AnsiString& caption, const std::vector<AnsiString>& lines, int& selected) {
        return dlg->Select(caption, lines, selected);
    });
    dlg->m_installed = true;
    return dialog;
}

} // namespace mx
