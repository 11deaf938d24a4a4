#pragma once
// The shared property dialog: renders a property page (core/property_page.h) as a scroll box of rows with
// Qt widgets. Widgets copy every user edit into the row's edit state at once, so OK only has to apply the
// model.

#include <functional>
#include <vector>

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QScrollArea>

#include "core/property_page.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace mx {

// Windows colour value (0x00BBGGRR, or a system colour with the top bit set) and QColor.
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);

// Shows the colour dialog starting at `color` with the custom colours of "Settings/Colors.dat"; on OK the
// custom colours are written back and the chosen colour returned, on Cancel (or OK on the starting colour)
// the given one.
TColor PickColor(TColor color, QWidget* parent = nullptr);
// The same, telling whether the user pressed OK.
bool PickColorDialog(TColor& color, QWidget* parent = nullptr);

// A scroll box with a few extra events (also used by views that zoom with the scroll bars).
class TScrollBoxEx : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBoxEx(QWidget* parent = nullptr);

    // While a scroll-bar thumb is dragged, the view follows it at once.
    bool SmoothScrolling() const { return m_smooth; }
    void SetSmoothScrolling(bool on);
    // Zoom mode: the scroll-bar arrows and page areas zoom instead of scrolling; dragging the thumb still
    // scrolls.
    bool WillsteZoom = false;

signals:
    void OnScroll(int action, bool horizontal);
    void OnZoomUp();
    void OnZoomDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void barAction(int action, bool horizontal);
    bool m_smooth = true;
    int m_pendingZoom = 0; // 0 none, 1 up, 2 down (horizontal bar: fired on release)
};

// The visual row: caption panel on the left, value panel with the row's controls on the right.
class TPropEditor : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 180;
    static constexpr int kNameWidth = 150;

    TPropEditor(TProp& prop, int index, QWidget* parent);

    TProp& Prop() const { return *m_prop; }
    // The row's first value control (edit, combo, check box, ...) or nullptr for headings and label rows.
    QWidget* MainControl() const { return m_main; }
    // The controls on the value panel, in creation order.
    const std::vector<QWidget*>& Controls() const { return m_controls; }
    // Reloads the controls from the row's edit state (after a change action).
    void Refresh();
    // Greys the row (caption in grey, controls disabled) while the row is not enabled.
    void ApplyEnabled();

    // After every edit of this row (its change handler may have changed other rows).
    std::function<void()> OnEdited;

    QLabel* NameLabel = nullptr;
    QFrame* NamePanel = nullptr;
    QFrame* PropPanel = nullptr;
    QToolButton* ChangeBtn = nullptr;
    QLabel* HeadingLabel = nullptr; // headings only
    bool ChangeBtnInName = false;   // text rows: the link button sits in the caption panel

    // Clicks on a heading's panel, and Space, Enter, + (unfold) or - (fold) while it has the focus.
    std::function<void(int index)> OnHeadingClick;

    void SetNameWidth(int w);
    int NameWidth() const;
    void LayoutPanels();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class W> W* addControl(W* w, int left, int top, int width, int height = -1);
    // Places the value controls side by side again, each as wide as its text needs and at least as wide as
    // the row asked; the gaps between them stay.
    void fitControls();
    void changeClick();
    void edited();
    void updateLinkButton();
    void build();
    // Focus and keys of a heading; true when the key was the heading's.
    bool headingKey(QEvent* event);

    TProp* m_prop;
    int m_index;
    QWidget* m_main = nullptr;
    std::vector<QWidget*> m_controls;
    struct Slot {
        QWidget* control;
        int width; // the least width: the row's own
        int gap;   // from the previous control's right edge (the first: from the panel's left)
    };
    std::vector<Slot> m_slots;
    std::vector<QWidget*> m_clickTargets; // value controls whose click runs the change action
    std::function<void()> m_refresh;
};

// The scroll box of rows.
class TPropScrollbox : public TScrollBoxEx {
    Q_OBJECT
public:
    explicit TPropScrollbox(QWidget* parent = nullptr);

    // Builds one editor per row of the page (the page must outlive the editors; FreeRows removes them).
    void SetPage(TPropPage* page);
    void FreeRows();
    TPropPage* Page() const { return m_page; }
    const std::vector<TPropEditor*>& Editors() const { return m_editors; }
    TPropEditor* EditorOf(const TProp* prop) const;
    int TotalHeight() const { return m_page ? m_page->TotalHeight : 0; }

    void ArrangeRows();
    void AlignCaptions();
    void FitRowWidths();
    void ToggleSection(int index);
    // Width of the rows after FitRowWidths (0 without rows).
    int RowWidth() const;

signals:
    void OnLayoutChange();

private:
    // The room the captions and the value controls ask for.
    int captionWidth() const;
    int valueWidth() const;

    TPropPage* m_page = nullptr;
    QWidget* m_inner = nullptr;
    std::vector<TPropEditor*> m_editors;
};

class TDefault_Dlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinDialogWidth = 198;

    explicit TDefault_Dlg(QWidget* parent = nullptr);

    // The dialog's own page: fill it, then ShowModal.
    TPropPage Page;
    int ShowModal() { return ShowPage(Page); }
    // Shows any page: modal show, apply on OK, rows freed afterwards. Returns 1 (OK) or 2 (Cancel).
    int ShowPage(TPropPage& page);
    // Only the interaction (the page services' showPage): builds the rows, runs modally, frees the widgets.
    int ExecPage(TPropPage& page);

    void FitToRows();

    // The program runs as a compiled stand-alone program: no help.
    std::function<bool()> RuntimeMode;
    // Opens the help topic of the dialog's help context (bound to the help viewer by the shell).
    std::function<void(int helpContext)> OnHelp;
    // The pin button: shows the pins-and-ports dialog with this dialog's caption.
    std::function<void(const QString& caption)> OnPinClick;

    TPropScrollbox* PropScrollbox = nullptr;
    QWidget* Panel1 = nullptr;
    QToolButton* PinBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    std::vector<QImage> MeterBitmaps; // pictures for the meter element's type row

    int HelpContext() const { return m_page ? m_page->HelpContext : 0; }
    bool HelpAvailable() const;

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setInitialFocus();
    int m_heightLimit = 400;
    TPropPage* m_page = nullptr;
};

// Installs the page services backed by Qt dialogs: colour dialog, number-format, synchronisation and framing
// dialogs, the link opener (QDesktopServices) and `shared` as the dialog that shows pages.
void InstallPropPageServices(TDefault_Dlg* shared);

} // namespace mx
