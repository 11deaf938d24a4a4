// A run alone never changes the project: every entry of the library (components, devices, macros) pressed in
// the library panel and dropped on the sheet twice, once with its page left with OK as it opened and once with
// every other row of its page changed (a serial device on COM 1, a pty whose peer never answers), and every
// decoration of the panel's menu; the project saved, run with F9 for a while and stopped with Esc: what the
// project would store is what it stored, and Datei → Neu asks nothing.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QComboBox>
#include <QTimer>

#include "app/serial_lines.h"
#include "core/project_file.h"
#include "core/stream.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/frontplatte.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

// The entries are walked in this many parts, each a test of its own, so that they run side by side.
constexpr int kParts = 6;
// Steps and display ticks of each run: every device has started, stepped and ticked.
constexpr int kSteps = 12;

// What the project stores of a component (its record and its element's) or of the panel, as the comparison
// before closing sees it.
QByteArray Compared(const std::function<void(TWriter&)>& write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const ScopedComparisonWrite comparison;
    TWriter writer(buffer, kFileBufferSize);
    write(writer);
    writer.FlushBuffer();
    return bytes;
}
QByteArray ComparedRecord(TPlatine& sheet, TBauteil& obj)
{
    return Compared([&](TWriter& writer) {
        obj.SaveToStream(writer);
        if (auto* c = dynamic_cast<TIOBauteil*>(&obj); c && c->FrontElement && sheet.OnWriteElement)
            sheet.OnWriteElement(c, writer);
    });
}

std::string DeviceClassOf(TBauteil* placed)
{
    auto* hw = dynamic_cast<TBTHardware*>(placed);
    return hw && hw->Device ? " " + hw->Device->ClassName() : std::string();
}

struct Entry {
    QAction* category;
    int index;
};

class RunLeavesProject : public SerialLines, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        SerialLines::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(WriteComPortPath(1, pty.path()));
        RejectOtherDialogs(closer);
    }

    // The entry pressed in the library panel and dropped; a page that opens at once is left with OK, a
    // serial device's on COM 1.
    TBauteil* placeEntry(const Entry& entry)
    {
        entry.category->trigger();
        TBauteil* placed = nullptr;
        closer.start(30);
        onPage([&] { placed = PlaceLibraryEntry(*form, entry.index); },
               [](TDefault_Dlg& page) {
                   if (QComboBox* com = list(page, "COM"); com && com->findText(QStringLiteral("COM 1")) >= 0)
                       choose(com, QStringLiteral("COM 1"));
               },
               true);
        closer.stop();
        return placed;
    }

    // The entries placed in the empty project, as placed or with every other row of their pages changed (or
    // both), with the panel's decorations when asked; saved, run and stopped: nothing the comparison sees has
    // changed, and Datei → Neu asks nothing.
    void runAndCompare(const std::vector<Entry>& entries, std::initializer_list<bool> rowsChanged,
                       bool decorations)
    {
        std::vector<std::pair<TBauteil*, std::string>> placed;
        for (const Entry& entry : entries) {
            entry.category->trigger();
            const std::string what =
                entry.category->text().toStdString() + " / " +
                AnsiToQ(DisplayNameOneLine(form->LibraryPanel()->Library().Entry(entry.index))).toStdString();
            for (const bool changed : rowsChanged)
                if (TBauteil* obj = placeEntry(entry)) {
                    if (changed)
                        ChangeOtherRowsOnPage(*form, obj, closer);
                    placed.emplace_back(obj, what + " (" + obj->ClassName() + DeviceClassOf(obj) +
                                                 (changed ? "), every other row changed" : ")"));
                }
        }
        TFrontplatte& panel = *form->Frontplatte();
        if (decorations)
            for (auto add : {&AddLabel, &AddShape, &AddFrame, &AddBitmap, &AddScale})
                ASSERT_NE(add(*panel.RootDesign()), nullptr);
        if (placed.empty() && !decorations)
            return; // a device whose driver the machine lacks (it said so)
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Lauf.prj")));
        TPlatine& sheet = *form->MainSheet();
        std::vector<QByteArray> before;
        for (const auto& [obj, what] : placed)
            before.push_back(ComparedRecord(sheet, *obj));
        const auto panelContent = [&panel] { return Compared([&](TWriter& w) { panel.WriteStoredContent(w); }); };
        const QByteArray panelBefore = panelContent();

        key(Qt::Key_F9);
        ASSERT_TRUE(RunActive());
        for (int i = 0; i < kSteps; ++i) {
            program.sim.Fire();
            program.display.Fire();
        }
        stopRun("the run");

        for (std::size_t i = 0; i < placed.size(); ++i)
            EXPECT_EQ(SavedDifference(ComparedRecord(sheet, *placed[i].first), before[i]), "the same bytes")
                << placed[i].second;
        EXPECT_EQ(SavedDifference(panelContent(), panelBefore), "the same bytes") << "the panel";
        messages.clear();
        key(Qt::Key_N, Qt::ControlModifier); // Datei → Neu
        EXPECT_TRUE(messages.empty()) << "asked: " << messages.lastText().toStdString();
        ASSERT_EQ(form->MainSheet()->ObjectCount(), 0);
    }

    Pty pty;
    QTimer closer;
};

} // namespace

TEST_P(RunLeavesProject, RunAndStoppedItAsksNothing)
{
    // A device waiting in its step steps the circuit meanwhile, and so does each other device's wait in that
    // step: each device runs in a project of its own, as placed and with its rows changed; the rest of the
    // part runs in one project.
    std::vector<Entry> components;
    std::vector<Entry> devices;
    int counted = 0;
    for (QAction* category : LibraryCategoryItems(*form)) {
        category->trigger();
        const TLibrary& library = form->LibraryPanel()->Library();
        for (int i = 0; i < library.Count(); ++i, ++counted)
            if (counted % kParts == GetParam())
                (dynamic_cast<const TBTHardware*>(library.Entry(i)) ? devices : components)
                    .push_back({category, i});
    }
    ASSERT_GE(counted, 400);
    ASSERT_NO_FATAL_FAILURE(newProject(false));
    ASSERT_NO_FATAL_FAILURE(runAndCompare(components, {false, true}, GetParam() == 0));
    for (const Entry& device : devices)
        for (const bool changed : {false, true})
            ASSERT_NO_FATAL_FAILURE(runAndCompare({device}, {changed}, false));
}

INSTANTIATE_TEST_SUITE_P(Parts, RunLeavesProject, ::testing::Range(0, kParts));
