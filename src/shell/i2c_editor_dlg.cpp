/*
 * Edits a sequence of I2C operations as a list with a button for each command. The program and the
 * selected line live in m_edit; a button applies its tag there, and FillList then redraws the
 * whole list from it. In the other direction, a selection made in the list is written to m_edit by
 * a signal. The installed hook loads the data before exec and copies it back only on OK.
 */
#include "shell/i2c_editor_dlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "components/system/bt_i2c_master.h"
#include "core/folders.h"
#include "core/translation.h"
#include "panel/view_keys.h"

namespace mx {

namespace {

// Pairs a caption with its command. The tag is both the argument for I2CProgramEdit::Apply and the
// index into m_buttons, so it must stay below kButtonCount.
struct ButtonDef {
    const char* text;
    int tag;
};

// Two columns, in the order the group shows them.
constexpr ButtonDef kButtons[] = {
    {"START", kI2CStart},
    {"STOP", kI2CStop},
    {"SEND WRITE ADRESS", kI2CSendWriteAddress},
    {"SEND READ ADRESS", kI2CSendReadAddress},
    {"SEND DATA BYTE", kI2CSendDataByte},
    {"WAIT ACKNOWLEDGE", kI2CWaitAcknowledge},
    {"RECEIVE DATA BYTE", kI2CReceiveDataByte},
    {"ACKNOWLEDGE", kI2CAcknowledge},
    {"NO ACKNOWLEDGE", kI2CNoAcknowledge},
    {"LOOP START", kI2CLoopStart},
    {"LOOP END", kI2CLoopEnd},
    {"DELETE", I2CProgramEdit::kDelete},
    {"UP", I2CProgramEdit::kUp},
    {"DOWN", I2CProgramEdit::kDown},
};

} // namespace

TI2C_Dlg::TI2C_Dlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("I2C MASTER"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, !IsRuntimeMode());

    auto* group = new QGroupBox(QStringLiteral("I2C COMMAND SEQUENCE"), this);
    lbProgramm = new QListWidget(group);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    lbProgramm->setFont(mono);
    lbProgramm->setSelectionMode(QAbstractItemView::SingleSelection);
    lbProgramm->setMinimumWidth(lbProgramm->fontMetrics().horizontalAdvance(QString(26, QLatin1Char('M'))));
    // The highlighted line, however it was chosen; focus entering the list highlights none, so the buttons
    // still append.
    connect(lbProgramm, &QListWidget::itemSelectionChanged, this,
            [this] { m_edit.selected = ChosenRow(*lbProgramm); });

    auto* grid = new QGridLayout;
    int i = 0;
    for (const ButtonDef& def : kButtons) {
        auto* b = new QPushButton(QString::fromLatin1(def.text), group);
        b->setProperty("tag", def.tag);
        // An auto-default button becomes the dialog's default when it has the focus. With this
        // off, Enter still means OK after a command was clicked.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonClick(b->property("tag").toInt()); });
        m_buttons[def.tag] = b;
        // Fills the grid row by row: the button with i = 3 lands in row 1, column 1.
        grid->addWidget(b, i / 2, i % 2);
        ++i;
    }
    LoopSpin = new QSpinBox(group);
    // The spin box clamps to this range, so a loop count outside it is changed on loading and
    // written back changed on OK.
    LoopSpin->setRange(TBT_I2C_Master::kMinLoops, TBT_I2C_Master::kMaxLoops);
    auto* loops = new QVBoxLayout;
    loops->addWidget(new QLabel(QStringLiteral("Loops:"), group));
    loops->addWidget(LoopSpin);
    // Rounds up to the first free row: 14 buttons fill rows 0 to 6 and give 15 / 2 = 7. An odd
    // count such as 13 also gives 7 and skips the half-filled row.
    grid->addLayout(loops, (i + 1) / 2, 0, 1, 2);

    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(lbProgramm, 1);
    groupLayout->addLayout(grid);

    cb_CLK = new QCheckBox(QStringLiteral("Internal CLK"), this);
    CancelButton = new QPushButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), this);
    OkButton = new QPushButton(QStringLiteral("&OK"), this);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, [this] { done(kResultOk); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(kResultCancel); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cb_CLK);
    bottom->addStretch();
    bottom->addWidget(CancelButton);
    bottom->addWidget(OkButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a dialog border: not resizable
}

// Takes a copy, so the caller's program stays untouched while it is edited.
void TI2C_Dlg::SetProgram(const std::vector<int>& program)
{
    m_edit.program = program;
    m_edit.selected = -1;
    FillList();
}

void TI2C_Dlg::FillList()
{
    // Clearing and refilling change the list's selection. Without the blocker the selection slot
    // would overwrite m_edit.selected before it is used below.
    const QSignalBlocker block(lbProgramm);
    lbProgramm->clear();
    for (int op : m_edit.program)
        lbProgramm->addItem(QString::fromLatin1(I2COpcodeText(op)));
    // An index past the end selects nothing: with three lines left, 3 becomes -1, while 2 is kept.
    if (m_edit.selected >= int(m_edit.program.size()))
        m_edit.selected = -1;
    lbProgramm->setCurrentRow(m_edit.selected);
}

void TI2C_Dlg::ButtonClick(int tag)
{
    m_edit.Apply(tag);
    FillList();
}

// Replaces the -1 left by SetProgram: a program with lines opens with its first line highlighted,
// an empty one with none. The program must therefore be set before the dialog is shown.
void TI2C_Dlg::showEvent(QShowEvent* event)
{
    m_edit.selected = m_edit.program.empty() ? -1 : 0;
    FillList();
    QDialog::showEvent(event);
}

// QDialog's own reject would end with 0, which is neither of the two results declared for this
// dialog.
void TI2C_Dlg::reject()
{
    done(kResultCancel);
}

bool TI2C_Dlg::event(QEvent* event)
{
    // The title bar's question mark leads to the same help topic as F1. The event ends here.
    if (event->type() == QEvent::EnterWhatsThisMode) {
        ShowHelpTopic(TBT_I2C_Master::kHelpContext);
        return true;
    }
    return QDialog::event(event);
}

void TI2C_Dlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && !IsRuntimeMode()) {
        ShowHelpTopic(TBT_I2C_Master::kHelpContext);
        return;
    }
    QDialog::keyPressEvent(event);
}

void InstallI2CEditor()
{
    SetI2CEditorHook([](I2CEditorData& data) {
        // A new editor for every call, centred on the screen.
        TI2C_Dlg dlg;
        dlg.SetProgram(data.program);
        dlg.cb_CLK->setChecked(data.internalClock);
        dlg.LoopSpin->setValue(data.loopCount);
        // The hook's data is untouched during editing. Cancel just drops the dialog with its copy,
        // and the caller gets the result in both cases.
        const int result = dlg.exec();
        if (result == TI2C_Dlg::kResultOk) {
            data.program = dlg.Program();
            data.internalClock = dlg.cb_CLK->isChecked();
            data.loopCount = dlg.LoopSpin->value();
        }
        return result;
    });
}

} // namespace mx
