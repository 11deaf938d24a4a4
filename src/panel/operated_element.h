#pragma once
// What the operated elements (knob, slider, hex selector, joystick, thumbwheel, ASCII field) share: the
// published picture with a clickable image map, the details page around it, and the tail of their
// properties dialog.

#include <vector>

#include <QStringList>

#include "platform/types.h"

namespace mx {

class TFP_Element;
class TPropPage;

// Saves the element's snapshot and writes the picture, the map and its areas (lines from HtmlAreaRect or
// HtmlAreaTriangle) and the map's end.
void WriteImageMap(TFP_Element& element, QStringList& lines, const std::vector<AnsiString>& areas);
// The details page of such an element: title, header, a refresh every 3 seconds, the map, footer.
void WriteImageMapDetails(TFP_Element& element, QStringList& lines);

// Section "Hotkeys" with a row per hot key (offering the element's action names), then section "Optionen":
// the background colour row when asked for and the element does not take the panel's or is transparent,
// "Hinweistext" and, while the element is edited by the user, "Zur Laufzeit einstellbar".
void AddHotkeyAndOptionRows(TPropPage& page, TFP_Element& element, bool backgroundRow);

} // namespace mx
