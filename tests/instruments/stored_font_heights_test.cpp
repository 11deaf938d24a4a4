// Every element record that holds a font's Windows height writes a positive height back as it was read, while
// the font keeps its size; a changed size goes out as a negative (character) height.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QPlainTextEdit>

#include "core/property_page.h"
#include "core/translation.h"
#include "instruments/register_instruments.h"
#include "instruments/table.h"
#include "panel/decorations.h"
#include "panel/digit_displays.h"
#include "panel/element_records.h"
#include "panel/gradient_button.h"
#include "panel/keyboard_field.h"
#include "panel/leds.h"
#include "panel/num_display.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/switch_element.h"

using namespace mx;
using namespace mx::test;

namespace {

template <class W> void SetPixels(W* widget, int px)
{
    QFont f = widget->font();
    f.setPixelSize(px);
    widget->setFont(f);
}

// The element's page answered OK; `edit` does to its rows what the user does.
int AnswerPage(TFP_Element& e, const std::function<void(TPropPage&)>& edit)
{
    PropPageServices services = GetPropPageServices();
    const PropPageServices previous = services;
    services.showPage = [&edit](TPropPage& page) {
        if (edit)
            edit(page);
        return kPropOk;
    };
    SetPropPageServices(services);
    const int result = e.EditElementProperties();
    SetPropPageServices(previous);
    return result;
}

// Through the element's own page, as its user sets a size in points.
void SetPointsOnPage(TFP_Element& e, int points)
{
    AnswerPage(e, [points](TPropPage& page) {
        for (auto& row : page.RowList)
            if (auto* font = dynamic_cast<TFontNameProp*>(row.get()))
                font->FontSize = points;
    });
}

struct Element {
    const char* name;
    std::function<std::unique_ptr<TFP_Element>()> make;
    std::function<void(TFP_Element&, int px)> setSize;
    bool raw16; // a raw 2-byte field; otherwise a typed Integer
};

// An element whose page edits its font, with its Windows height.
struct Paged {
    const char* name;
    std::function<std::unique_ptr<TFP_Element>()> make;
    std::function<int(TFP_Element&)> height;
    std::function<void(TFP_Element&, int)> apply;

    template <class E> static Paged Of(const char* name)
    {
        return {name, [] { return std::make_unique<E>(); },
                [](TFP_Element& e) { return static_cast<E&>(e).FontHeight; },
                [](TFP_Element& e, int h) { static_cast<E&>(e).ApplyFontHeight(h); }};
    }
};

} // namespace

TEST(StoredFontHeights, APositiveHeightIsWrittenBackAsReadUntilTheSizeChanges)
{
    RegisterPanelClasses();
    RegisterInstrumentClasses();
    Panel() = PanelSettings{};
    ScopedLanguage german(kGerman);
    const Element elements[] = {
        {"TBeschriftung", [] { return std::make_unique<TBeschriftung>(); },
         [](TFP_Element& e, int px) { static_cast<TBeschriftung&>(e).ApplyFontHeight(-px); }, true},
        {"TNumDisplay", [] { return std::make_unique<TNumDisplay>(); },
         [](TFP_Element& e, int px) { static_cast<TNumDisplay&>(e).TextFont.setPixelSize(px); }, true},
        {"TSchalter", [] { return std::make_unique<TSchalter>(); },
         [](TFP_Element& e, int px) { SetPixels(static_cast<TSchalter&>(e).Knopf, px); }, true},
        {"TASCII_Display", [] { return std::make_unique<TASCII_Display>(); },
         [](TFP_Element& e, int px) { SetPixels(static_cast<TASCII_Display&>(e).Memo, px); }, false},
        {"TTastatur", [] { return std::make_unique<TTastatur>(); },
         [](TFP_Element& e, int px) { SetPixels(static_cast<TTastatur&>(e).Memo, px); }, false},
        {"TTabelle", [] { return std::make_unique<TTabelle>(); },
         [](TFP_Element& e, int px) { SetPointsOnPage(e, px * 3 / 4); }, false},
        {"TPLED", [] { return std::make_unique<TPLED>(); },
         [](TFP_Element& e, int px) { SetPointsOnPage(e, px * 3 / 4); }, false},
        {"TDuoLED", [] { return std::make_unique<TDuoLED>(); },
         [](TFP_Element& e, int px) { SetPointsOnPage(e, px * 3 / 4); }, false},
        {"TRGBLED", [] { return std::make_unique<TRGBLED>(); },
         [](TFP_Element& e, int px) { SetPointsOnPage(e, px * 3 / 4); }, false},
    };
    for (const Element& el : elements) {
        SCOPED_TRACE(el.name);
        // Where the height lies: the only byte that differs between 16 and 20 pixels (-16 F0, -20 EC).
        auto e = el.make();
        el.setSize(*e, 16);
        const QByteArray sixteen = SaveElementBytes(*e);
        el.setSize(*e, 20);
        const QByteArray twenty = SaveElementBytes(*e);
        ASSERT_EQ(sixteen.size(), twenty.size());
        int at = 0;
        while (at < sixteen.size() && sixteen[at] == twenty[at])
            ++at;
        ASSERT_LT(at, sixteen.size());
        ASSERT_EQ(std::uint8_t(sixteen[at]), 0xF0);
        EXPECT_EQ(sixteen.mid(at + 1), twenty.mid(at + 1));

        // A record holding +16, as another program wrote it.
        QByteArray positive = sixteen;
        positive[at] = char(0x10);
        if (el.raw16) {
            ASSERT_EQ(std::uint8_t(sixteen[at + 1]), 0xFF);
            positive[at + 1] = char(0x00);
        }
        auto read = el.make();
        LoadElementBytes(*read, positive);
        EXPECT_EQ(SaveElementBytes(*read), positive);
        el.setSize(*read, 20);
        EXPECT_EQ(SaveElementBytes(*read), twenty);
    }
}

// A text label's and an LED's page closed with OK and nothing changed keeps a stored +27; a new size goes out
// negative.
TEST(StoredFontHeights, ThePageKeepsTheHeightWhenNothingChanged)
{
    Panel() = PanelSettings{};
    ScopedLanguage german(kGerman);
    const Paged elements[] = {Paged::Of<TBeschriftung>("TBeschriftung"), Paged::Of<TPLED>("TPLED"),
                              Paged::Of<TDuoLED>("TDuoLED"), Paged::Of<TRGBLED>("TRGBLED")};
    for (const Paged& el : elements) {
        SCOPED_TRACE(el.name);
        auto written = el.make();
        el.apply(*written, 27);
        const QByteArray stored = SaveElementBytes(*written);
        auto read = el.make();
        LoadElementBytes(*read, stored);
        EXPECT_EQ(AnswerPage(*read, nullptr), kPropOk);
        EXPECT_EQ(el.height(*read), 27);
        EXPECT_EQ(SaveElementBytes(*read), stored);
        SetPointsOnPage(*read, 15);
        EXPECT_EQ(el.height(*read), -20);
    }
}
