#pragma once
// Program-wide values of the front panel. The front-panel window and the web link own and set them; the
// elements and the design surface read them. All of them belong to the main thread.

#include <functional>

#include <QPoint>
#include <QString>

#include "platform/types.h"

class QWidget;

namespace mx {

constexpr TColor kDefaultPanelColour = 14215660;
constexpr TColor kHandleGrey = 8421504;

struct PanelSettings {
    TColor PanelColour = kDefaultPanelColour;
    int GridSize = 16; // 1, 4, 8, 16 or 32
    bool GridVisible = false;
    TColor GridColour = 0x808080;
    AnsiString PanelTitle;
    int WebClientNo = 0;
    QString WebServerFolder; // where snapshots go (TempFiles/ below it); ends with '/'
    // Set while the settings list loads a settings file: the window keeps its bounds and state.
    bool SetListLoading = false;
};

PanelSettings& Panel();

// Where the next element constructed lands (the cascade); see TFP_Element.
QPoint& NextElementPosition();

// Elements of inactive panels are parked on this widget. The front-panel window sets its own; without one a
// never-shown parking widget is created on first use.
QWidget* HiddenPanel();
void SetHiddenPanel(QWidget* panel);

// Hook into the main window: an edit on the panel marks the project modified.
struct PanelHooks {
    std::function<void()> setProjectModified;
};
PanelHooks& GetPanelHooks();
void MarkProjectModified();

} // namespace mx
