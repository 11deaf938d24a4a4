#pragma once
// Registration of the panel's element classes (in the window's order) and of the panel components.

namespace mx {

void RegisterPanelElementClasses();
void RegisterPanelComponentClasses();

} // namespace mx
