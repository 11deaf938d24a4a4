#pragma once
// The per-user copies (platform/paths.h) against the installation while the program runs: a compiled
// program's folder may get another compilation meanwhile, and what this program keeps then belongs to a
// circuit no later start runs.

#include <QString>

namespace mx {

// Whether what the copies belong to (a compiled program's comp.mod, `SetCopiesBelongTo`) is installed as it
// was when this program started; always true when they belong to nothing more. A compiled program whose folder
// got another compilation meanwhile writes nothing that goes with it (its comp.mod, run state, connections).
bool InstalledAsAtStart();
// The retirement a start would make, now: a program whose installation was replaced while it ran leaves none
// of its per-user copies to the one installed since (those made for the new one stay).
void RetireCopiesOfReplacedInstallation();
// A file was written (platform/atomic_file.h): when it is a noted per-user copy, its note now names what this
// program's copies are made from, whatever an earlier writer noted, so that a copy is always retired with the
// installation it was made from.
void NoteCopyWritten(const QString& path);

} // namespace mx
