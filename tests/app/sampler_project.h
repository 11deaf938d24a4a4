#pragma once
// A sampler project for the real program: a formula fed back on itself counts the steps; while the count is
// below a first limit the sampler's "RUN" is HIGH, and at a second limit the stop component ends the run. The
// sampler records two constants ("P/R" open, HIGH) and keeps the recording in its sample file at the falling
// "RUN" edge, or plays that file back ("P/R" on ground). A recorder clocked every other step writes the
// sampler's "A1", "A2" and the count to a text file in the program's Data folder.

#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/types.h"

namespace mx::test {

class ProgramRun;

struct SamplerProject {
    bool play;            // P/R LOW: play back; HIGH (open): record
    const char* sample;   // the sample file's name; empty: the default
    Extended a, b;        // the constants on "E1" and "E2"
    const char* recorded; // the recorder's file prefix
};

// Recording: "RUN" falls at the count 10 and the run goes on to 20. Playing: "RUN" stays HIGH, the run ends
// at 10.
void WriteSamplerProject(const QString& path, const SamplerProject& p);

// The recorder's lines as numbers: "A1", "A2", the count.
std::vector<std::vector<double>> RecordedLines(const QString& file);

// One frame of two channels as the sample file holds it.
QByteArray SampleFrame(float a, float b);

// Starts the program with `args` and waits until the recorder's file `lines` shows the count `count`, then
// ends the program (the editor stays open after a run); false when that never came or the program ended
// first.
bool RunUntilCounted(ProgramRun& program, const QStringList& args, const QString& lines, int count);

} // namespace mx::test
