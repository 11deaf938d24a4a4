#pragma once
// Qt reads the X clipboard and the primary selection of another program synchronously: it asks the owner and
// waits up to five seconds for each answer, three times in a row for one paste when the owner never answers
// (a hung or stopped program) and five seconds when it quits before answering. Nothing else of the program
// runs meanwhile, a run's steps neither. While such a read may be under way, a watcher thread asks the owner
// itself what it offers and then for its text, as Qt does: an owner that leaves either question unanswered
// for `kSelectionAnswerMs` (one that tells what it offers but never brings it too), or that quits, is
// answered for, and Qt's requests get the refusal an owner without data gives. An owner that answers in time
// is left to Qt, so its text arrives as it would. Off X nothing is watched.

namespace mx {

enum class XSelection { Clipboard, Primary };

inline constexpr int kSelectionAnswerMs = 1000;

// From the event that may read the selection until the program's event loop runs again (a nested one
// included: a menu's own loop).
void WatchSelectionRead(XSelection which);

} // namespace mx
