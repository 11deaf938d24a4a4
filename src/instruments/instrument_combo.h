#pragma once
// The lists of the instruments' control strips (scope, logic analyser, Y(t) recorder): aqua on black, the
// open list as well as the closed box, whatever colour the panel around them has; a disabled list is dimmed.

class QComboBox;

namespace mx {

// Gives `combo` the instrument lists' own colours.
void StyleInstrumentCombo(QComboBox& combo);

} // namespace mx
