/*
 * Lays the project's panel out in this process at the size measured on the screen and reads widget
 * positions from that layout, as points for clicks. Positions meant for the floating window are
 * kept as distances from its right edge, and FromRightEdge turns them back into x with the width
 * the window has at that moment.
 */
#include "app/scope_places.h"

#include <QTest>
#include <QToolButton>
#include <QWidget>

#include "app/panel_project.h"
#include "app/window_manager_session.h"
#include "instruments/analyser.h"
#include "instruments/instrument_window.h"
#include "instruments/scope.h"
#include "panel/design.h"
#include "panel/frontplatte.h"

namespace mx::test {

namespace {

// A point of the widget's own (no child under it), near its top left.
QPoint FreePointOf(const QWidget& widget)
{
    // Rows are scanned from the top in steps of 2 pixels, so the topmost free point wins, then the
    // leftmost.
    for (int y = 2; y < widget.height(); y += 2)
        for (int x = 2; x < widget.width(); x += 2)
            if (!widget.childAt(x, y))
                return QPoint(x, y);
    return QPoint(-1, -1);
}

} // namespace

QSize ClientSize(const WindowManagerSession& session, const QString& window)
{
    return session.ClientGeometry(window).size();
}

QPoint CentreIn(const QWidget& widget, const QWidget& window)
{
    return widget.mapTo(&window, widget.rect().center());
}

std::optional<ScopePlaces> ScopePlacesOf(const QString& project, QSize panelClient)
{
    PanelProject reader;
    reader.Open(project);
    TFrontplatte& window = reader.Window();
    // The size is set before showing, and the positions are read only once the window is exposed,
    // when its layout has taken effect.
    window.resize(panelClient);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return std::nullopt;
    // An empty panel gives null here; both casts then fail and the result is nullopt.
    TFP_Element* element =
        window.RootDesign()->Elements().empty() ? nullptr : window.RootDesign()->Elements().front();
    TInstrumentWindow* instrument = nullptr;
    if (auto* scope = dynamic_cast<TFP_Scope*>(element))
        instrument = scope->Window;
    else if (auto* analyser = dynamic_cast<TFP_Analyser*>(element))
        instrument = analyser->Window;
    if (!instrument)
        return std::nullopt;
    ScopePlaces places;
    TInstrumentWindow& scope = *instrument;
    places.strip = scope.Panel2->mapTo(&window, FreePointOf(*scope.Panel2));
    const QPoint p = CentreIn(*scope.PrintBtn, scope);
    // With a width of 600 and the centre at x 580 this stores 20; in a floating window 900 wide,
    // FromRightEdge returns 880.
    places.print = QPoint(scope.width() - p.x(), p.y());
    const QPoint s = scope.Panel2->mapTo(&scope, FreePointOf(*scope.Panel2));
    places.stripFree = QPoint(scope.width() - s.x(), s.y());
    window.hide();
    return places;
}

QPoint FromRightEdge(const WindowManagerSession& session, const QString& window, QPoint fromRight)
{
    return QPoint(ClientSize(session, window).width() - fromRight.x(), fromRight.y());
}

} // namespace mx::test
