#pragma once
// TSchalter: the panel switch (latching) or push button (momentary). It shows its state as a pair of built-in
// pictures, a gradient button, a pair of user pictures or a 3-D plastic lamp, and is operated by mouse,
// keyboard, wheel, ten hot keys and the published web pages. Also the picture rotation and the built-in
// pictures that the element and its dialog share.

#include <cstdint>

#include <QImage>

#include "panel/fp_element.h"

class QIODevice;

namespace mx {

class TGradBtn;
class TIAgaloLED;

enum TFarbe : int { schwarz, gruen, gelb, rot, blau };
enum TSchalterTyp : int {
    Kippschalter,
    Druckschalter,
    Wippschalter,
    Drehschalter,
    Kippschalter2,
    Wippe1,
    Wippe2,
    Wippe3,
    Wippe4,
    Drehschalter2,
    Drucktaster,
};
constexpr int kSchalterTypCount = 11;

// A picture as the element keeps it: drawn with its top-left pixel's colour left out while transparent.
struct TSwitchPicture {
    QImage Image;
    bool Transparent = false;
    bool Empty() const { return Image.isNull(); }
    void Draw(QPainter& p, const QRect& target, bool stretch) const;
};

// ---- built-in pictures and rotation
// Resource number colour base + 2 × type (+1 for ON); bases 12100..12500. Null for an unknown colour or type.
QImage BuiltinSwitchPicture(int farbe, int typ, bool on);
int SwitchPictureNumber(int farbe, int typ, bool on); // -1 when none
QSize SwitchPictureSize(int farbe, int typ, bool on);
// Types drawn with their top-left pixel transparent (0, 4 and 10).
bool SwitchTypeTransparent(int typ);
// 90° anticlockwise: the pixel at (x, y) goes to (y, width - 1 - x).
QImage RotateBitmap90(const QImage& img);
QImage RotateBitmap180(const QImage& img);
// 90° clockwise (RotateBitmap90 followed by RotateBitmap180).
QImage RotateBitmap270(const QImage& img);
// Quarter turns as Drehung applies them: 1 clockwise, 2 half, 3 anticlockwise.
QImage ApplyDrehung(const QImage& img, int drehung);

// A complete BMP file image, and the reader of one embedded in a stream. The reader checks the file header
// against the bytes the stream still holds before it reads, so a damaged block fails with EStreamError and
// never reads past its end.
QByteArray BmpFileImage(const QImage& img);
QImage ReadBmpFileImage(TReader& reader);

class TSchalter : public TFP_Element {
    MX_CLASS(TSchalter, TFP_Element)
public:
    TSchalter();
    ~TSchalter() override;

    // The state as the circuit reads it. A web press of a push button is latched: the first read after it
    // answers ON however late it comes; the read that releases the button (250 ms after the press) still
    // answers ON, the next one OFF.
    bool GetEingeschaltet();
    // The state as shown (painting, symbols): releases an expired web press but never consumes the latch.
    bool ShownState();
    void SetEingeschaltet(bool on);
    int Farbe() const { return m_farbe; }
    void SetFarbe(int farbe);
    int Typ() const { return m_typ; }
    void SetTyp(int typ);
    bool Taster() const { return m_taster; }
    void SetTaster(bool taster);

    int Darstellung = 0;
    bool StandardZustand = false;
    int Drehung = 0;
    TSwitchPicture BildEin;
    TSwitchPicture BildAus;
    TGradBtn* Knopf = nullptr;
    TIAgaloLED* Lampe = nullptr;
    std::uint32_t WebTastZeit = 0;

    // Shows the child that belongs to Darstellung and hides the other.
    void ApplyDarstellung();

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void EditFrameAndBackground() override;
    void SetBisteTransparent(bool b) override;
    void ResetToDefault() override;
    bool GetBisteHSkalierbar() const override;
    bool GetBisteVSkalierbar() const override;
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void WriteHtmlBody(QStringList& lines) override;
    void WebAction(std::uint8_t code) override;

    // The dialog in use while EditElementProperties runs (tests drive it); null otherwise.
    static class TSchalterDlg* ActiveDialog();
    // Replaces the modal run of the dialog (tests); returns the previous hook.
    using DialogRunner = std::function<int(TSchalterDlg&)>;
    static DialogRunner SetDialogRunner(DialogRunner runner);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void press(Qt::MouseButton button);
    void release(Qt::MouseButton button);
    void hotkeyDown(THotkey& hk);
    void hotkeyUp(THotkey& hk);
    void releaseExpiredWebPress();
    void fillHotkeyNames();
    void layoutChildren();
    bool bothScalable() const;

    bool m_on = false;
    bool m_webLatch = false;
    int m_farbe = schwarz;
    int m_typ = Kippschalter2;
    bool m_taster = false;
    int m_readFontHeight = 0; // the record's font height (StoredWindowsFontHeight)
};

} // namespace mx
