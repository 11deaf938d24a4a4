#pragma once
// A macro's panel design: a TDesign that lies as an element on the design of the sheet holding the macro.
// The macro's record carries it as its design block (a head with the design's element number, transparency,
// bounds and panel, the inner sheet's block, the design's panel block); a ".mak" file carries the sheet block
// and the panel block without the head.

#include <functional>

namespace mx {

class TDesign;
class TMakro;
class TPlatine;
class TReader;
class TWriter;

TDesign* DesignOf(const TMakro& macro);

struct MacroDesignContext {
    // The design of the sheet that holds the macro.
    TDesign* containing = nullptr;
    // The root design's active panel: a new design lies on it.
    int activePanel = 0;
    // Installs the window's hooks on the macro's inner sheet before it is read.
    std::function<void(TPlatine&)> prepareSheet;
    // A file may end after the sheet block (written without a panel): the design then stays empty.
    bool panelBlockOptional = false;
    // A library read brings no panel: the design block is read, but the design is dropped and the macro
    // keeps none.
    bool dropDesign = false;
};

// Reads the inner sheet's block and the design's panel block into a fresh design, which is attached to the
// containing design only when both were read (and not dropped: the result is then nullptr). A design the macro had before goes. On failure the inner
// sheet is emptied through its hooks and the error propagates.
TDesign* ReadMacroContents(TMakro& macro, TReader& reader, int version, const MacroDesignContext& context);

// The design block of a macro record (after the macro's name), in any of the three head forms: the design
// then takes the stored element number (the containing design is restacked), transparency and bounds, and,
// from files, the stored panel.
void ReadMacroDesign(TMakro& macro, TReader& reader, int version, const MacroDesignContext& context);
// Writes the design block in the newest form. Elements are renumbered 1..n first; a macro without a design
// writes the block of an empty one, so that the record keeps its layout.
void WriteMacroDesign(TMakro& macro, TWriter& writer);

// Gives a macro read without its panel block (the macro browser reads circuits only) an empty design.
TDesign* AttachNewMacroDesign(TMakro& macro, TDesign& containing, int activePanel);
// Removes the macro's design from the design that holds it; its elements go with it.
void RemoveMacroDesign(TMakro& macro);
// A macro's design is visible exactly when it holds more than nested designs.
void RefreshMacroDesignVisibility(TDesign& design);

} // namespace mx
