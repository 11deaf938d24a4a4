// Esc that closes an open list or menu during a run does only that. In the editor started in German, with a
// panel of instruments and lists, every drop-down list and context menu the user can open during a run (the
// panel's and the main window's) is opened and closed again with Esc typed into it: the run goes on. Esc in
// the panel window itself still stops the run.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "app/editor_session.h"
#include "app/sheet_builder.h"
#include "core/run_state.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

// The panel elements with lists or context menus during a run.
const char* const kComponents[] = {"TBTGraf", "TBT_Scope", "TBT_Analyser", "TBTXY", "TBTAuswahlliste",
                                   "TBTTabelle", "TBTStiftplotter", "TBTStopUhr"};

struct Popup {
    std::string name;
    QWidget* window; // the window the user types into before the pop-up opens
    std::function<void()> open;
};

// The element a widget belongs to (by its class), else its window.
std::string OwnerName(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* el = dynamic_cast<TFP_Element*>(p))
            return el->ClassName();
    return w->window()->objectName().toStdString();
}

class PopupEscape : public GermanEditorSession {
protected:
    // Every list and menu reachable now: the drop-down lists on the panel and in the main window, the context
    // menus of the panel's elements and the main window's menus.
    std::vector<Popup> popups(TFrontplatte* panel)
    {
        std::vector<Popup> found;
        for (QWidget* window : {static_cast<QWidget*>(panel), static_cast<QWidget*>(form.get())})
            for (QComboBox* combo : window->findChildren<QComboBox*>()) {
                if (combo->window() != window)
                    continue; // the panel is a tool window of the main window
                // A hidden or disabled list (the analyser's while it does not record) cannot be opened.
                if (combo->isVisible() && combo->isEnabled() && combo->count() > 0)
                    found.push_back({OwnerName(combo) + " list " + std::to_string(found.size()), window,
                                     [combo] { combo->showPopup(); }});
            }
        for (TFP_Element* el : panel->RootDesign()->Elements())
            found.push_back({el->ClassName() + " context menu", panel, [el] {
                                 QContextMenuEvent menu(QContextMenuEvent::Mouse, el->rect().center(),
                                                        el->mapToGlobal(el->rect().center()));
                                 QCoreApplication::sendEvent(el, &menu);
                             }});
        for (QAction* action : form->menuBar()->actions())
            if (QMenu* menu = action->menu())
                found.push_back({"menu " + action->text().toStdString(), form.get(),
                                 [this, menu] { menu->popup(form->mapToGlobal(QPoint(20, 20))); }});
        return found;
    }
};

} // namespace

TEST_F(PopupEscape, EscClosingAListOrMenuLeavesTheRunOn)
{
    {
        SheetBuilder b(*form->MainSheet());
        int y = 0;
        for (const char* cls : kComponents) {
            TIOBauteil* c = b.Place(cls, 0, y);
            ASSERT_NE(c, nullptr) << cls;
            TFP_Element* el = BindFrontElement(*form->Frontplatte()->RootDesign(), *c);
            ASSERT_NE(el, nullptr) << cls;
            if (auto* list = dynamic_cast<TAuswahlliste*>(el))
                list->SetItems({"eins", "zwei", "drei"});
            y += 800;
        }
    }
    TFrontplatte* panel = shownPanel(QRect(40, 40, 900, 700));
    ASSERT_NE(panel, nullptr);
    run();

    std::vector<std::string> visited, noPopup, stopped;
    for (const Popup& p : popups(panel)) {
        SCOPED_TRACE(p.name);
        p.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(p.window, kLimitMs));
        p.open();
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000)) {
            noPopup.push_back(p.name); // an element without a context menu
            continue;
        }
        visited.push_back(p.name);
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, kLimitMs));
        QCoreApplication::processEvents();
        program.sim.Fire();
        if (!RunActive()) {
            stopped.push_back(p.name);
            run();
        }
    }
    EXPECT_EQ(::testing::PrintToString(stopped), "{}") << "Esc in these pop-ups stopped the run";
    // The lists the user meets first are among them.
    const std::string all = ::testing::PrintToString(visited);
    for (const char* expected : {"TFPGraf list", "TFP_Scope list", "TAuswahlliste list", "Form1 list",
                                 "TTabelle context menu", "menu &Datei"})
        EXPECT_NE(all.find(expected), std::string::npos) << expected << " not among " << all;

    // Esc typed into the panel itself stops the run.
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel, kLimitMs));
    QTest::keyClick(panel->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs));
}
