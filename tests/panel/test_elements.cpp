/*
 * Records the mouse and key events and hot-key calls that reach a test element, then registers the
 * panel classes together with the test ones.
 */
#include "panel/test_elements.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "core/registry.h"
#include "panel/panel_binding.h"

namespace mx::test {

MX_CLASS_IMPL(TTestElement)
MX_CLASS_IMPL(TTestPlain)
MX_CLASS_IMPL(TestFrontComponent)

TTestElement::TTestElement()
{
    // The index is the key's distance from the start of Hotkeys, so the fourth key records 3.
    CreateHotkeys(
        10, [this](THotkey& h) { Pressed.push_back(int(&h - Hotkeys.data())); },
        [this](THotkey& h) { Released.push_back(int(&h - Hotkeys.data())); });
}

void TTestElement::mousePressEvent(QMouseEvent* e)
{
    ++MousePresses;
    TFP_Element::mousePressEvent(e);
}

void TTestElement::keyPressEvent(QKeyEvent* e)
{
    ++KeyPresses;
    TFP_Element::keyPressEvent(e);
}

void RegisterPanelTestClasses()
{
    RegisterPanelClasses();
    RegisterClass<TTestElement>();
    RegisterClass<TTestPlain>();
    RegisterClass<TestFrontComponent>();
}

} // namespace mx::test
