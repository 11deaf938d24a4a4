// The editor as the program starts it: designators after To back, paste, save and reopen; the shared property
// dialog opened again and again from the front panel's context menu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/editor_session.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "shell/property_dlg.h"

using namespace mx;
using namespace mx::test;

namespace {

class EditorIssues : public GermanEditorSession {
protected:
    void trigger(const char* action)
    {
        QAction* a = form->Action(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    // The designators of the AND gates in object order.
    std::vector<AnsiString> gates() const
    {
        std::vector<AnsiString> out;
        for (const auto& obj : form->MainSheet()->Objects())
            if (obj->ClassName() == "TBTAnd")
                out.push_back(static_cast<TIOBauteil*>(obj.get())->Designator());
        return out;
    }

    // Right click on the element in the front panel, "Eigenschaften..." clicked in its menu; the property
    // dialog that opens is closed with Escape or a click on OK. Its width and left edge while it was shown.
    QRect openElementPage(TFP_Element* element, bool escape)
    {
        TFrontplatte* panel = form->Frontplatte();
        TDesign* design = panel->RootDesign();
        // Through the panel's window, as the window system delivers a click: to the widget under the mouse,
        // with the context-menu event that a right press brings.
        QWidget* window = element->window();
        const QPoint at = element->mapTo(window, element->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
        TDesignMenu* menu = DesignContextMenu(*design);
        QElapsedTimer waited;
        waited.start();
        while (menu && !menu->isVisible() && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!menu || !menu->isVisible() || !design->IsSelected(element)) {
            ADD_FAILURE() << "the right click opened no menu over the selected element";
            return {};
        }
        QRect shown;
        // Stopped at the first sight of the dialog; gone when the click that shows it has returned.
        auto poll = std::make_unique<QTimer>();
        QObject::connect(poll.get(), &QTimer::timeout, [&, escape] {
            if (!propertyDialog.isVisible())
                return;
            poll->stop();
            shown = propertyDialog.geometry();
            if (escape)
                QTest::keyClick(&propertyDialog, Qt::Key_Escape);
            else
                QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
        });
        poll->start(10);
        QAction* item = menu->actions().at(0);
        EXPECT_EQ(item->text(), QStringLiteral("Eigenschaften..."));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        return shown;
    }
};

} // namespace

// AND1, AND2, AND3 placed, AND3 sent to the back, an AND pasted: the class is numbered in object order, and
// save and reopen give every gate the designator it showed.
TEST_F(EditorIssues, DesignatorsAfterToBackPasteSaveAndReopen)
{
    TIOBauteil* and3 = nullptr;
    for (const int y : {1000, 1600, 2200})
        ASSERT_NE(and3 = placeFromLibrary<TIOBauteil>("TBTAnd", QPoint(1000, y)), nullptr);
    ASSERT_EQ(gates(), (std::vector<AnsiString>{"AND1", "AND2", "AND3"}));
    ASSERT_EQ(and3->Designator(), "AND3");

    form->MainSheet()->SelectAll(false);
    click(QPoint((and3->Body.Left + and3->Body.Right) / 2, (and3->Body.Top + and3->Body.Bottom) / 2));
    ASSERT_EQ(form->MainSheet()->SingleSelected(), and3);
    trigger("Nachhintensetzen1");
    EXPECT_EQ(gates(), (std::vector<AnsiString>{"AND3", "AND1", "AND2"}));

    trigger("Kopieren1");
    trigger("Einfgen1");
    dropAt(QPoint(2200, 1000));
    const std::vector<AnsiString> numbered{"AND1", "AND2", "AND3", "AND4"};
    EXPECT_EQ(gates(), numbered);
    EXPECT_EQ(and3->Designator(), "AND1");

    const QString file = program.dir.filePath("Gates.prj");
    ASSERT_TRUE(form->SaveProject(file));
    ASSERT_TRUE(form->OpenProject(file));
    EXPECT_EQ(gates(), numbered);
    EXPECT_TRUE(messages.empty());
}

// The Y(t) recorder's page opened from the panel and closed again and again keeps its size; the lamp's page
// after it has the size it has on a fresh start.
TEST_F(EditorIssues, PropertyDialogKeepsItsSizeAcrossOpenings)
{
    auto* recorder = placeFromLibrary<TIOBauteil>("TBTGraf", QPoint(1000, 1000));
    auto* lamp = placeFromLibrary<TIOBauteil>("TBTLampe", QPoint(2000, 1000));
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(lamp, nullptr);
    TFP_Element* graf = ElementOf(*recorder);
    TFP_Element* light = ElementOf(*lamp);
    ASSERT_NE(graf, nullptr);
    ASSERT_NE(light, nullptr);
    TFrontplatte* panel = form->Frontplatte();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    graf->move(10, 10);
    light->move(10, graf->y() + graf->height() + 20);

    const QRect lampFresh = openElementPage(light, true);
    ASSERT_FALSE(lampFresh.isEmpty());
    const QRect first = openElementPage(graf, false);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_GT(first.width(), lampFresh.width());
    for (int i = 0; i < 5; ++i) {
        const QRect again = openElementPage(graf, i % 2 == 0);
        EXPECT_EQ(again.width(), first.width()) << "opening " << i + 2;
        EXPECT_EQ(again.x(), first.x()) << "opening " << i + 2;
    }
    EXPECT_EQ(openElementPage(light, false).width(), lampFresh.width());
    EXPECT_TRUE(messages.empty());
}
