#pragma once
// TMediPlayer: the media player's panel element (a sound or video file, video shown inside the element) and
// TBTMediaPlayer, its component: falling edges of "|RUN", "|STP" and "|RST" play, stop and rewind to the
// "POS" percentage; a change of "POS" seeks; the output "POS" is the position in percent. Without an open
// medium the component outputs 0 and ignores its commands. The element never appears on published pages.

#include <functional>
#include <memory>

#include <QPointer>

#include "core/grundbt.h"
#include "instruments/media/media_backend.h"
#include "panel/fp_element.h"

namespace mx {

class TMediPlayer : public TFP_Element {
    MX_CLASS(TMediPlayer, TFP_Element)
public:
    TMediPlayer();
    ~TMediPlayer() override;

    AnsiString FileName;
    std::function<void()> OnReset; // the component's rewind

    IMediaBackend* Player() const { return m_player.get(); }
    // Opens FileName (as FoundDataFile finds it) anew inside the frame, positioned at the middle; a file that
    // cannot be played leaves the player closed.
    void ReopenMedia();
    void HotkeyAction(THotkey& hk);

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void ReinitDisplay() override;
    void PaintToBitmap(QImage& bitmap) override;
    bool IsPublished() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QRect displayRect() const;
    std::unique_ptr<IMediaBackend> m_player;
};

class TBTMediaPlayer : public TBTFront {
    MX_CLASS(TBTMediaPlayer, TBTFront)
public:
    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void ResetRun() override;
    void NameInputs() override;
    void NameOutputs() override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void CheckStoredPins() const override;

    // The element's "= RST" hot key: stop and seek to the "POS" input.
    void Rewind();
    // The medium's file as the player finds it, which a compiled program takes along.
    AnsiString GetMediaFileName() const;
    TMediPlayer* Element() const { return m_player.data(); }

    bool LastRun = false, LastStop = false, LastRewind = false;
    Extended LastPosition = 0;

protected:
    TBTMediaPlayer() = default;

private:
    // The medium's length in ms, 0 without an element or open medium.
    qint64 length() const;
    void seekPercent(Extended p);
    QPointer<TMediPlayer> m_player;
};

} // namespace mx
