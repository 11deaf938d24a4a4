#pragma once

namespace mx {

// Registers the classes of the circuit core: TBauteil, TIOBauteil, TSegment, TGrundBT, the macro and its pin,
// and the text label.
void RegisterCoreClasses();

} // namespace mx
