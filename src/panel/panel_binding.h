#pragma once
// How the main window and the circuit sheet tie components to panel elements: create the element a component
// names, bind both ways, read and write its record in the sheet block, remove it with the component, and
// mirror the selection. Also the registration of the panel's element classes.

#include <functional>
#include <string>

#include "platform/types.h"

namespace mx {

class TDesign;
class TFP_Element;
class TIOBauteil;
class TPlatine;
class TReader;
class TWriter;

// Registers TFP_Element, TDesign, the element classes and the panel components by name.
void RegisterPanelClasses();

// Class-specific set-up applied after binding, by the component's exact class name ("TBTTaster": the switch
// works as a push button, ...). Element classes register their rows.
using ElementSetup = std::function<void(TIOBauteil& component, TFP_Element& element)>;
void RegisterElementSetup(const std::string& componentClassName, ElementSetup setup);

// The element bound to a component, or nullptr.
TFP_Element* ElementOf(const TIOBauteil& component);

// Creates the element named by the component's element class on the design (its last entry), names it after
// the designator, links element and component both ways and applies the class-specific set-up. Returns
// nullptr when the component names no element class or already has an element. An unregistered class name
// throws EClassError.
TFP_Element* BindFrontElement(TDesign& design, TIOBauteil& component);

// Reads a component's element record (the sheet read its has-element Boolean as true): binds the element
// first when needed, lets elements from memory streams land on `rootActivePanel`, reads left, top and the
// element data.
void ReadComponentElement(TDesign& design, TIOBauteil& component, TReader& reader, int version,
                          int rootActivePanel);

// Writes the component's element record (left, top, element data) after its has-element Boolean.
void WriteComponentElement(TIOBauteil& component, TWriter& writer);

// Removes the component's element from its design (for a deleted component) and clears both links; a macro's
// design is removed from the design that holds it. What the elements show goes with their components' notes.
void RemoveComponentElement(TIOBauteil& component);
// A component that took its note back (a paste after a cut): its element shows again what it showed.
void ShowKeptSettings(TIOBauteil& component);
// Clears both links without freeing anything.
void UnbindElement(TFP_Element& element);

// Selecting a component selects its element (a macro its design); deselecting releases its frame (all frames
// when the element is not in its design's list).
void MirrorElementSelection(TIOBauteil& component, bool selected);

// What the sheet hooks need from the main window.
struct PanelSheetBinding {
    // The design that belongs to a sheet (the root design for the main sheet, a macro's design otherwise).
    std::function<TDesign*(TPlatine* sheet)> designOf;
    // The root design's active panel (where elements from memory streams land).
    std::function<int()> activePanel;
    // Called after an element was bound while reading (the window re-checks its panel numbers).
    std::function<void()> elementsChanged;
    // Installs the window's hooks on a macro's inner sheet before its block is read.
    std::function<void(TPlatine&)> prepareMacroSheet;
};

// Installs OnReadElement, OnWriteElement, the macro record's design block (OnReadMacro, OnWriteMacro) and,
// chained before any handler already installed, OnObjectLoaded (binds components that carry no record) and
// OnComponentDeleted (removes the element, or a macro's design).
void InstallPanelHooks(TPlatine& sheet, PanelSheetBinding binding);

} // namespace mx
