/*
 * Carries out the design-mode commands on a design's selection: align, edit, copy properties,
 * delete, duplicate and number for the web, and builds the context menu that offers them. Commands
 * first take the selected elements from the design's frames in selection order: the first one
 * leads when properties are copied, the last is the reference for aligning. Properties travel
 * between elements as stream data in memory. A frame must be released before an element's position
 * is read or set, since inside a frame the position counts from the frame. The functions that add
 * or duplicate a single element leave marking the project as modified to their caller.
 */
#include "panel/design_commands.h"

#include <algorithm>

#include <QBuffer>
#include <QPointer>

#include "core/state_sections.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/panel_globals.h"
#include "panel/sizer.h"
#include "panel/user_text.h"
#include "platform/message.h"
#include "platform/text.h"
#include "platform/rounding.h"

namespace mx {

namespace {

// The version given to LoadElementData for bytes that elementData has just written in the same
// run.
constexpr int kMemoryVersion = 255;

// The list is a copy, so callers can release frames while walking it. Frames without an element
// are skipped, so a position here need not equal the frame's index; frameIndexOf finds that one.
std::vector<TFP_Element*> selectedElements(const TDesign& d)
{
    std::vector<TFP_Element*> out;
    for (TSizer* f : d.Frames())
        if (f->Element)
            out.push_back(f->Element);
    return out;
}

int frameIndexOf(const TDesign& d, const TFP_Element* el)
{
    const auto& frames = d.Frames();
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i]->Element == el)
            return int(i);
    return -1;
}

// Puts the element back on the design, so that its x() and y() are design coordinates again. An
// element that is not selected is left alone.
void release(TDesign& d, TFP_Element* el)
{
    const int i = frameIndexOf(d, el);
    // The test above matters: DeselectElement(-1) would release every frame.
    if (i >= 0)
        d.DeselectElement(i);
}

bool askCopyToAll()
{
    return ShowMessage(TranslateQ("Sämtliche Eigenschaften für gewählte Objekte übernehmen?"),
                       TranslateQ("Eigenschaften"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The properties go over; of the run state only what they start anew (a new preset, another range): the rest
// stays as the last run left it, as after an OK on the element's own page.
void copyProperties(TFP_Element& from, TFP_Element& to)
{
    const AnsiString prefix = "P";
    // The state lines as the last run left them, read before any load below can change them. An
    // element without such lines needs just the plain copy.
    const QStringList was = to.SettingsLines(prefix);
    if (was.isEmpty()) {
        CopyElementData(from, to);
        return;
    }
    // Loading the element's own data into itself shows what a load alone does to the state lines.
    // Against that base, the lines that differ after the real copy are due to the new properties.
    // With a line at 5 that becomes 0 on its own reload, 0 again after the copy means the 5 is
    // restored; 3 after the copy means the 3 stays.
    CopyElementData(to, to);
    const QStringList own = to.SettingsLines(prefix);
    CopyElementData(from, to);
    const QStringList started = EditedLines(to.SettingsLines(prefix), own, to.SettingsKeyGroup);
    // The part before the first equals sign. A line without one counts whole as its key, because
    // left() with -1 returns the entire string.
    auto keyOf = [](const QString& line) { return line.left(line.indexOf(QLatin1Char('='))); };
    QStringList startedKeys;
    for (const QString& line : started)
        startedKeys << keyOf(line);
    // Earlier lines whose key was started anew are dropped, so that loading the rest does not
    // overwrite the new value.
    QStringList kept;
    for (const QString& line : was)
        if (!startedKeys.contains(keyOf(line)))
            kept << line;
    to.LoadSettingsLines(kept, prefix);
}

// The design's selection when `first` still leads it and others are with it, else none: a page or question
// may have let the selection go or taken elements away while it stood, and the copy goes to those still
// there.
std::vector<TFP_Element*> selectedWith(const QPointer<TDesign>& design, const TFP_Element* first)
{
    // The pointer is null once the design is destroyed, which gives an empty list. The element in
    // `first` may be gone as well, so it is just compared by address and not dereferenced.
    std::vector<TFP_Element*> now = design ? selectedElements(*design) : std::vector<TFP_Element*>{};
    return now.size() > 1 && now.front() == first ? now : std::vector<TFP_Element*>{};
}

void copyToOthers(const std::vector<TFP_Element*>& selected)
{
    // Entry 0 is the source. An empty list or a single entry copies nothing, so the result of
    // selectedWith can be passed on unchecked.
    for (std::size_t i = 1; i < selected.size(); ++i) {
        // Taken before the copy, because KeepAspectRatio compares it with the basis the new
        // properties give.
        const TRatioBasis before = RatioBasisOf(*selected[i]);
        copyProperties(*selected.front(), *selected[i]);
        KeepAspectRatio(*selected[i], before);
        selected[i]->update();
    }
}

// The element's stream data as bytes, used to carry properties to another element and, compared
// before and after a dialog, to find out whether it changed anything.
QByteArray elementData(TFP_Element& el)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter w(buffer, 4096);
        el.SaveElementData(w);
        // Hands over what the writer still holds in its 4096-byte buffer; without it the end of
        // the data could be absent from the bytes.
        w.FlushBuffer();
    }
    return bytes;
}

// Moves an element; true when its place changed.
bool moveElement(TFP_Element* el, int left, int top)
{
    if (el->pos() == QPoint(left, top))
        return false;
    el->move(left, top);
    return true;
}

} // namespace

// The bytes are complete before loading starts, so `from` and `to` may be the same element, as
// copyProperties uses it.
void CopyElementData(TFP_Element& from, TFP_Element& to)
{
    QByteArray bytes = elementData(from);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader r(buffer, 4096);
    to.LoadElementData(r, kMemoryVersion);
}

// Keeps the height and fits the width to it. A ratio of zero or less, or a basis equal to
// `before`, leaves the size alone, so an edit that does not touch the basis keeps the size the
// user gave. True means the element was resized.
bool KeepAspectRatio(TFP_Element& el, const TRatioBasis& before)
{
    const Extended ratio = el.AspectRatio();
    if (ratio <= 0 || RatioBasisOf(el) == before)
        return false;
    const int width = RatioWidth(el, ratio, el.height());
    if (width == el.width())
        return false;
    el.resize(width, el.height());
    return true;
}

int EditKeepingAspectRatio(TFP_Element& element, const std::function<int()>& show)
{
    // The element may be destroyed while `show` runs; its result is returned all the same, just
    // without the size correction.
    const QPointer<TFP_Element> alive(&element);
    const TRatioBasis before = RatioBasisOf(element);
    const int result = show();
    if (alive)
        KeepAspectRatio(*alive, before);
    return result;
}

// ---- alignment
// ----------------------------------------------------------------------------------------------

void AlignSelection(TDesign& d, int type)
{
    const std::vector<TFP_Element*> selected = selectedElements(d);
    // The range check also protects values[type] below, which has six entries.
    if (selected.empty() || type < 0 || type > 5)
        return;
    // A single element has no partner to align with, so the chosen edge or centre goes to the
    // nearest grid line. With a grid below 2 nothing moves and the element stays selected.
    if (selected.size() == 1) {
        const int g = Panel().GridSize;
        if (g < 2)
            return;
        TFP_Element* el = selected.front();
        release(d, el);
        // Dividing as Extended keeps the fraction for the rounding. With a grid of 8, 13 gives
        // 1.625, rounded to 2, so 16.
        auto snap = [g](Extended v) { return int(RoundEven(v / g)) * g; };
        int left = el->x(), top = el->y();
        const int w = el->width(), h = el->height();
        switch (type) {
        case alLeftEdges:
            left = snap(left);
            break;
        case alRightEdges:
            // Snaps the right edge, then subtracts the width again: left 13, width 30 and grid 8
            // give 43, snapped to 40, so left becomes 10.
            left = snap(left + w) - w;
            break;
        case alTopEdges:
            top = snap(top);
            break;
        case alBottomEdges:
            top = snap(top + h) - h;
            break;
        case alHorizontalCentres:
            // The half width stays a fraction until the centre is snapped: left 13, width 25 and
            // grid 8 give centre 25.5, snapped to 24, less 12 (12.5 rounded to even), so left
            // becomes 12.
            left = snap(left + Extended(w) / 2) - int(RoundEven(Extended(w) / 2));
            break;
        default:
            top = snap(top + Extended(h) / 2) - int(RoundEven(Extended(h) / 2));
            break;
        }
        const bool moved = moveElement(el, left, top);
        d.RefreshTransparentElements();
        // Selects the element again, as its frame was released for the move.
        d.SelectElement(d.IndexOfElement(el));
        if (moved)
            MarkProjectModified();
        return;
    }
    // The element selected last stays in place and the others line up with it. All of them are
    // deselected on the way and not selected again.
    TFP_Element* ref = selected.back();
    release(d, ref);
    // Indexed by `type`, so the order must match the alignment constants used in the switch below.
    // Centres use whole halves: x 10 and width 25 give 22, and an element 10 wide then lands at
    // 17.
    const int values[6] = {ref->x(),
                           ref->x() + ref->width(),
                           ref->y(),
                           ref->y() + ref->height(),
                           ref->x() + ref->width() / 2,
                           ref->y() + ref->height() / 2};
    const int v = values[type];
    bool moved = false;
    for (std::size_t i = 0; i + 1 < selected.size(); ++i) {
        TFP_Element* el = selected[i];
        release(d, el);
        switch (type) {
        case alLeftEdges:
            // The |= form calls moveElement for every element; a short-circuiting || would stop
            // moving them after the first change.
            moved |= moveElement(el, v, el->y());
            break;
        case alRightEdges:
            moved |= moveElement(el, v - el->width(), el->y());
            break;
        case alTopEdges:
            moved |= moveElement(el, el->x(), v);
            break;
        case alBottomEdges:
            moved |= moveElement(el, el->x(), v - el->height());
            break;
        case alHorizontalCentres:
            moved |= moveElement(el, v - el->width() / 2, el->y());
            break;
        default:
            moved |= moveElement(el, el->x(), v - el->height() / 2);
            break;
        }
    }
    d.RefreshTransparentElements();
    if (moved)
        MarkProjectModified();
}

// ---- delete, duplicate
// --------------------------------------------------------------------------------------

void DeleteSelection(TDesign& d)
{
    bool removed = false;
    // RemoveElement releases the element's frame, so the front frame is a new one on each pass. A
    // frame without an element has to be released here, or the loop would not end.
    while (!d.Frames().empty()) {
        TFP_Element* el = d.Frames().front()->Element;
        if (!el) {
            d.DeselectElement(0);
            continue;
        }
        d.RemoveElement(el);
        removed = true;
    }
    if (removed)
        MarkProjectModified();
}

// Makes an element of the same class, loads the source's data into it and sets it 4 pixels right
// and down. Returns nullptr for no source or one that is not in this design's list.
TFP_Element* DuplicateElement(TDesign& d, TFP_Element* source)
{
    if (!source || d.IndexOfElement(source) < 0)
        return nullptr;
    // Must come before x() and y() are read below, which would otherwise give the place inside the
    // frame.
    release(d, source);
    TFP_Element* copy = d.AddElement(source->ClassName());
    CopyElementData(*source, *copy);
    // Follows the copy, so the shifted place holds whatever the loaded data sets.
    copy->move(source->x() + 4, source->y() + 4);
    d.BringSelectionToFront();
    return copy;
}

void DuplicateSelection(TDesign& d)
{
    bool added = false;
    // DuplicateElement releases the source's frame, which brings the next one to the front; at the
    // end nothing is selected.
    while (!d.Frames().empty()) {
        TFP_Element* el = d.Frames().front()->Element;
        if (!el) {
            d.DeselectElement(0);
            continue;
        }
        added |= DuplicateElement(d, el) != nullptr;
    }
    if (added)
        MarkProjectModified();
}

// ---- properties, frame, web
// ---------------------------------------------------------------------------------

void EditSelectionProperties(TDesign& d)
{
    const std::vector<TFP_Element*> selected = selectedElements(d);
    if (selected.empty()) {
        if (d.PropertiesHandler)
            d.PropertiesHandler();
        return;
    }
    TFP_Element* first = selected.front();
    // The page and the question can let the design be destroyed while they stand, so it is checked
    // through this pointer afterwards.
    const QPointer<TDesign> design(&d);
    const bool accepted =
        EditKeepingAspectRatio(*first, [first] { return first->EditElementProperties(); }) == 1;
    // The selection is read again after the question, since it may have changed while that was
    // open.
    if (accepted && !selectedWith(design, first).empty() && askCopyToAll())
        copyToOthers(selectedWith(design, first));
    // The frames are released whether the page was accepted or cancelled.
    if (design)
        design->DeselectElement(-1);
    if (accepted)
        MarkProjectModified();
}

void EditSelectionFrame(TDesign& d)
{
    const std::vector<TFP_Element*> selected = selectedElements(d);
    const QPointer<TDesign> design(&d);
    // The dialog tells no answer: what it changed shows in the element's data.
    if (selected.empty()) {
        const QByteArray before = elementData(d);
        d.EditFrameAndBackground();
        if (design && elementData(*design) != before)
            MarkProjectModified();
        return;
    }
    const QPointer<TFP_Element> first(selected.front());
    const QByteArray before = elementData(*first);
    // The returned 0 merely satisfies the signature; the result is not used.
    EditKeepingAspectRatio(*first, [&first] {
        first->EditFrameAndBackground();
        return 0;
    });
    if (!first || !design)
        return;
    design->RefreshTransparentElements();
    first->update();
    if (elementData(*first) != before)
        MarkProjectModified();
}

void RenumberWebOrder(TDesign& d)
{
    // Sorts a copy, because the order of the design's own list is the stacking order. Being
    // stable, the sort lets equal numbers follow that order. Published elements at 2, 5 and 5
    // become 1, 2 and 3; unpublished ones keep their number and use none up.
    std::vector<TFP_Element*> sorted = d.Elements();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TFP_Element* a, const TFP_Element* b) { return a->WebOrder < b->WebOrder; });
    int n = 0;
    for (TFP_Element* el : sorted)
        if (el->IsPublished())
            el->WebOrder = ++n;
}

void EditSelectionWeb(TDesign& d)
{
    const std::vector<TFP_Element*> selected = selectedElements(d);
    if (selected.empty())
        return;
    const QPointer<TDesign> design(&d);
    const QPointer<TFP_Element> first(selected.front());
    const int order = first->WebOrder;
    const bool published = first->WebPublished;
    const bool accepted = first->ShowWebDialog() == 1;
    if (!design || !first)
        return;
    // Another place or publication makes room and numbers the page again; a page left without a change leaves
    // every number as it is.
    if (accepted && (first->WebOrder != order || first->WebPublished != published)) {
        // Moves the others up from the chosen number, so the edited element wins it instead of
        // sharing it. With A, B, C at 1, 2, 3 and C set to 1, A and B become 2 and 3.
        for (TFP_Element* el : d.Elements())
            if (el != first && el->WebOrder >= first->WebOrder)
                ++el->WebOrder;
        RenumberWebOrder(d);
    }
    if (accepted && !selectedWith(design, first).empty() && askCopyToAll())
        copyToOthers(selectedWith(design, first));
    if (design)
        design->DeselectElement(-1);
    if (accepted)
        MarkProjectModified();
}

// ---- adders
// -------------------------------------------------------------------------------------------------

TFP_Element* AddLabel(TDesign& d)
{
    // The adders pass registered class names; AddElement throws EClassError for an unknown one.
    return d.AddElement("TBeschriftung");
}
TFP_Element* AddShape(TDesign& d)
{
    return d.AddElement("TFlaeche");
}
TFP_Element* AddFrame(TDesign& d)
{
    return d.AddElement("TRahmen");
}
TFP_Element* AddBitmap(TDesign& d)
{
    return d.AddElement("TLogo");
}
TFP_Element* AddScale(TDesign& d)
{
    return d.AddElement("TSkale");
}

// ---- context menu
// -------------------------------------------------------------------------------------------

namespace {

// The dynamic property under which the design keeps its menu, written by InstallDesignContextMenu
// and read by DesignContextMenu.
constexpr const char* kMenuProperty = "mxDesignMenu";

QString lang(const char* de, const char* en, const char* fr)
{
    return Lang3Q(de, en, fr);
}

} // namespace

TDesignMenu::TDesignMenu(TDesign& design) : QMenu(&design), m_design(design)
{
    setObjectName(QStringLiteral("DesignMenu"));
    auto add = [this](const QString& caption, std::function<void()> action) {
        QAction* a = addAction(caption);
        if (action)
            connect(a, &QAction::triggered, this, std::move(action));
        // Prepare addresses the entries by their position in this list, separators included:
        // delete is 13 and duplicate 15. An entry inserted or moved in the constructor shifts
        // those numbers.
        m_items.push_back(a);
    };
    auto sep = [this] { m_items.push_back(addSeparator()); };
    // The actions may keep this pointer, since the menu is a child of the design and is destroyed
    // with it.
    TDesign* d = &design;
    auto adder = [d](TFP_Element* (*f)(TDesign&)) {
        return [d, f] {
            f(*d);
            MarkProjectModified();
        };
    };
    add(lang("Eigenschaften...", "Properties...", "Propriétés..."), [d] { EditSelectionProperties(*d); });
    add(lang("Rahmen && Hintergrund...", "Frame && Background...", "Cadre && Fond..."),
        [d] { EditSelectionFrame(*d); });
    add(QStringLiteral("Web..."), [d] { EditSelectionWeb(*d); });
    sep();
    // The stacking order is part of the stored design.
    auto restack = [d](void (TDesign::*f)()) {
        // With nothing selected the order cannot change, so the project is not marked.
        return [d, f] {
            if (d->Frames().empty())
                return;
            (d->*f)();
            MarkProjectModified();
        };
    };
    add(lang("Nach vorne holen", "To front", "Vers l´avant"), restack(&TDesign::BringSelectionToFront));
    add(lang("Nach hinten setzen", "To back", "Vers l´arrière"), restack(&TDesign::SendSelectionToBack));
    sep();
    add(lang("Neuer Text", "Add label", "Ajouter texte"), adder(&AddLabel));
    add(lang("Neue Fläche", "Add shape", "Ajouter forme"), adder(&AddShape));
    add(lang("Neuer Rahmen", "Add frame", "Ajouter cadre"), adder(&AddFrame));
    add(lang("Neue Bitmap", "Add bitmap", "Ajouter image"), adder(&AddBitmap));
    add(lang("Neue Skale", "Add scale", "Ajouter échelle"), adder(&AddScale));
    sep();
    add(lang("Löschen", "Delete", "Effacer"), [d] { DeleteSelection(*d); });
    sep();
    add(lang("Duplizieren", "Dublicate", "Dupliquer"), [d] { DuplicateSelection(*d); });
    sep();
    connect(this, &QMenu::aboutToShow, this, [this] { Prepare(); });
}

// Runs before each opening: enables the fixed entries to suit the selection and builds the panel
// entries anew.
void TDesignMenu::Prepare()
{
    const std::vector<TFP_Element*> selected = selectedElements(m_design);
    const bool any = !selected.empty();
    // Starting from `any` keeps delete and duplicate disabled for an empty selection.
    bool allDecorations = any;
    for (TFP_Element* el : selected)
        allDecorations = allDecorations && TDesign::IsDecoration(el);
    const bool sameClass = m_design.AllSameClass();
    const bool notDesign = !any || std::string(selected.front()->ClassName()) != "TDesign";
    // Stays enabled with nothing selected, where it leads to the design's PropertiesHandler.
    m_items[0]->setEnabled(!any || (sameClass && notDesign));
    m_items[1]->setEnabled(selected.size() < 2);
    m_items[2]->setEnabled(selected.size() == 1 && selected.front()->CanBePublished());
    m_items[4]->setEnabled(any);
    m_items[5]->setEnabled(any);
    m_items[13]->setEnabled(allDecorations);
    m_items[15]->setEnabled(allDecorations);

    // The panel items of the previous opening go first.
    for (QAction* a : actions())
        if (a->objectName() == QLatin1String("FPLSUB") || a->objectName() == QLatin1String("NEUEFP")) {
            // Removing is possible inside the loop because actions() returns a copy of the list.
            // The submenu is deleted explicitly; as a child of this menu it would otherwise pile
            // up with each opening.
            removeAction(a);
            if (QMenu* sub = a->menu())
                sub->deleteLater();
            a->deleteLater();
        }
    if (!Tabs.count)
        return;
    // A copy that the actions below capture, so they keep the callbacks that were set at this
    // opening.
    const DesignPanelTabs tabs = Tabs;
    QAction* add = addAction(
        lang("Neue Frontplatte hinzufügen", "Add new front panel", "Ajouter nouveau panneau de contrôle"));
    add->setObjectName(QStringLiteral("NEUEFP"));
    connect(add, &QAction::triggered, this, [tabs] {
        if (tabs.addPanel)
            tabs.addPanel();
    });
    auto* sub = new QMenu(lang("Auf andere Frontplatte setzen...", "Move to front panel...",
                               "Déplacer vers panneau de contrôle..."),
                          this);
    QAction* subAction = addMenu(sub);
    subAction->setObjectName(QStringLiteral("FPLSUB"));
    subAction->setEnabled(any && m_design.MayMoveToPanel);
    QAction* toNew = sub->addAction(
        lang("Neue Frontplatte hinzufügen", "Add new front panel", "Ajouter nouveau panneau de contrôle"));
    connect(toNew, &QAction::triggered, this, [tabs] {
        if (tabs.moveSelectionToNewPanel)
            tabs.moveSelectionToNewPanel();
    });
    sub->addSeparator();
    const int n = tabs.count();
    for (int i = 0; i < n; ++i) {
        // Without a caption callback the panels are numbered from 1, while the action passes the
        // index from 0: the entry "3" moves the selection to panel 2.
        QAction* a = sub->addAction(tabs.caption ? AsTyped(tabs.caption(i), ShownIn::Caption)
                                                 : QString::number(i + 1));
        connect(a, &QAction::triggered, this, [tabs, i] {
            if (tabs.moveSelectionToPanel)
                tabs.moveSelectionToPanel(i);
        });
    }
}

TDesignMenu* InstallDesignContextMenu(TDesign& design)
{
    // A repeated call returns the first menu, so the signal is not connected twice.
    if (TDesignMenu* existing = DesignContextMenu(design))
        return existing;
    auto* menu = new TDesignMenu(design);
    design.setProperty(kMenuProperty, QVariant::fromValue<QObject*>(menu));
    // With this policy Qt emits customContextMenuRequested, which the connection below answers.
    design.setContextMenuPolicy(Qt::CustomContextMenu);
    TDesign* d = &design;
    QObject::connect(&design, &QWidget::customContextMenuRequested, menu, [d, menu](const QPoint& pos) {
        // Only in design mode: in run mode the design has no popup menu.
        if (!d->isEditing())
            return;
        menu->popup(d->mapToGlobal(pos));
    });
    return menu;
}

TDesignMenu* DesignContextMenu(const TDesign& design)
{
    // An unset property yields a null pointer, so the result is nullptr for a design without a
    // menu.
    return dynamic_cast<TDesignMenu*>(design.property(kMenuProperty).value<QObject*>());
}

} // namespace mx
