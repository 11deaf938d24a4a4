// A value read from a project that lies outside what its page offers (another program or an older version
// wrote it): every page of the program that limited such a value when it closed, as the start-up shows it,
// opened with a click and left with Escape and with Alt+O without a change. The project saves the same bytes,
// and the value is there again after reopening.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QToolButton>

#include "app/editor_session.h"
#include "components/files/sampler.h"
#include "instruments/chart.h"
#include "instruments/pen_plotter.h"
#include "instruments/yt_recorder.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/frontplatte.h"
#include "panel/hex_input.h"
#include "panel/lamp3d.h"
#include "panel/panel_binding.h"
#include "panel/plastic_lamp.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 10000;
// The design menu's "Eigenschaften..." and its adders "Neue Fläche" and "Neue Skale".
constexpr int kPropertiesItem = 0;
constexpr int kNewArea = 8;
constexpr int kNewScale = 11;

// The page left with Escape, or with Alt+O ("&OK").
void Leave(QWidget& dialog, bool ok)
{
    if (!QTest::qWaitForWindowActive(&dialog))
        ADD_FAILURE() << "the page did not become active";
    QWidget* keys = &KeysOf(dialog);
    if (ok)
        QTest::keyClick(keys, Qt::Key_O, Qt::AltModifier);
    else
        QTest::keyClick(keys, Qt::Key_Escape);
}

class StoredValuesOutsideThePage : public GermanEditorSession {
protected:
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        showPanel();
    }
    void showPanel()
    {
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    }
    TDesign* root() const { return panel->RootDesign(); }

    template <class T> T* component() const { return FindFirst<T>(*form->MainSheet()); }
    template <class E> E* element() const
    {
        for (TFP_Element* el : root()->Elements())
            if (auto* e = dynamic_cast<E*>(el))
                return e;
        return nullptr;
    }
    // The component placed from the library on the sheet; its element (if any) moved to `at` on the panel.
    void place(const char* className, QPoint at)
    {
        auto* c = placeFromLibrary<TIOBauteil>(className, QPoint(1000, 1000));
        ASSERT_NE(c, nullptr) << className;
        if (TFP_Element* e = ElementOf(*c))
            e->move(at);
    }
    // A right click on the panel at `at`, then a click on the design menu's item.
    void chooseFromMenu(QPoint at, int item)
    {
        QWidget* window = root()->window();
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, root()->mapTo(window, at));
        TDesignMenu* menu = DesignContextMenu(*root());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kLimitMs)) << "no menu";
        QAction* action = menu->Item(item);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
    void openElementPage(TFP_Element* element)
    {
        ASSERT_NE(element, nullptr);
        chooseFromMenu(element->geometry().center(), kPropertiesItem);
    }
    void openComponentPage(TBauteil* c)
    {
        ASSERT_NE(c, nullptr);
        form->MainSheet()->SelectAllObjects(false);
        form->MainSheet()->SelectObject(c, true);
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
    }
    void reopen(const QString& file)
    {
        ASSERT_TRUE(form->OpenProject(file));
        ASSERT_NO_FATAL_FAILURE(showPanel());
    }

    TFrontplatte* panel = nullptr;
};

} // namespace

TEST_F(StoredValuesOutsideThePage, EscapeAndOkWithoutAChangeKeepTheValue)
{
    struct Row {
        const char* what;
        std::function<void()> make; // placed, the value outside the page's range given
        std::function<bool()> held; // after reopening: the value is there
        std::function<void()> open; // the page opened with a click
        // A value no setter takes is written into the saved record.
        std::pair<QByteArray, QByteArray> record = {};
    };
    const Row rows[] = {
        {"the sampler's \"Abtastrate\" 5000 ms (page 1..1000)",
         [&] {
             place("TBTSampler", {});
             component<TBTSampler>()->SampleInterval = 5000;
         },
         [&] { return component<TBTSampler>()->SampleInterval == 5000; },
         [&] { openComponentPage(component<TBTSampler>()); }},
        {"the hex selector's \"Vorgabe\" 20 (page 0..15)",
         [&] {
             place("TBTHexInput", QPoint(20, 20));
             element<THexInput>()->PresetValue = 20;
         },
         [&] { return element<THexInput>()->PresetValue == 20; },
         [&] { openElementPage(element<THexInput>()); }},
        {"the area's \"Stiftbreite\" 25 (page 0..20)",
         [&] {
             chooseFromMenu(QPoint(150, 150), kNewArea);
             ASSERT_NE(element<TFlaeche>(), nullptr);
             element<TFlaeche>()->PenWidth = 25;
         },
         [&] { return element<TFlaeche>()->PenWidth == 25; },
         [&] { openElementPage(element<TFlaeche>()); }},
        {"the scale's \"Teilungen\" 150, \"Start\" 0, \"Abstand\" 200 (page 1..100)",
         [&] {
             chooseFromMenu(QPoint(150, 150), kNewScale);
             ASSERT_NE(element<TSkale>(), nullptr);
         },
         [&] {
             const TSkale* s = element<TSkale>();
             return s->SKTeile() == 150 && s->SKGrossStart() == 0 && s->SKGrossSchritt() == 200;
         },
         [&] { openElementPage(element<TSkale>()); },
         // The setters limit the numbers: divisions 20, first long tick 1, every 5th long, orientation 2
         // (oben), 2 bytes each and 1, become 150, 0 and 200.
         {QByteArray::fromHex("1400 0100 0500 02"), QByteArray::fromHex("9600 0000 c800 02")}},
        {"the Y(t) recorder's plain x values (\"Anzeige\" offers relative and absolute time)",
         [&] {
             place("TBTGraf", QPoint(20, 20));
             element<TFPGraf>()->Chart->SetTimeMode(tmNone);
         },
         [&] { return element<TFPGraf>()->Chart->TimeMode() == tmNone; },
         [&] { openElementPage(element<TFPGraf>()); }},
        {"the plastic lamp's border 9 wide (page 0..6), turned by 45 degrees (page: quarter turns)",
         [&] {
             place("TBTLampe", QPoint(20, 20));
             element<TPLampe>()->Lampe->SetOuterBorderDepth(9);
             element<TPLampe>()->Lampe->SetAngle(450);
         },
         [&] {
             const TPLampe* l = element<TPLampe>();
             return l->Lampe->OuterBorderDepth() == 9 && l->Lampe->Angle() == 450;
         },
         [&] { openElementPage(element<TPLampe>()); }},
        {"the pen plotter's grid 5 and export format 3 (its lists have 3 and 2 lines)",
         [&] {
             place("TBTStiftplotter", QPoint(20, 20));
             element<TStiftplotter>()->GridType = 5;
             element<TStiftplotter>()->ExportFormat = 3;
         },
         [&] {
             const TStiftplotter* p = element<TStiftplotter>();
             return p->GridType == 5 && p->ExportFormat == 3;
         },
         [&] { openElementPage(element<TStiftplotter>()); }},
        {"the panel's web refresh 5000 s (page 0..3600)",
         [&] {
             place("TBTAnd", {});
             panel->WebRefreshSeconds = 5000;
         },
         [&] { return panel->WebRefreshSeconds == 5000; },
         [&] { QTest::mouseClick(panel->Button("DlgBtn"), Qt::LeftButton); }},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = program.dir.filePath(QStringLiteral("Values%1.prj").arg(++n));
        form->NewProject();
        ASSERT_NO_FATAL_FAILURE(showPanel());
        ASSERT_NO_FATAL_FAILURE(row.make());
        ASSERT_TRUE(form->SaveProject(path));
        if (!row.record.first.isEmpty()) {
            QByteArray bytes = FileBytes(path);
            ASSERT_EQ(bytes.count(row.record.first), 1);
            bytes.replace(row.record.first, row.record.second);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(ok ? "OK" : "Escape");
            ASSERT_NO_FATAL_FAILURE(reopen(path));
            ASSERT_TRUE(row.held()) << "the value was not read";
            // Saved at once, so that the panel window's place is the one it takes after this reopening.
            const QString before = program.dir.filePath(QStringLiteral("Before.prj"));
            ASSERT_TRUE(form->SaveProject(before));
            const QByteArray saved = FileBytes(before);
            bool shown = false;
            AtNextModalDialog([&](QWidget& dialog) {
                shown = true;
                Leave(dialog, ok);
                EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, kLimitMs));
            });
            row.open();
            EXPECT_TRUE(shown) << "no page";
            EXPECT_TRUE(row.held()) << "the value changed";
            const QString again = program.dir.filePath(QStringLiteral("Again.prj"));
            ASSERT_TRUE(form->SaveProject(again));
            {
                const QByteArray now = FileBytes(again);
                qsizetype at = 0;
                while (at < now.size() && at < saved.size() && now[at] == saved[at])
                    ++at;
                EXPECT_TRUE(now == saved) << "the saved project changed at byte " << at << ": "
                                          << now.mid(at, 24).toHex(' ').toStdString() << " instead of "
                                          << saved.mid(at, 24).toHex(' ').toStdString();
            }
            ASSERT_NO_FATAL_FAILURE(reopen(again));
            EXPECT_TRUE(row.held()) << "the value is not there after reopening";
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
