#pragma once
// Pieces the file, recorder, program-start, time and sound components share: file names as the host sees
// them, the loudspeaker mark and the one report per run of a file that could not be written. Marks, page
// tails and the pin-count check are the analog family's (components/analog/analog_common.h).

#include <QString>

#include "core/grundbt.h"

class QPainter;

namespace mx::files {

// The loudspeaker of the sound components: a 10 x 20 box and a cone, pen width 2.
void DrawSpeaker(QPainter& canvas, const TIOBauteil& c);

// A stored name (Windows separators, maybe a drive) as a host path.
QString HostPath(const AnsiString& stored);
// The file part of a stored name, without its folder ("\" and "/" both separate).
AnsiString FilePart(const AnsiString& stored);
// ResolveDataFile as a stored name.
AnsiString ResolvedName(const AnsiString& stored);

// A file failure during a run is shown once per run: the first failure after Arm() shows the text, the
// others until the next Arm() are dropped.
class RunReport {
public:
    void Arm() { m_shown = false; }
    void Report(const QString& text);
    bool Shown() const { return m_shown; }

private:
    bool m_shown = false;
};

} // namespace mx::files
