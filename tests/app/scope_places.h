#pragma once
// Where a user clicks on a project's instrument window (oscilloscope, logic analyser) under the window
// manager: taken from the project's panel laid out in this process at the client size the panel has on the
// screen.

#include <optional>

#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

namespace mx::test {

class WindowManagerSession;

// A window's client size as the window system has it.
QSize ClientSize(const WindowManagerSession& session, const QString& window);

// The centre of a widget in its window's client coordinates.
QPoint CentreIn(const QWidget& widget, const QWidget& window);

struct ScopePlaces {
    // A free spot of the docked window's tool strip, in the panel's client coordinates (a double click there
    // takes the window out of its element).
    QPoint strip;
    // The print button and a free spot of the tool strip of the floating window, as far from its right edge
    // (x) and its top (y) as in the element: the strip is at the window's right edge.
    QPoint print;
    QPoint stripFree;
};

// The instrument window (oscilloscope, logic analyser) of the project's first panel element, its panel at
// `panelClient`; none when that element has none.
std::optional<ScopePlaces> ScopePlacesOf(const QString& project, QSize panelClient);

// The point of the floating window at `fromRight` (x from its right edge, y from its top).
QPoint FromRightEdge(const WindowManagerSession& session, const QString& window, QPoint fromRight);

} // namespace mx::test
