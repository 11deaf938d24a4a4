// Text typed into a cell of a dialog's grid and not yet confirmed there: every dialog of the program with an
// editable grid, as the start-up installs it and opened from its component's page, left in every way a user
// leaves a dialog (Alt+O, Enter, a click on OK, Tab and a click on OK, Alt+A, Escape, the close box). A way
// that means OK keeps what was typed; a way that means Abbrechen keeps nothing. The project is saved and
// opened again after each.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "components/memory/memory.h"
#include "drivers/serial/com_interface.h"
#include "io/hardware_component.h"
#include "io/io_port.h"
#include "platform/text.h"
#include "shell/byteseq_dlg.h"
#include "shell/memory_dlg.h"
#include "shell/pin_port_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 10000;

enum class Leave { AltO, Enter, ClickOk, TabThenOk, AltA, Escape, CloseBox };

struct Way {
    Leave leave;
    const char* name;
    // The way keeps the cell's text: it means OK.
    bool ok;
};

const Way kWays[] = {
    {Leave::AltO, "Alt+O", true},           {Leave::Enter, "Enter", true},
    {Leave::ClickOk, "click on OK", true},  {Leave::TabThenOk, "Tab, click on OK", true},
    {Leave::AltA, "Alt+A", false},          {Leave::Escape, "Escape", false},
    {Leave::CloseBox, "close box", false},
};

QWidget* focused()
{
    return QApplication::focusWidget();
}

// The dialog left in the way given; false when it is still open after the limit.
bool leave(QDialog& dialog, const Way& way, QPushButton* ok)
{
    switch (way.leave) {
    case Leave::AltO: QTest::keyClick(focused(), Qt::Key_O, Qt::AltModifier); break;
    case Leave::AltA: QTest::keyClick(focused(), Qt::Key_A, Qt::AltModifier); break;
    case Leave::ClickOk: QTest::mouseClick(ok, Qt::LeftButton); break;
    case Leave::TabThenOk:
        QTest::keyClick(focused(), Qt::Key_Tab);
        QTest::mouseClick(ok, Qt::LeftButton);
        break;
    case Leave::Enter:
    case Leave::Escape: {
        // A grid's cell editor takes the first press; the next one reaches the dialog.
        const Qt::Key key = way.leave == Leave::Enter ? Qt::Key_Return : Qt::Key_Escape;
        for (int press = 0; press < 2 && dialog.isVisible(); ++press) {
            QTest::keyClick(focused(), key);
            QTest::qWait(0);
            (void)QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, press == 0 ? 200 : kLimitMs);
        }
        break;
    }
    case Leave::CloseBox: {
        // What the window system sends when the title bar's close button is pressed.
        QCloseEvent close;
        QCoreApplication::sendEvent(dialog.windowHandle(), &close);
        break;
    }
    }
    return QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, kLimitMs);
}

// A click on the grid's cell, F2 where no editor is open yet, the cell's text chosen and `text` typed key by
// key; nothing confirms it.
void typeIntoCell(QAbstractItemView& grid, const QModelIndex& cell, const QString& text)
{
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
    const auto inGrid = [&grid] { return (focused() && grid.isAncestorOf(focused())) || focused() == &grid; };
    ASSERT_TRUE(QTest::qWaitFor(inGrid, kLimitMs)) << "the click gave the grid no focus";
    if (!qobject_cast<QLineEdit*>(focused()))
        QTest::keyClick(focused(), Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QLineEdit*>(focused()) != nullptr; }, kLimitMs))
        << "no cell editor";
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused(), text);
    ASSERT_EQ(qobject_cast<QLineEdit*>(focused())->text(), text);
    ASSERT_NE(grid.model()->data(cell).toString(), text) << "the cell took the text before the dialog closed";
}

class GridCellEdits : public GermanEditorSession {
protected:
    // The dialogs the program's start-up installs for these pages.
    void beforeStart() override
    {
        InstallPinPortDialog(propertyDialog);
        previousMemoryEditor = SetMemoryEditorHook(nullptr);
        InstallMemoryEditor();
    }
    void TearDown() override
    {
        GermanEditorSession::TearDown();
        SetMemoryEditorHook(previousMemoryEditor);
    }

    // The component placed on the circuit sheet.
    template <class T> T* place(const char* className)
    {
        std::unique_ptr<TBauteil> stored = CreateStoredObject(className);
        auto* component = dynamic_cast<T*>(stored.get());
        if (!component)
            return nullptr;
        component->X = 1000;
        component->Y = 1000;
        form->MainSheet()->Add(std::move(stored));
        return component;
    }
    // The component's page (or its own dialog), opened with "Eigenschaften" with the component selected.
    void openProperties(TBauteil* component)
    {
        TPlatine* sheet = form->MainSheet();
        sheet->SelectAllObjects(false);
        sheet->SelectObject(component, true);
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
    }
    void saveAndReopen()
    {
        const QString file = program.dir.filePath(QStringLiteral("Grid.prj"));
        ASSERT_TRUE(form->SaveProject(file));
        ASSERT_TRUE(form->OpenProject(file));
    }

    // The grid dialog reached through `open`: `text` typed into the cell, then left in the way given.
    template <class D>
    void typeAndLeave(const Way& way, const QString& text, const std::function<QAbstractItemView&(D&)>& grid,
                      const std::function<QModelIndex(D&)>& cell, const std::function<QPushButton*(D&)>& ok,
                      const std::function<void()>& open)
    {
        bool left = false;
        WhenShown<D>([&](D& dlg) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
            typeIntoCell(grid(dlg), cell(dlg), text);
            left = leave(dlg, way, ok(dlg));
        });
        open();
        EXPECT_TRUE(left) << "the dialog did not close";
    }

    MemoryEditorHook previousMemoryEditor;
};

TEST_F(GridCellEdits, PinsDialogKeepsTheDescriptionTypedInItsGrid)
{
    auto* hw = place<TBTHardware>("TK8000");
    ASSERT_NE(hw, nullptr);
    QString stored = QStringLiteral("Digitalausgang 1");
    int n = 0;
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const QString typed = QStringLiteral("Pumpe %1").arg(++n);
        typeAndLeave<TPinPortDlg>(
            way, typed, [](TPinPortDlg& d) -> QAbstractItemView& { return *d.PinEdit->PinGrid; },
            [](TPinPortDlg& d) { return d.PinEdit->PinGrid->model()->index(0, 1); },
            [](TPinPortDlg& d) { return d.OKBtn; },
            [&] {
                // The device's page: its pin button, then OK.
                AtNextModalDialog([&](QWidget& dialog) {
                    auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
                    ASSERT_NE(page, nullptr);
                    QTest::mouseClick(page->PinBtn, Qt::LeftButton);
                    QTest::mouseClick(page->OKBtn, Qt::LeftButton);
                });
                openProperties(hw);
            });
        if (way.ok)
            stored = typed;
        saveAndReopen();
        hw = FindFirst<TBTHardware>(*form->MainSheet());
        ASSERT_NE(hw, nullptr);
        EXPECT_EQ(AnsiToQ(hw->Device->Ports[0]->Pins[0]->Name).toStdString(), stored.toStdString());
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

TEST_F(GridCellEdits, ByteSequencesKeepTheSequenceTypedInTheirGridOnOk)
{
    auto* hw = place<TBTHardware>("TComBytefolgeSenden");
    ASSERT_NE(hw, nullptr);
    const auto sequences = [](TBTHardware& h) -> std::vector<AnsiString>* {
        for (auto& port : h.Device->Ports)
            if (auto* p = dynamic_cast<TComBytefolgeOutPort*>(port.get()))
                return &p->Texts;
        return nullptr;
    };
    ASSERT_NE(sequences(*hw), nullptr);
    QString stored = AnsiToQ(sequences(*hw)->at(1));
    int n = 0;
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const QString typed = QStringLiteral("$0D %1").arg(++n);
        typeAndLeave<TByte_Dlg>(
            way, typed, [](TByte_Dlg& d) -> QAbstractItemView& { return *d.Grid; },
            [](TByte_Dlg& d) { return d.Grid->model()->index(1, 1); }, // sequence $00
            [](TByte_Dlg& d) { return d.OkButton; },
            [&] {
                // The device's page: the "..." of its row "Abfolgen", then OK.
                AtNextModalDialog([&](QWidget& dialog) {
                    auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
                    ASSERT_NE(page, nullptr);
                    TPropEditor* row = PageRow(*page, "Abfolgen");
                    if (row) {
                        page->PropScrollbox->ensureWidgetVisible(row);
                        QTest::mouseClick(row->ChangeBtn, Qt::LeftButton);
                    }
                    QTest::mouseClick(page->OKBtn, Qt::LeftButton);
                });
                openProperties(hw);
            });
        if (way.ok)
            stored = typed;
        saveAndReopen();
        hw = FindFirst<TBTHardware>(*form->MainSheet());
        ASSERT_NE(hw, nullptr);
        ASSERT_NE(sequences(*hw), nullptr);
        EXPECT_EQ(AnsiToQ(sequences(*hw)->at(1)).toStdString(), stored.toStdString());
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

TEST_F(GridCellEdits, MemoryEditorKeepsTheByteTypedInItsGridOnOk)
{
    auto* rom = place<TBTROM>("TBTROM");
    ASSERT_NE(rom, nullptr);
    int stored = rom->Image[0];
    int n = 0;
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const int typed = 0xA0 + ++n;
        typeAndLeave<THexEditor>(
            way, QString::number(typed, 16).toUpper(),
            [](THexEditor& d) -> QAbstractItemView& { return *d.HexGrid; },
            [](THexEditor& d) { return d.HexGrid->model()->index(0, 0); },
            [](THexEditor& d) { return d.Button1; }, [&] { openProperties(rom); });
        if (way.ok)
            stored = typed;
        saveAndReopen();
        rom = FindFirst<TBTROM>(*form->MainSheet());
        ASSERT_NE(rom, nullptr);
        EXPECT_EQ(int(rom->Image[0]), stored);
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

} // namespace
