/*
 * Offers three languages in a combo box whose row number is the language index, starting at the
 * current language. It stores nothing itself: the caller reads SelectedIndex after the dialog ends
 * with 1 for OK or 2 for Cancel.
 */
#include "shell/language_dlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/translation.h"

namespace mx {

TLanguageDlg::TLanguageDlg(QWidget* parent) : QDialog(parent)
{
    Sprachen = new QComboBox(this);
    Sprachen->addItems({QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Francaise")});
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Abbrechen"), this);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Sprachen);
    layout->addLayout(buttons);

    SetSelectedIndex(LanguageIndex());
}

int TLanguageDlg::SelectedIndex() const
{
    return Sprachen->currentIndex();
}

void TLanguageDlg::SetSelectedIndex(int index)
{
    // An index outside the list, such as -1 or 3, falls back to row 0, so a language is always
    // selected.
    Sprachen->setCurrentIndex(index >= 0 && index < Sprachen->count() ? index : 0);
}

} // namespace mx
