#pragma once
// Windows the circuit opens in a run. A tool-bar key the circuit plays into the panel opens a dialog nobody
// at the keyboard asked for, as often as the circuit plays it, and the person must still be able to stop the
// run:
// - such a window stands without modality, so the window system lets the main window take a click or a key;
//   the program's other windows take no input meanwhile (as under a modal dialog), except the stop: Esc in
//   any of them, and a click on a widget kept live (the main window's stop button);
// - leaving run mode closes it as Cancel does, so that no window outlives the run it belongs to;
// - after it closed the circuit opens no new one until the person's next key or click (Esc on the panel, a
//   person's pause after the Esc that closed the window), or a generous while: on a busy machine that key may
//   reach the program late, or reach no window while the window manager moves the focus, and the person
//   types it again.
// Windows a user opens keep their modality.

#include <cstdint>

class QObject;
class QWidget;

namespace mx {

// How long after a window the circuit opened closed its keys open no new one when the person types nothing:
// time for a key that a busy machine delays, and for a second try.
inline constexpr std::uint32_t kCircuitWindowRestMs = 10000;

// Installs the application-wide watcher once; WatchProgramWindows installs it with the others.
void WatchCircuitWindows();

// While held, a modal dialog shown while no window the circuit opened stands is one: the work that a key the
// circuit played asked for holds it. Native dialogs are not used meanwhile (a desktop's file dialog would be
// modal to the window system).
class ScopedCircuitWindow {
public:
    ScopedCircuitWindow();
    ~ScopedCircuitWindow();
    ScopedCircuitWindow(const ScopedCircuitWindow&) = delete;
    ScopedCircuitWindow& operator=(const ScopedCircuitWindow&) = delete;

private:
    bool m_nativeWasOff;
};

// A window the circuit opened stands now.
bool CircuitWindowStands();
// The window is a standing one the circuit opened.
bool IsCircuitWindow(const QObject* window);
// The standing one, or null.
QWidget* StandingCircuitWindow();
// A window the circuit opened closed in the run that is on, less than kCircuitWindowRestMs ago, and the
// person has pressed no key nor mouse button since.
bool CircuitWindowJustClosed();
// Closes every standing window the circuit opened as Cancel does (the run stops).
void CloseCircuitWindows();
// The widget (and its children) takes the mouse while a window the circuit opened stands.
void KeepLiveUnderCircuitWindows(QWidget& widget);

} // namespace mx
