// The object list ("Konfiguration") of the real program during a run: it offers only the components and panel
// elements marked adjustable at run time, with label and designator, sorted, and drops macros that hold
// nothing to offer. Outside a run it offers every component with a property page and every element.

#include <gtest/gtest.h>

#include <map>

#include <QAction>
#include <QDialog>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "core/folders.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "instruments/chart_test_support.h"
#include "panel/fp_element.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "shell/object_list.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

struct Part {
    const char* what;
    const char* className;
    const char* label;
    bool adjustable;        // the component's "Zur Laufzeit einstellbar"
    bool elementAdjustable; // its panel element's
    const char* duringRun;  // the node text during a run, nullptr: not offered
    const char* elementDuringRun;
};

// Node texts as the user reads them: "label (designator)", an element "label (designator) (panel->name)",
// a macro pin "Pin name (designator)".
const Part kParts[] = {
    {"AND gate, adjustable", "TBTAnd", "Freigabe", true, false, "Freigabe (AND1)", nullptr},
    {"AND gate, fixed", "TBTAnd", "Sperre", false, false, nullptr, nullptr},
    {"inverter (no page), adjustable", "TBTInverter", "Umkehr", true, false, nullptr, nullptr},
    {"switch, element adjustable", "TBTSchalter", "Pumpe", false, true, nullptr, "Pumpe (S1) (Frontplatte 1->S1)"},
    {"LED, both fixed", "TBTLed", "Meldung", false, false, nullptr, nullptr},
};

class ObjectListRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
        MainWindowOptions options;
        options.displayTimer = &display;
        options.simTimer = &sim;
        form = std::make_unique<TForm1>(options);
    }
    void TearDown() override
    {
        form.reset();
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    TIOBauteil* place(TPlatine& sheet, const char* className, const char* label)
    {
        auto* c = static_cast<TIOBauteil*>(sheet.Add(CreateStoredObject(className)));
        if (sheet.OnObjectLoaded)
            sheet.OnObjectLoaded(c, kCurrentFileVersion);
        if (label)
            c->SetLabel(label);
        return c;
    }

    // The tree of the object list as the program opens it: (depth, text) per node, in order.
    std::vector<std::pair<int, QString>> openList()
    {
        std::vector<std::pair<int, QString>> nodes;
        ScopedRunner runner([&](QDialog& d) {
            auto* list = dynamic_cast<TObjektliste*>(&d);
            if (!list)
                return 0;
            std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
                nodes.emplace_back(depth, item->text(0));
                for (int i = 0; i < item->childCount(); ++i)
                    walk(item->child(i), depth + 1);
            };
            for (int i = 0; i < list->VTree->topLevelItemCount(); ++i)
                walk(list->VTree->topLevelItem(i), 0);
            return 1;
        });
        form->Action("Anwendung1")->trigger();
        return nodes;
    }

    QTemporaryDir dir;
    ManualRunTimer display, sim;
    MessageCapture messages;
    ScopedLanguage german{kGerman};
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(ObjectListRun, DuringARunOnlyWhatIsAdjustableIsOffered)
{
    TPlatine& sheet = *form->MainSheet();
    for (const Part& p : kParts) {
        TIOBauteil* c = place(sheet, p.className, p.label);
        c->AdjustableAtRunTime = p.adjustable;
        if (auto* element = ElementOf(*c))
            element->SetRunTimeAdjustable(p.elementAdjustable);
        else
            EXPECT_FALSE(p.elementAdjustable) << p.what;
    }
    // A macro offering its adjustable pin, and one whose only component is fixed.
    auto* offering = static_cast<TMakro*>(place(sheet, "TMakro", nullptr));
    offering->Name = "Regler";
    auto* pin = static_cast<TBTPin*>(place(*offering->InnerSheet(), "TBTPin", "Sollwert"));
    pin->Name = "SOLL";
    pin->AdjustableAtRunTime = true;
    auto* empty = static_cast<TMakro*>(place(sheet, "TMakro", nullptr));
    empty->Name = "Leer";
    place(*empty->InnerSheet(), "TBTAnd", "Intern")->AdjustableAtRunTime = false;

    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    const std::vector<std::pair<int, QString>> during = openList();
    ASSERT_TRUE(RunActive());

    std::vector<std::pair<int, QString>> expected;
    for (const Part& p : kParts) {
        if (p.duringRun)
            expected.emplace_back(0, QString::fromUtf8(p.duringRun));
        if (p.elementDuringRun)
            expected.emplace_back(0, QString::fromUtf8(p.elementDuringRun));
    }
    expected.emplace_back(0, QStringLiteral("Regler (MCR1)"));
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.second.compare(b.second, Qt::CaseInsensitive) < 0; });
    // The macro's branch holds its pin.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        if (it->second == "Regler (MCR1)") {
            expected.insert(it + 1, {1, QStringLiteral("Pin SOLL (Pin1)")});
            break;
        }
    EXPECT_EQ(during, expected);

    form->StopRunFromKey();
    ASSERT_FALSE(RunActive());
    // Outside a run: every component with a page, every element, and both macros' branches.
    const std::vector<std::pair<int, QString>> after = openList();
    auto has = [&](int depth, const char* text) {
        return std::find(after.begin(), after.end(), std::pair<int, QString>(depth, QString::fromUtf8(text))) !=
               after.end();
    };
    EXPECT_TRUE(has(0, "Sperre (AND2)"));
    EXPECT_TRUE(has(0, "Meldung (LED1) (Frontplatte 1->LED1)"));
    EXPECT_TRUE(has(0, "Leer (MCR2)"));
    EXPECT_TRUE(has(1, "Intern (AND1)"));
    for (const auto& node : after)
        EXPECT_FALSE(node.second.startsWith("Umkehr")) << "a component without a page";
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
