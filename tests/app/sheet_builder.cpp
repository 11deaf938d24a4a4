/*
 * Puts components on a sheet and draws the wires between their pins for test circuits. Placing
 * sets the coordinates, hands the object to the sheet and then lays out its pins; the wiring
 * methods read those pin positions, so both ends must be placed first. They all draw through Wire
 * and record the intended connection through link, which touches only the builder's list and not
 * the sheet.
 */
#include "app/sheet_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "core/component.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "io/hardware_component.h"

namespace mx::test {

TBTHardware* PlaceHardware(TPlatine& sheet, const char* deviceClass, int x, int y)
{
    std::unique_ptr<TBauteil> stored = CreateStoredObject(deviceClass);
    auto* hw = dynamic_cast<TBTHardware*>(stored.get());
    EXPECT_NE(hw, nullptr) << deviceClass;
    if (!hw)
        return nullptr;
    hw->X = x;
    hw->Y = y;
    sheet.Add(std::move(stored));
    // The temporary builder serves only for its layout step; it records no links.
    SheetBuilder(sheet).Relayout(hw);
    return hw;
}

TIOBauteil* SheetBuilder::Place(const char* className, int x, int y)
{
    std::unique_ptr<TPersistent> obj = CreateObjectByName(className);
    auto* component = dynamic_cast<TIOBauteil*>(obj.get());
    if (!component)
        throw std::runtime_error(std::string("not a component: ") + className);
    // Released only after the cast succeeded: on the throw above, obj still owns the object and
    // frees it.
    obj.release();
    component->X = x;
    component->Y = y;
    m_sheet.Add(std::unique_ptr<TBauteil>(component));
    Relayout(component);
    return component;
}

void SheetBuilder::Relayout(TIOBauteil* component)
{
    component->DoLayout();
    m_sheet.RecreatePinStubs(component);
}

void SheetBuilder::Wire(const std::vector<QPoint>& points)
{
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // Skips zero-length legs, so callers may pass coinciding points, as Net does when all its
        // pins share one row.
        if (points[i] == points[i + 1])
            continue;
        if (points[i].x() != points[i + 1].x() && points[i].y() != points[i + 1].y())
            throw std::logic_error("wires run horizontally or vertically");
        TSegment* segment = m_sheet.AddSegment(points[i], points[i + 1]);
        m_sheet.NormalizeWires(segment);
    }
}

void SheetBuilder::Net(TIOBauteil* from, int output, const std::vector<std::pair<TIOBauteil*, int>>& to,
                       int channelX)
{
    const QPoint a = from->Outputs[output]->Position;
    if (channelX <= a.x())
        throw std::logic_error("the channel lies right of the output");
    // The channel must span the output's row as well as the inputs' rows: an output at y 200 with
    // inputs at 100 and 400 gives 100 to 400.
    int top = a.y(), bottom = a.y();
    for (const auto& [component, input] : to) {
        const QPoint b = component->Inputs[input]->Position;
        if (channelX >= b.x())
            throw std::logic_error("the channel lies left of every input");
        top = std::min(top, b.y());
        bottom = std::max(bottom, b.y());
    }
    Wire({a, QPoint(channelX, a.y())});
    Wire({QPoint(channelX, top), QPoint(channelX, bottom)});
    for (const auto& [component, input] : to) {
        Wire({QPoint(channelX, component->Inputs[input]->Position.y()), component->Inputs[input]->Position});
        link(from, output, component, input);
    }
}

void SheetBuilder::Route(TIOBauteil* from, int output, const std::vector<QPoint>& corners, TIOBauteil* to,
                         int input)
{
    std::vector<QPoint> points{from->Outputs[output]->Position};
    points.insert(points.end(), corners.begin(), corners.end());
    points.push_back(to->Inputs[input]->Position);
    Wire(points);
    link(from, output, to, input);
}

QPoint SheetBuilder::FeedBack(TIOBauteil* component, bool below)
{
    const QPoint out = component->Outputs[0]->Position;
    const QPoint in = component->Inputs[0]->Position;
    const QPoint node(out.x() + 60, out.y());
    const int turn = below ? component->Body.Bottom + 60 : component->Body.Top - 60;
    // With the output at (300, 200), the input at (100, 200) and the body's top at 150, the wire
    // runs through (360, 200), (360, 90), (40, 90) and (40, 200).
    Wire({out, node, QPoint(node.x(), turn), QPoint(in.x() - 60, turn), QPoint(in.x() - 60, in.y()), in});
    link(component, 0, component, 0);
    return node;
}

void SheetBuilder::Straight(TIOBauteil* from, int output, TIOBauteil* to, int input)
{
    const QPoint a = from->Outputs[output]->Position;
    const QPoint b = to->Inputs[input]->Position;
    if (a.y() != b.y() || a.x() >= b.x())
        throw std::logic_error("a straight wire needs the input right of the output on its row");
    Wire({a, b});
    link(from, output, to, input);
}

TIOBauteil* SheetBuilder::Attach(const char* className, int x, TIOBauteil* from, int output, int input)
{
    TIOBauteil* c = Place(className, x, 0);
    // The first layout at y 0 shows how far the input sits from the origin: with the input at 30
    // and the output at 400, Y becomes 370. The second layout then moves the pins, which Straight
    // needs on one row.
    c->Y += from->Outputs[output]->Position.y() - c->Inputs[input]->Position.y();
    Relayout(c);
    Straight(from, output, c, input);
    return c;
}

void SheetBuilder::link(TIOBauteil* from, int output, TIOBauteil* to, int input)
{
    // The designators are stored as text, so a component renumbered later no longer matches its
    // recorded link.
    m_links.push_back({from->Designator(), output, to->Designator(), input});
}

} // namespace mx::test
