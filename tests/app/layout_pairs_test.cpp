// Every device kind of the library whose page lays its pins out at once when a row changes (a message type,
// card type, port letter, function, mode, signal, sensor, count), over every pair of layouts the row offers
// and from every layout the page may open with: a layout chosen, every pin of every port described as in
// "Pins & Ports", another layout chosen and the first again, and every pin shows its description again,
// whichever port or port class held it meanwhile. The page is then cancelled. The program starts as for the
// user; the pages are the devices' own, driven at the level of their rows.

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "app/editor_session.h"
#include "app/library_walk.h"
#include "core/library_file.h"
#include "core/property_page.h"
#include "io/hardware_component.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

// A list row is walked over its first entries (every message type of MIDI among them).
constexpr int kMostChoices = 16;

// The pins' descriptions of every port, in order.
using Descriptions = std::vector<std::vector<AnsiString>>;

Descriptions DescriptionsOf(const TIOInterface& device)
{
    Descriptions all;
    for (const auto& port : device.Ports) {
        all.emplace_back();
        for (const auto& pin : port->Pins)
            all.back().push_back(pin->Name);
    }
    return all;
}

std::string Labels(const TIOInterface& device)
{
    std::string all;
    for (const auto& port : device.Ports) {
        all += std::string(port->ClassName()) + ":";
        for (const auto& pin : port->Pins)
            all += " " + pin->Label;
        all += "; ";
    }
    return all;
}

// A row of the page that acts at once: its caption and the values the walk chooses in it.
struct LayoutRow {
    AnsiString caption;
    std::vector<int> values;
    bool lays = false; // some value gives other pins
};

class LayoutPairs : public GermanEditorSession {
protected:
    void beforeStart() override { PrepareDevicePages(program.dir.path()); }

    // Every device class of the library, once, in the order of the library menu.
    std::vector<std::string> deviceKinds()
    {
        std::vector<std::string> kinds;
        std::set<std::string> seen;
        for (QAction* category : LibraryCategoryItems(*form)) {
            category->trigger();
            const TLibrary& library = form->LibraryPanel()->Library();
            for (int i = 0; i < library.Count(); ++i)
                if (auto* hw = dynamic_cast<const TBTHardware*>(library.Entry(i)); hw && hw->Device)
                    if (seen.insert(hw->Device->ClassName()).second)
                        kinds.emplace_back(hw->Device->ClassName());
        }
        return kinds;
    }

    // The device's page opened; `act` works in its rows and answers OK or Cancel.
    void onPage(TBTHardware& hw, std::function<int(TPropPage&)> act)
    {
        PropPageServices services = GetPropPageServices();
        const PropPageServices shown = services;
        services.showPage = std::move(act);
        SetPropPageServices(services);
        hw.EditProperties();
        SetPropPageServices(shown);
    }

    static TProp* rowOf(TPropPage& page, const AnsiString& caption)
    {
        for (auto& row : page.RowList)
            if (row->RowCaption == caption && row->OnChange && row->Shown && row->Enabled &&
                (row->Kind() == TPropKind::Combo || row->Kind() == TPropKind::Spin))
                return row.get();
        return nullptr;
    }

    // The value chosen in the row as the user chooses it; false when the page has no such row now.
    static bool choose(TPropPage& page, const AnsiString& caption, int value)
    {
        TProp* row = rowOf(page, caption);
        if (!row)
            return false;
        if (row->Kind() == TPropKind::Combo) {
            auto& list = static_cast<TComboProp&>(*row);
            if (value >= int(list.Items.size()))
                return false;
            list.ItemIndex = value;
        } else {
            static_cast<TSpinProp&>(*row).SetValue(value);
        }
        row->Edited();
        return true;
    }

    // The rows of the device's page that act at once, with the values to walk, and whether they lay the pins
    // out.
    std::vector<LayoutRow> actingRows(TBTHardware& hw)
    {
        std::vector<LayoutRow> rows;
        onPage(hw, [&](TPropPage& page) {
            for (auto& row : page.RowList) {
                if (!rowOf(page, row->RowCaption) || rowOf(page, row->RowCaption) != row.get())
                    continue;
                LayoutRow layout{row->RowCaption, {}};
                if (row->Kind() == TPropKind::Combo) {
                    const int n = std::min(int(static_cast<TComboProp&>(*row).Items.size()), kMostChoices);
                    for (int v = 0; v < n; ++v)
                        layout.values.push_back(v);
                } else {
                    const auto& spin = static_cast<TSpinProp&>(*row);
                    for (int v = spin.Minimum; v <= spin.Maximum && v < spin.Minimum + 3; ++v)
                        layout.values.push_back(v);
                    if (spin.Maximum >= spin.Minimum + 3)
                        layout.values.push_back(spin.Maximum);
                }
                if (layout.values.size() >= 2)
                    rows.push_back(std::move(layout));
            }
            return kPropCancel;
        });
        for (LayoutRow& row : rows)
            onPage(hw, [&](TPropPage& page) {
                const std::string before = Labels(*hw.Device);
                for (const int v : row.values)
                    if (choose(page, row.caption, v) && Labels(*hw.Device) != before)
                        row.lays = true;
                return kPropCancel;
            });
        return rows;
    }

    // Every row that lays the pins out, from each of its layouts.
    int walkLayouts(TBTHardware& hw, const std::string& kind, const AnsiString& except)
    {
        int walked = 0;
        for (const LayoutRow& row : actingRows(hw))
            if (row.lays && row.caption != except)
                for (const int opened : row.values)
                    walked += walkPairs(hw, kind, row, opened);
        return walked;
    }

    // From the layout `opened` (taken with OK first): each pair of other layouts walked in one page each.
    // The number of pairs whose first layout laid the pins out.
    int walkPairs(TBTHardware& hw, const std::string& kind, const LayoutRow& row, int opened)
    {
        bool stored = false;
        onPage(hw, [&](TPropPage& page) {
            stored = choose(page, row.caption, opened);
            return stored ? kPropOk : kPropCancel;
        });
        if (!stored)
            return 0;
        int walked = 0;
        for (const int chosen : row.values)
            for (const int between : row.values) {
                if (chosen == opened || between == chosen)
                    continue;
                onPage(hw, [&](TPropPage& page) {
                    const std::string start = Labels(*hw.Device);
                    if (!choose(page, row.caption, chosen) || Labels(*hw.Device) == start)
                        return kPropCancel;
                    ++walked;
                    int k = 0;
                    for (auto& port : hw.Device->Ports)
                        for (auto& pin : port->Pins)
                            pin->Name = "Pumpe S\xFC"
                                        "d " +
                                        std::to_string(++k);
                    const Descriptions described = DescriptionsOf(*hw.Device);
                    const std::string labels = Labels(*hw.Device);
                    if (!choose(page, row.caption, between) || !choose(page, row.caption, chosen)) {
                        ADD_FAILURE() << kind << " " << row.caption << ": the row went away";
                        return kPropCancel;
                    }
                    EXPECT_EQ(Labels(*hw.Device), labels) << kind << " " << row.caption << " " << chosen;
                    EXPECT_TRUE(DescriptionsOf(*hw.Device) == described)
                        << kind << " row " << row.caption << ": opened with " << opened << ", " << chosen
                        << " described, " << between << " between: " << Labels(*hw.Device);
                    return kPropCancel;
                });
            }
        return walked;
    }

    // Modal dialogs a row's change may show are closed, so that the walk goes on.
    QTimer closer;
};

} // namespace

TEST_F(LayoutPairs, DescriptionsComeBackAfterEveryOtherLayout)
{
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start(30);
    const std::vector<std::string> kinds = deviceKinds();
    ASSERT_GT(kinds.size(), 250u);
    int walked = 0;
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        form->NewProject();
        auto* hw = dynamic_cast<TBTHardware*>(form->MainSheet()->Add(CreateStoredObject(kind)));
        ASSERT_NE(hw, nullptr);
        if (!hw->Device || !hw->HasPropertyPage)
            continue;
        walked += walkLayouts(*hw, kind, {});
        // A row that lays out nothing itself may choose what another row offers (a card's subdevices, a
        // sensor's address): each of its values taken with OK, and the rows that lay the pins out walked
        // then.
        for (const LayoutRow& row : actingRows(*hw))
            if (!row.lays)
                for (const int value : row.values) {
                    bool taken = false;
                    onPage(*hw, [&](TPropPage& page) {
                        taken = choose(page, row.caption, value);
                        return taken ? kPropOk : kPropCancel;
                    });
                    if (taken)
                        walked += walkLayouts(
                            *hw, kind + " (" + row.caption + " " + std::to_string(value) + ")", row.caption);
                }
        messages.clear();
    }
    closer.stop();
    EXPECT_GT(walked, 0);
}
