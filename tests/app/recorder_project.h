#pragma once
// A recorder fed by a count: a formula counts up by one each step, the comparator's "A<B" falls when the
// count reaches the constant 3, and in that step the recorder appends a line of its channels (each fed the
// constant) and the stop component ends the run.

namespace mx {
class TBTMesswertRecorder;
class TPlatine;
} // namespace mx

namespace mx::test {

// The circuit on the sheet; the recorder of `channels` channels.
TBTMesswertRecorder* BuildRecorderCircuit(TPlatine& sheet, int channels);

} // namespace mx::test
