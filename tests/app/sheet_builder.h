#pragma once
// Builds example circuits from the registered classes: components placed on a grid and wired with real
// wires, each net through its own vertical channel. The builder also keeps the intended links so that a test
// can check that the wires make exactly these connections once the sheet is read back.

#include <string>
#include <vector>

#include <QPoint>

#include "core/sheet.h"

namespace mx {
class TBTHardware;
}

namespace mx::test {

// One intended connection, by designator and pin index.
struct ExpectedLink {
    std::string from; // designator of the driving component
    int output = 0;
    std::string to;
    int input = 0;
};

class SheetBuilder {
public:
    explicit SheetBuilder(TPlatine& sheet) : m_sheet(sheet) {}

    // Creates a component by its registered class name at (x, y) and lays out its pins.
    TIOBauteil* Place(const char* className, int x, int y);
    // Lays out the pins again after a change of pin count.
    void Relayout(TIOBauteil* component);

    // Draws a polyline of segments and normalises the wires after each one.
    void Wire(const std::vector<QPoint>& points);

    // One output to one or more inputs: along the output's row to the vertical channel at `channelX`, along
    // the channel, and along each input's row to the input. Channels must be unique per net; where a row
    // carries wires of two nets, the output's part must end left of the input's part.
    void Net(TIOBauteil* from, int output, const std::vector<std::pair<TIOBauteil*, int>>& to, int channelX);
    // One output to one input along the given corners (each leg horizontal or vertical), for routes the
    // channel scheme cannot draw, such as a feedback wire back to an input on the left.
    void Route(TIOBauteil* from, int output, const std::vector<QPoint>& corners, TIOBauteil* to, int input);
    // Output 0 back to input 0, over the top or below the body; returns the node beside the output, from
    // which the signal goes on (up or down the other way).
    QPoint FeedBack(TIOBauteil* component, bool below = false);
    // A straight wire between an output and an input on the same row.
    void Straight(TIOBauteil* from, int output, TIOBauteil* to, int input);
    // Places a component at `x` so that its input `input` lies on the row of `from`'s output, and wires them
    // straight.
    TIOBauteil* Attach(const char* className, int x, TIOBauteil* from, int output, int input = 0);

    const std::vector<ExpectedLink>& Links() const { return m_links; }

private:
    void link(TIOBauteil* from, int output, TIOBauteil* to, int input);

    TPlatine& m_sheet;
    std::vector<ExpectedLink> m_links;
};

// A hardware component of the device class placed at (x, y) with its pins laid out; nullptr (and a test
// failure) when the class makes none.
TBTHardware* PlaceHardware(TPlatine& sheet, const char* deviceClass, int x, int y);

// The first component of class T on the sheet, or nullptr.
template <class T> T* FindFirst(const TPlatine& sheet)
{
    for (const auto& obj : sheet.Objects())
        if (auto* c = dynamic_cast<T*>(obj.get()))
            return c;
    return nullptr;
}

} // namespace mx::test
