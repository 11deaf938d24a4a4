#pragma once
// TDesign: the panel surface. It holds its elements in a list whose order is the stacking order (first =
// bottom), selects them with frames (TSizer), moves and sizes them in design mode, keeps the elements of
// inactive panels parked, and carries the panel's streams and web pages. A design is itself an element, so a
// macro's design lies as an element on the design of the sheet that holds the macro.
//
// Ownership: the design owns the elements of its list, wherever they are parented at the moment (on the
// design, inside a frame, or parked on the hidden panel), and frees them when it is destroyed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/component.h"
#include "panel/fp_element.h"

namespace mx {

class TSizer;
class DesignOverlay;

class TDesign : public TFP_Element {
    MX_CLASS(TDesign, TFP_Element)
public:
    TDesign();
    ~TDesign() override;

    // ---- element list
    const std::vector<TFP_Element*>& Elements() const { return m_elements; }
    int ElementCount() const { return int(m_elements.size()); }
    TFP_Element* Element(int i) const { return m_elements[std::size_t(i)]; }
    // Creates an element by its registered class name and appends it (the new last entry). An unknown name,
    // or a class that is no element, throws EClassError and leaves the list unchanged.
    TFP_Element* AddElement(const std::string& className);
    // Appends an element made elsewhere (a macro's design read on its own) as AddElement appends a new one.
    void AdoptElement(TFP_Element* element);
    // Releases its frame, frees the element and removes it from the list; nothing for a foreign element.
    void RemoveElement(TFP_Element* element);
    int IndexOfElement(const TFP_Element* element) const;
    void RemoveDecorations();
    static bool IsDecoration(const TFP_Element* element);
    // Releases the selection, then the smallest rectangle holding every element (empty for no elements).
    QRect GetElementsBounds();
    bool ContainsOnlyDesigns() const;
    // Called by an element that is being destroyed outside the design's own operations.
    void ForgetElement(TFP_Element* element);

    // ---- selection
    void SelectElement(int index);
    // Releases the frame at this position of the selection list; -1 releases every frame.
    void DeselectElement(int frameIndex);
    void DeselectByElement(TFP_Element* element);
    bool IsSelected(const TFP_Element* element) const { return FrameOf(element) != nullptr; }
    TSizer* FrameOf(const TFP_Element* element) const;
    // The element's place on the design: a selected element lies inside its frame at (6, 6).
    QPoint PlaceOf(const TFP_Element* element) const;
    // A nested design's place and size on the design that holds it, also while the panel window shows it on
    // its own (its widget then fills the window): what the project stores, whichever design is shown.
    QRect BoundsInOwner() const;
    // The window takes the design out of its place to show it on its own (`ShowApart`) and puts it back
    // (`ShowInPlace`), where it was.
    void ShowApart(QWidget* window);
    void ShowInPlace(QWidget* owner);
    const std::vector<TSizer*>& Frames() const { return m_frames; }
    // Index of the topmost element at the point (design coordinates, edges included), or -1.
    int HitTest(QPoint p) const;
    bool AllSameClass() const;

    // ---- stacking and panels
    void BringSelectionToFront();
    void SendSelectionToBack();
    // The given elements of this design go to the top of the stack, keeping their order (pasted elements).
    void BringElementsToFront(const std::vector<TFP_Element*>& elements);
    void RenumberElements();
    void RestackById();
    void ShowPanel(int n);
    int AktiveFrontplatte() const { return m_aktiveFrontplatte; }
    void SetAktiveFrontplatte(int n);
    void MoveSelectionToPanel(int n);
    // "Front panel " + (tabCount + 1) in the current language.
    static AnsiString DefaultPanelName(int tabCount);

    // ---- modes
    bool isEditing() const { return m_isEditing; }
    void SetisEditing(bool b);
    bool GetisVisible() const { return m_isVisible; }
    void SetisVisible(bool b);

    // ---- moving
    void MoveSelection(TSizer* frame);
    void StartMove(TSizer* frame);
    void EndMove(TSizer* frame);
    // The window's cursor keys: moves the selection by one step as a frame drag would.
    void NudgeSelection(int dx, int dy);
    void RefreshTransparentElements();
    bool Moved() const { return m_moved; }

    // Set by the window on every resize: the next mouse movement refreshes the transparent elements.
    bool RefreshPending = false;
    // Set by the window when it returns to design mode: the next mouse release repaints the design.
    bool RepaintPending = false;
    bool MayMoveToPanel = false;
    // "Properties..." with nothing selected (the window's panel settings); set for the root design.
    std::function<void()> PropertiesHandler;
    // The hint box: a text to show, or nullptr to hide it.
    std::function<void(const QString* text)> OnHint;

    // A frame was pressed at a design point: selects the unselected element under it instead and answers
    // true, or answers false so the frame handles the press itself.
    bool FramePressed(TSizer* frame, QPoint designPoint);
    // Releases the frame that holds this element.
    void ReleaseFrameOf(TFP_Element* element) { DeselectByElement(element); }
    // A pointer movement over a frame, in design coordinates (hint updates).
    void FrameMouseMove(QPoint designPoint, Qt::MouseButtons buttons);

    // The rubber band of the current drag (design coordinates, as pressed and dragged) and whether it is
    // drawn.
    TRect BandRect() const { return m_band; }
    bool BandDrawn() const { return m_bandDrawn; }
    void UpdateOverlay();

    // ---- binding and streams
    // Elements read from memory streams (pasted parts, snapshots) land on this panel.
    int IncomingPanel = 0;
    void WriteElementStream(TFP_Element* element, TWriter& writer);
    void ReadElementStream(TFP_Element* element, TReader& reader, int version);
    void WritePanelStream(TWriter& writer);
    void ReadPanelStream(TReader& reader, int version);

    // ---- web
    // Adds the HTML of panel n (negative: all) or, with a web name, of that element's details page.
    void WritePanelHtml(int panel, const AnsiString& name, QStringList& lines);
    // Applies a web action: query already URL-decoded, code 12 = submitted form value.
    void ApplyWebAction(const AnsiString& query, std::uint8_t code);

    // ---- overrides
    void Paint(QPainter& p) override;
    void ResetToDefault() override;
    void ReinitDisplay() override;
    void SetFrontplattenNR(int n) override;
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    bool MatchSettingsName(const AnsiString& prefix, const AnsiString& section) override;
    // The elements of this design and of the designs nested in it (not the designs), in the order SaveSettings
    // writes them, each with the prefix its section is named with.
    void ForEachSettingsElement(const AnsiString& prefix,
                                const std::function<void(TFP_Element&, const AnsiString&)>& fn);
    void HotkeyDown(std::uint16_t key, std::uint8_t shift) override;
    void HotkeyUp(std::uint16_t key, std::uint8_t shift) override;
    void WriteHtmlDetails(QStringList& lines) override;
    void WriteHtmlTitle(QStringList& lines) override;
    bool IsPublished() const override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool isRoot() const { return OwnerDesign == nullptr; }
    AnsiString extendedPrefix(const AnsiString& prefix) const;
    void refreshNamesIfRoot();
    void updateHint(QPoint p);
    void applyWebPart(const AnsiString& part, std::uint8_t code);
    void writePanelHtml(int panel, const AnsiString& name, QStringList& lines);
    void releaseFrame(std::size_t frameIndex);
    void updateSizeable();
    void sendHint(const QString* text);

    std::vector<TFP_Element*> m_elements;
    std::vector<TSizer*> m_frames;
    bool m_isEditing = true;
    bool m_isVisible = true;
    int m_aktiveFrontplatte = 0;
    QPoint m_mouseDown;
    TRect m_band;
    bool m_bandActive = false;
    bool m_bandDrawn = false;
    bool m_moved = false;
    DesignOverlay* m_overlay = nullptr;
    std::optional<QRect> m_placeApart; // its bounds in its place while shown apart
};

// Sets design mode on a design and every design nested in it.
void SetEditingRecursive(TDesign& design, bool editing);

} // namespace mx
