#pragma once
// While a run is on, every window paints at most every kRunPaintIntervalMs. A panel element that changes in a
// step asks for a paint, and "Fast" lets events through every half millisecond: without a cap a few LEDs on a
// fast clock have their window painted more than a thousand times a second, and painting paces the run. A
// paint asked for sooner waits for its turn; what changed meanwhile is painted with it.

#include <cstdint>
#include <memory>

#include <QObject>

namespace mx {

inline constexpr int kRunPaintIntervalMs = 20;

class TRunPaintCap : public QObject {
public:
    TRunPaintCap();
    ~TRunPaintCap() override;
    // On: filters the application's events; off: paints what waits and lets every paint through again.
    void SetActive(bool active);
    bool Active() const { return m_active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Window;
    struct Windows;
    void repost(QObject* w, std::uint64_t hold);

    bool m_active = false;
    // Numbers the held-back paints; never restarts, so a timer left from an earlier hold or run finds no
    // match.
    std::uint64_t m_holds = 0;
    std::unique_ptr<Windows> m_windows; // while active
};

} // namespace mx
