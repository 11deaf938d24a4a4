// Texts on the panel of the program as it starts, in each of its languages: a scope's open time base list
// shows aqua entries on black, an LED display with auto-range shows the prefix ("mV", "kV") it chose, and a
// table's header shows a caption with a descender whole.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>

#include "app/manual_program.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "instruments/scope.h"
#include "instruments/table.h"
#include "panel/frontplatte.h"
#include "panel/num_display.h"
#include "panel/panel_binding.h"
#include "shell/main_window.h"
#include "support/message_capture.h"
#include "support/open_list.h"

using namespace mx;
using namespace mx::test;

namespace {

class ReadableInstruments : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir.isValid());
        SetLanguageIndex(GetParam());
        form = std::make_unique<TForm1>(program.options);
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
        panel->SetBounds(QRect(40, 40, 900, 700));
        panel->show();
    }
    void TearDown() override
    {
        form.reset();
        SetLanguageIndex(kGerman);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // The element a component placed on the sheet gets on the panel.
    TFP_Element* place(const char* className)
    {
        TPlatine* sheet = form->MainSheet();
        auto* c = static_cast<TIOBauteil*>(sheet->Add(CreateStoredObject(className)));
        sheet->OnObjectLoaded(c, kCurrentFileVersion);
        return ElementOf(*c);
    }

    ManualProgram program;
    MessageCapture messages;
    std::unique_ptr<TForm1> form;
    TFrontplatte* panel = nullptr;
};

TEST_P(ReadableInstruments, ListsPrefixesAndHeadersReadOnThePanel)
{
    // The scope's time base list, open: its first entry is aqua on black.
    auto* scope = dynamic_cast<TFP_Scope*>(place("TBT_Scope"));
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(scope->Window, nullptr);
    QComboBox* timeBase = scope->Window->CB_TimeBase;
    const OpenList list = GrabOpenList(*timeBase, 1);
    ASSERT_FALSE(list.image.isNull());
    const QRect first = list.entries.at(0);
    ASSERT_FALSE(first.isEmpty());
    int black = 0, aqua = 0;
    for (int y = first.top(); y <= first.bottom(); ++y)
        for (int x = first.left(); x <= first.right(); ++x) {
            const QRgb c = list.image.pixel(x, y);
            black += qRed(c) + qGreen(c) + qBlue(c) == 0;
            aqua += qRed(c) < 90 && qGreen(c) > 170 && qBlue(c) > 170;
        }
    EXPECT_GT(black, first.width() * first.height() / 2);
    EXPECT_GT(aqua, 0);

    // An LED display with auto-range: 4.7 mV and 12.5 kV read with their prefixes.
    auto* led = dynamic_cast<TLEDDisplay*>(place("TBTLEDDisplay"));
    ASSERT_NE(led, nullptr);
    led->AutoRange = true;
    led->SetNDEinheit("V");
    const struct {
        double value;
        char prefix;
    } readings[] = {{0.0047, 'm'}, {12500, 'k'}};
    for (const auto& r : readings) {
        led->SetNDValue(r.value);
        const auto cells = led->LedCells();
        ASSERT_GE(cells.size(), 2u);
        EXPECT_EQ(cells[cells.size() - 2].c, r.prefix);
        EXPECT_EQ(cells[cells.size() - 1].c, 'V');
        EXPECT_NE(LedSegments(r.prefix), 0);
    }

    // A table's header caption "Temp" has room for its descender.
    auto* table = dynamic_cast<TTabelle*>(place("TBTTabelle"));
    ASSERT_NE(table, nullptr);
    table->Grid->SetCell(0, 0, "Temp");
    QHeaderView* header = table->Grid->horizontalHeader();
    EXPECT_EQ(header->height(), QFontMetrics(header->font()).height() + 4);
    EXPECT_GE(header->height(), QFontMetrics(header->font()).boundingRect(QStringLiteral("Temp")).height() + 2);
}

INSTANTIATE_TEST_SUITE_P(Languages, ReadableInstruments, ::testing::Values(kGerman, kEnglish, kFrench),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kGerman ? "German" : info.param == kEnglish ? "English" : "French";
                         });

} // namespace
