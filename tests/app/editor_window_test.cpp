// The main window as the user works in it: the edit buttons after a new project, the start and stop buttons
// of a run, the hint box over a component, the mouse tools over and beside the sheet, the macro browser after
// a macro was saved, and the pins dialog's port list worked with the keys.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/editor_session.h"
#include "core/macro.h"
#include "core/run_state.h"
#include "platform/text.h"
#include "shell/library_browser.h"
#include "shell/library_panel.h"
#include "shell/pin_port_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

class EditorWindow : public GermanEditorSession {
protected:
    EditorWindow()
    {
        program.options.fileDialog = [this](const FileDialogRequest&) { return chosenFile; };
        program.options.popupMenu = [this](QMenu&, const QPoint&) { ++popups; };
    }
    void beforeStart() override { InstallPinPortDialog(propertyDialog); }

    QWidget* toolButton(const char* action) const
    {
        auto* bar = form->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
        return bar ? bar->widgetForAction(form->Action(QLatin1String(action))) : nullptr;
    }
    QToolButton* columnButton(const char* name) const
    {
        return qobject_cast<QToolButton*>(form->Control(QLatin1String(name)));
    }
    void clickTool(const char* action)
    {
        QWidget* button = toolButton(action);
        ASSERT_NE(button, nullptr) << action;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The run ends once the stop request has been served (timers go on meanwhile).
    void waitStopped()
    {
        for (int i = 0; i < 1000 && RunActive(); ++i) {
            program.sim.Fire();
            QApplication::processEvents();
        }
        ASSERT_FALSE(RunActive());
    }

    QString chosenFile; // what the file dialog answers
    int popups = 0;     // context menus popped up
};

QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'));
}

} // namespace

// A component selected, then Datei → Neu answered "Nein", by the tool button and by Ctrl+N: the empty sheet
// leaves the buttons that need a selection or objects disabled.
TEST_F(EditorWindow, NewProjectDisablesTheSelectionButtons)
{
    struct Button {
        const char* action;
        const char* hint;
    };
    const Button buttons[] = {
        {"ToolButton6", "Ausschneiden"},           {"ToolButton7", "Kopieren"},
        {"ToolButton12", "Duplizieren"},           {"ToolButton9", "Löschen"},
        {"tb_ZoomObjects", "Zoom (alle Objekte)"}, {"tb_ZoomMarked", "Zoom (alle markierten Objekte)"},
    };
    struct Way {
        const char* name;
        std::function<void()> newProject;
    };
    const Way ways[] = {
        {"the Neu button", [this] { clickTool("ToolButton1"); }},
        {"Ctrl+N", [this] { key(Qt::Key_N, Qt::ControlModifier); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTAnd", QPoint(1000, 1000)), nullptr);
        for (const Button& b : buttons) {
            QWidget* button = toolButton(b.action);
            ASSERT_NE(button, nullptr) << b.hint;
            ASSERT_EQ(form->Action(QLatin1String(b.action))->toolTip(), QString::fromUtf8(b.hint));
            ASSERT_TRUE(button->isEnabled()) << b.hint << " with the gate selected";
        }
        messages.answer(IDNO);
        way.newProject();
        ASSERT_EQ(form->MainSheet()->ObjectCount(), 0);
        for (const Button& b : buttons)
            EXPECT_FALSE(toolButton(b.action)->isEnabled()) << b.hint << " after New";
    }
}

// Exactly one of the start and stop buttons is down: stop before a run, start during it, stop after it,
// whether the run is started with F9 and stopped with Esc or both are done with the buttons. During the run
// the sheet shows the magnifier over its empty part too; after it the standard mode's arrow again.
TEST_F(EditorWindow, StartOrStopShowsDown)
{
    QToolButton* start = columnButton("SB_Start");
    QToolButton* stop = columnButton("SB_Stop");
    ASSERT_TRUE(start && stop);
    struct Way {
        const char* name;
        std::function<void()> start, stop;
    };
    const Way ways[] = {
        {"F9 and Esc", [this] { key(Qt::Key_F9); }, [this] { key(Qt::Key_Escape); }},
        {"the buttons",
         [start] {
             // The click arms the button; the next move over it starts.
             QTest::mouseClick(start, Qt::LeftButton);
             QTest::mouseMove(start, start->rect().center() + QPoint(2, 2));
             QApplication::processEvents();
         },
         [stop] { QTest::mouseClick(stop, Qt::LeftButton); }},
    };
    QWidget* viewport = view().viewport();
    const QPoint empty(viewport->width() / 3, viewport->height() / 3);
    ASSERT_EQ(form->MainSheet()->ObjectAt(empty), nullptr);
    auto cursorOverTheSheet = [&] {
        QTest::mouseMove(viewport, empty);
        QTest::mouseMove(viewport, empty + QPoint(1, 1));
        return viewport->cursor().shape();
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_FALSE(RunActive());
        EXPECT_FALSE(start->isChecked()) << "before the run";
        EXPECT_TRUE(stop->isChecked()) << "before the run";
        way.start();
        ASSERT_TRUE(RunActive());
        program.sim.Fire();
        EXPECT_TRUE(start->isChecked()) << "during the run";
        EXPECT_FALSE(stop->isChecked()) << "during the run";
        EXPECT_EQ(cursorOverTheSheet(), Qt::BitmapCursor) << "no magnifier during the run";
        way.stop();
        waitStopped();
        EXPECT_FALSE(start->isChecked()) << "after the run";
        EXPECT_TRUE(stop->isChecked()) << "after the run";
        EXPECT_EQ(cursorOverTheSheet(), Qt::ArrowCursor) << "after the run";
    }

    // A start whose backup cannot be written is told and the run starts (the backup is a copy): start is the
    // one shown down, and stop after the run.
    QDir folder(program.dir.path());
    folder.remove(QStringLiteral("Backup.prj"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral("Backup.prj")));
    for (const Way& way : ways) {
        SCOPED_TRACE(std::string(way.name) + ", the backup refused");
        messages.clear();
        way.start();
        ASSERT_TRUE(RunActive());
        EXPECT_FALSE(messages.lastText().isEmpty()) << "the failed backup is not told";
        EXPECT_TRUE(start->isChecked()) << "during the run";
        EXPECT_FALSE(stop->isChecked()) << "during the run";
        way.stop();
        waitStopped();
        EXPECT_FALSE(start->isChecked()) << "after the run";
        EXPECT_TRUE(stop->isChecked()) << "after the run";
    }
}

// The hint over a gate shows its info text line by line ("AND 1", then "AND"); it goes as soon as the mouse
// has left the gate, also when the way out crosses the hint box itself or leaves the sheet.
TEST_F(EditorWindow, HintBoxShowsTheLinesAndGoesWithTheMouse)
{
    auto* gate = placeFromLibrary<TIOBauteil>("TBTAnd", QPoint(1000, 1000));
    ASSERT_NE(gate, nullptr);
    click(QPoint(200, 200)); // nothing selected
    QLabel* box = form->HintBox();
    ASSERT_NE(box, nullptr);
    QWidget* viewport = view().viewport();
    const QPoint over = dev(QPoint((gate->Body.Left + gate->Body.Right) / 2, gate->Body.Top + 10));

    struct Way {
        const char* name;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"up across the hint box onto the empty sheet",
         [&] {
             // The box stands above the mouse; its middle lies over the empty sheet above the gate.
             const QPoint inBox = viewport->mapFrom(form.get(), box->geometry().center());
             ASSERT_EQ(form->MainSheet()->ObjectAt(inBox), nullptr);
             QTest::mouseMove(viewport, inBox);
         }},
        {"onto the button column",
         [&] {
             QToolButton* standard = columnButton("StandardBtn");
             QTest::mouseMove(standard, standard->rect().center());
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        QTest::mouseMove(viewport, over + QPoint(1, 0));
        QTest::mouseMove(viewport, over);
        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(lines(box->text()), QStringList({"AND 1", "AND"}));
        EXPECT_GE(box->height(), 2 * box->fontMetrics().lineSpacing()) << "the lines stand on one line";
        way.leave();
        QApplication::processEvents();
        EXPECT_FALSE(box->isVisible()) << "the hint stays after the mouse left the gate";
    }
}

// The mouse tools over the sheet and beside it. After "Zoom (ganzer Arbeitsbereich)" the sheet is smaller
// than its view: a right click beside it zooms out by 1.4 (down to the least zoom, 0.5) in every mode and
// opens no context menu, while a right click on the sheet in standard mode opens the menu and keeps the zoom.
// Over the sheet the zoom mode shows the magnifier (the zoom button's picture), the standard mode the arrow.
TEST_F(EditorWindow, MouseToolsOverAndBesideTheSheet)
{
    // Without the library the sheet, shown whole, leaves room beside it.
    QTest::mouseClick(columnButton("CloseBibo"), Qt::LeftButton);
    QWidget* viewport = view().viewport();
    QApplication::processEvents();
    struct Case {
        const char* modeButton;
        bool beside;
        double zoomFactor;
        int menus;
    };
    const Case cases[] = {
        {"StandardBtn", true, 1 / 1.4, 0},
        {"ZoomBtn", true, 1 / 1.4, 0},
        {"StandardBtn", false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modeButton) + (c.beside ? ", beside the sheet" : ", on the sheet"));
        QTest::mouseClick(columnButton(c.modeButton), Qt::LeftButton);
        clickTool("tb_ZoomAll");
        TPlatine* sheet = form->MainSheet();
        const double zoom = sheet->Zoom;
        const int extent = sheet->DeviceExtent();
        ASSERT_LT(extent, viewport->width()) << "the sheet fills the view";
        ASSERT_GT(zoom, 0.5);
        const QPoint at(c.beside ? (extent + viewport->width()) / 2 : extent / 2, extent / 2);
        popups = 0;
        QTest::mouseMove(viewport, at);
        QTest::mouseClick(viewport, Qt::RightButton, {}, at);
        // The zoom stays within 0.5 .. 20.
        EXPECT_NEAR(sheet->Zoom, std::max(0.5, zoom * c.zoomFactor), 1e-9);
        EXPECT_EQ(popups, c.menus);
    }

    QToolButton* zoomButton = columnButton("ZoomBtn");
    struct Cursor {
        const char* modeButton;
        Qt::CursorShape shape;
    };
    for (const Cursor& c : {Cursor{"ZoomBtn", Qt::BitmapCursor}, Cursor{"StandardBtn", Qt::ArrowCursor}}) {
        SCOPED_TRACE(c.modeButton);
        QTest::mouseClick(columnButton(c.modeButton), Qt::LeftButton);
        const QPoint at(viewport->width() / 3, viewport->height() / 3);
        ASSERT_EQ(form->MainSheet()->ObjectAt(at), nullptr);
        QTest::mouseMove(viewport, at);
        const QCursor cursor = viewport->cursor();
        EXPECT_EQ(cursor.shape(), c.shape);
        if (c.shape == Qt::BitmapCursor) {
            const QPixmap shown = cursor.pixmap();
            ASSERT_FALSE(shown.isNull());
            const QImage magnifier =
                zoomButton->icon()
                    .pixmap(shown.deviceIndependentSize().toSize(), shown.devicePixelRatio())
                    .toImage();
            EXPECT_EQ(shown.toImage().convertToFormat(magnifier.format()), magnifier) << "not the magnifier";
        }
    }
}

// A macro saved while the macro browser is shown appears in it at once: saved into the folder the browser
// shows, and saved into another folder, which the browser and its path box then show.
TEST_F(EditorWindow, SavedMacroAppearsInTheMacroBrowser)
{
    ASSERT_TRUE(QDir(program.dir.path()).mkpath(QStringLiteral("Makros")));
    ASSERT_TRUE(QDir(program.dir.path()).mkpath(QStringLiteral("Andere")));
    TLibraryBrowser* browser = form->LibraryBrowser();
    browser->MacroBrowserAction()->trigger(); // "Makros" in the library menu
    browser->MacroPathEdit()->setText(
        QDir::toNativeSeparators(program.dir.filePath(QStringLiteral("Makros"))));
    ASSERT_EQ(browser->CategoryCaption(), QStringLiteral("Makros"));
    ASSERT_EQ(QDir(browser->MacroFolder()), QDir(program.dir.filePath(QStringLiteral("Makros"))));

    ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTPin", QPoint(600, 1000)), nullptr);
    ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTInverter", QPoint(1200, 1000)), nullptr);

    struct Case {
        const char* folder;
        const char* file;
        QStringList entries; // the browser's entries after the save
    };
    const Case cases[] = {
        {"Makros", "Inverter.mak", {"Inverter"}},
        {"Andere", "Negation.mak", {"Negation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString folder = program.dir.filePath(QLatin1String(c.folder));
        chosenFile = folder + QLatin1Char('/') + QLatin1String(c.file);
        form->Action(QStringLiteral("MakroSpeichern1"))->trigger();
        ASSERT_TRUE(QFileInfo::exists(chosenFile));
        EXPECT_EQ(browser->CategoryCaption(), QStringLiteral("Makros"));
        EXPECT_EQ(QDir(QDir::fromNativeSeparators(browser->MacroPathEdit()->text())), QDir(folder));
        QStringList names;
        const TLibrary& library = form->LibraryPanel()->Library();
        for (int i = 0; i < library.Count(); ++i)
            if (auto* macro = dynamic_cast<TMakro*>(library.Entry(i)))
                names << AnsiToQ(macro->Name);
        EXPECT_EQ(names, c.entries);
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

namespace {

struct PortStep {
    Qt::Key key;
    int row;
    int pins;
    QString firstName, firstDescription, lastDescription;
};

// Types a description for the first pin of the first port, then chooses the ports with the keys.
void checkPorts(TPinPortDlg& pins, const std::vector<PortStep>& steps)
{
    QListWidget* ports = pins.PinEdit->PortList;
    QTableWidget* grid = pins.PinEdit->PinGrid;
    ASSERT_EQ(ports->count(), 4);
    ASSERT_EQ(ports->currentRow(), 0);
    ASSERT_EQ(grid->rowCount(), 16);
    grid->item(0, 1)->setText(QStringLiteral("Pumpe"));
    ports->setFocus();
    for (const PortStep& p : steps) {
        SCOPED_TRACE(ports->item(p.row)->text().toStdString());
        QTest::keyClick(ports, p.key);
        EXPECT_EQ(ports->currentRow(), p.row);
        ASSERT_EQ(grid->rowCount(), p.pins);
        EXPECT_EQ(grid->item(0, 0)->text(), p.firstName);
        const QString first = p.row == 0 ? QStringLiteral("Pumpe") : p.firstDescription;
        EXPECT_EQ(grid->item(0, 1)->text(), first);
        EXPECT_EQ(grid->item(p.pins - 1, 1)->text(), p.lastDescription);
        EXPECT_EQ(pins.PinEdit->GroupBox->title(), first + " [" + p.firstName + "]");
    }
}

} // namespace

// The pins dialog of a K8000 card, opened from the page that placing the card opens: choosing a port in the
// port list with the arrow keys, End and Home shows that port's pins in the grid and its first pin in the
// group box, and a description typed for one port is still there when the keys come back to it.
TEST_F(EditorWindow, PinsDialogShowsThePortChosenWithTheKeys)
{
    // The card's ports: digital outputs, digital inputs, analogue inputs, analogue outputs.
    const std::vector<PortStep> steps = {
        {Qt::Key_Down, 1, 16, "IO1", "Digitaleingang 1", "Digitaleingang 16"},
        {Qt::Key_End, 3, 9, "DAC1", "DAC 1", "DA1"},
        {Qt::Key_Up, 2, 4, "AD1", "AD 1", "AD 4"},
        {Qt::Key_Home, 0, 16, "IO1", "Digitalausgang 1", "Digitalausgang 16"},
    };
    bool paged = false, pinsShown = false;
    AtNextModalDialog([&](QWidget& dialog) {
        auto* page = qobject_cast<TDefault_Dlg*>(&dialog);
        ASSERT_NE(page, nullptr);
        paged = true;
        WhenShown<TPinPortDlg>([&](TPinPortDlg& pins) {
            pinsShown = true;
            checkPorts(pins, steps);
            QTest::mouseClick(pins.OKBtn, Qt::LeftButton);
        });
        QTest::mouseClick(page->PinBtn, Qt::LeftButton);
        QTest::mouseClick(page->CancelBtn, Qt::LeftButton);
    });
    ASSERT_NE(placeFromLibrary<TIOBauteil>("TK8000", QPoint(1000, 1000)), nullptr);
    EXPECT_TRUE(paged) << "no page opened";
    EXPECT_TRUE(pinsShown) << "the pins dialog did not open";
}
