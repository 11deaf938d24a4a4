#pragma once
// The library panel: the components of one library file as a column of symbols with their names, each with a
// help box and, for hardware components, an information box. Pressing on an entry hands a copy of it to the
// main window for placing on the current sheet.
//
// Entries are laid out and drawn in sheet units through the sheet's mapping (254 units to Round(zoom * 16)
// pixels, origin at the panel's top-left corner).

#include <vector>

#include <QByteArray>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include "core/library_file.h"

namespace mx {

class TMakro;

class TLibraryPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kZoom = 5.0;
    static constexpr int kBoxSize = 45;
    static constexpr int kNameLeft = 55; // names start right of the help box
    static constexpr int kNameHeight = 44;
    static constexpr int kCompactPitch = 99;
    static constexpr TColor kBackground = 0xFFFAFA;

    explicit TLibraryPanel(QWidget* parent = nullptr);
    ~TLibraryPanel() override;

    // Frees the entries and loads the file; unavailable hardware components come last. A read error is shown
    // to the user and answers false; the entries read before it stay in the panel.
    bool LoadLibrary(const QString& path);
    void ClearLibrary();
    TLibrary& Library() { return m_library; }
    const TLibrary& Library() const { return m_library; }
    QString FileName() const { return m_library.FileName; }

    // Names only, no symbols.
    void SetCompact(bool compact);
    bool Compact() const { return m_compact; }
    // While suppressed the panel neither paints nor changes its height (used while libraries are scanned).
    void SetPaintingSuppressed(bool suppressed);
    bool PaintingSuppressed() const { return m_paintingSuppressed; }

    // Places every entry (and marks all its pins connected) and sets the panel's height.
    void LayoutEntries();

    // Sheet units to device pixels.
    QTransform ToDevice() const;
    int WidthInUnits() const;
    // Lower edge of entry i, in sheet units.
    int EntryBottom(int i) const { return m_bottoms.at(std::size_t(i)); }
    // The grey line under entry i; the name stands above it.
    int NameLine(int i) const;
    TRect HelpBoxRect(int i) const;
    TRect InfoBoxRect(int i) const;
    // Shows the "i" box: an available hardware component.
    bool HasInfoBox(int i) const;
    // The entry at a point in pixels: the first whose bottom lies below it; -1 when none.
    int EntryAt(QPoint pixel) const;

    // The entry last under the mouse (for the context menu); -1 when none.
    int HoveredEntry() const { return m_hovered; }
    void ClearHoveredEntry() { m_hovered = -1; }
    // The entry last pressed; -1 when none.
    int CurrentEntry() const { return m_currentEntry; }
    // The macro entry last pressed.
    TMakro* DraggedMacro() const { return m_draggedMacro; }

    QSize sizeHint() const override;

signals:
    // Left button on a component entry: a one-object sheet block to paste at the current file version.
    void componentPicked(const QByteArray& stream);
    // Left button on a macro entry: the main window imports the macro's file.
    void macroPicked(mx::TMakro* macro);
    // The "i" box of an available hardware component.
    void manufacturerLinksRequested(mx::TBauteil* component);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint toUnits(QPoint pixel) const;
    void placeEntries();
    void updateHeight();
    void watchParent();
    void paintEntry(QPainter& canvas, int i);
    void paintBox(QPainter& canvas, const TRect& box, const QString& sign);

    TLibrary m_library;
    std::vector<int> m_bottoms;
    int m_position = 0; // running position while laying out, in units
    int m_height = 0;   // content height in units
    bool m_compact = false;
    bool m_paintingSuppressed = false;
    int m_hovered = -1;
    int m_currentEntry = -1;
    TMakro* m_draggedMacro = nullptr;
    QPointer<QWidget> m_watchedParent;
};

} // namespace mx
