#include "panel/panel_globals.h"

#include <QPointer>
#include <QWidget>

namespace mx {

namespace {
QPointer<QWidget> g_hidden;
QPointer<QWidget> g_defaultHidden;
} // namespace

PanelSettings& Panel()
{
    static PanelSettings s;
    return s;
}

QPoint& NextElementPosition()
{
    static QPoint p(32, 32);
    return p;
}

QWidget* HiddenPanel()
{
    if (g_hidden)
        return g_hidden;
    if (!g_defaultHidden) {
        // Never shown and never freed: parked elements are owned by their designs, which take them back or
        // delete them; the widget itself lives until the process ends.
        g_defaultHidden = new QWidget;
        g_defaultHidden->setObjectName(QStringLiteral("HiddenPanel"));
    }
    return g_defaultHidden;
}

void SetHiddenPanel(QWidget* panel)
{
    g_hidden = panel;
}

PanelHooks& GetPanelHooks()
{
    static PanelHooks h;
    return h;
}

void MarkProjectModified()
{
    if (GetPanelHooks().setProjectModified)
        GetPanelHooks().setProjectModified();
}

} // namespace mx
