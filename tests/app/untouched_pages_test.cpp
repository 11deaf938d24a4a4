// Every kind the user can place (each library entry, the panel's decorations and the sheet's text), each page
// and dialog it has opened and left without a change: the project saves the same bytes. The program starts as
// it does for the user; a kind is placed from the library (or the panel's menu, or the text tool), a device's
// pins are given descriptions of the user's, saved, read back (the same bytes), and then each of its pages is
// opened with a click and left with OK, then with Escape, and saved again: the component's page, its
// element's page by a double click on the element's frame and from the element's menu, the element's frame
// and background dialog and its web page, and a device's connection in "Konfiguration" > "Hardware...". The same again with values that are not the defaults: every row of
// its pages changed and its frame changed, the pins described again, saved and read back.

#include <functional>
#include <set>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "app/dialog_texts.h"
#include "app/library_walk.h"
#include "core/library_file.h"
#include "core/text_label.h"
#include "panel/panel_binding.h"
#include "platform/text.h"
#include "shell/sheet_view.h"

using namespace mx;
using namespace mx::test;

namespace {

// The kinds are walked in this many parts, each a test of its own, so that they run side by side.
constexpr int kParts = 8;

// The design menu's items: "Eigenschaften...", "Rahmen & Hintergrund...", "Web...", and the first adder
// ("Neuer Text"; then "Neue Fläche", "Neuer Rahmen", "Neue Bitmap", "Neue Skale").
constexpr int kPropertiesItem = 0;
constexpr int kFrameItem = 1;
constexpr int kWebItem = 2;
constexpr int kFirstAdder = 7;
constexpr int kDecorations = 5;

// Where two saved projects differ: the first differing byte and the bytes from there, in hex.
std::string Difference(const QByteArray& now, const QByteArray& before)
{
    qsizetype at = 0;
    while (at < now.size() && at < before.size() && now[at] == before[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 12);
    return "at byte " + std::to_string(at) + " of " + std::to_string(before.size()) + " (now " +
           std::to_string(now.size()) + "), after " + before.mid(from, at - from).toHex(' ').toStdString() +
           ": " + now.mid(at, 16).toHex(' ').toStdString() + " instead of " +
           before.mid(at, 16).toHex(' ').toStdString();
}

QString Plain(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

// The dialog's OK button clicked (Return where it has none named so), or Escape pressed.
void Leave(QWidget& dialog, bool ok)
{
    if (!ok) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        return;
    }
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled() && Plain(b->text()) == QLatin1String("OK")) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    QTest::keyClick(&dialog, Qt::Key_Return);
}

// Runs `open`; the first modal dialog it shows gets `first`, every further one (a question, a sub-dialog)
// Escape. Whether a dialog came.
bool AnswerDialogs(const std::function<void()>& open, const std::function<void(QWidget&)>& first)
{
    QWidget* below = QApplication::activeModalWidget();
    std::set<QWidget*> seen;
    bool came = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* top = QApplication::activeModalWidget();
        if (!top || top == below || !top->isVisible() || seen.count(top))
            return;
        seen.insert(top);
        if (!came) {
            came = true;
            first(*top);
        } else {
            QTest::keyClick(top, Qt::Key_Escape);
        }
        if (auto* d = qobject_cast<QDialog*>(top);
            d && d->isVisible() && QApplication::activeModalWidget() == d)
            d->reject();
    });
    poll.start(5);
    open();
    poll.stop();
    return came;
}

// Every row of a page set to a value that is not the one it shows: another colour, a larger font, bold or
// not, the next hot key and action, the next list entry, a text with one more letter (texts that hold no
// number), one more line, the other check state, one more (or less) in a spin row, one more minute.
void ChangeEveryRow(TPropPage& page)
{
    for (auto& row : page.RowList) {
        if (!row->Shown || !row->Enabled)
            continue;
        switch (row->Kind()) {
        case TPropKind::Color: {
            auto& r = static_cast<TColorProp&>(*row);
            r.Color = r.Color == 0x204080 ? 0x408020 : 0x204080;
            break;
        }
        case TPropKind::FontName:
            static_cast<TFontNameProp&>(*row).FontSize += 3;
            break;
        case TPropKind::FontStyle: {
            auto& r = static_cast<TFontStyleProp&>(*row);
            r.Bold = !r.Bold;
            break;
        }
        case TPropKind::Hotkey: {
            auto& r = static_cast<THotkeyProp&>(*row);
            r.KeyIndex = r.KeyIndex == 1 ? 2 : 1;
            r.Ctrl = !r.Ctrl;
            if (r.Items.size() > 1)
                r.ItemIndex = (r.ItemIndex + 1) % int(r.Items.size());
            break;
        }
        case TPropKind::Combo:
        case TPropKind::ImageCombo: {
            auto& r = static_cast<TComboProp&>(*row);
            if (r.Items.size() > 1)
                r.ItemIndex = (r.ItemIndex + 1) % int(r.Items.size());
            break;
        }
        case TPropKind::Edit: {
            auto& r = static_cast<TEditProp&>(*row);
            if (r.Text.find_first_of("0123456789") == AnsiString::npos &&
                (r.MaxLength == 0 || int(r.Text.size()) < r.MaxLength))
                r.Text += "x";
            break;
        }
        case TPropKind::Memo:
            static_cast<TMemoProp&>(*row).Lines.push_back("x");
            break;
        case TPropKind::Check: {
            auto& r = static_cast<TCheckProp&>(*row);
            r.Checked = !r.Checked;
            break;
        }
        case TPropKind::Spin: {
            auto& r = static_cast<TSpinProp&>(*row);
            r.SetValue(r.Value < r.Maximum ? r.Value + 1 : r.Value - 1);
            break;
        }
        case TPropKind::DayTime: {
            auto& r = static_cast<TDayTimeProp&>(*row);
            r.Minute = (r.Minute + 1) % 60;
            break;
        }
        default:
            break;
        }
        row->Edited();
    }
}

// What the user placed: a library entry (category and place in it), a decoration (its adder in the panel's
// menu) or the sheet's text.
struct Kind {
    enum Source { Library, Decoration, Text } source;
    int category = 0;
    int entry = 0;
};

class UntouchedPages : public DialogSession, public ::testing::WithParamInterface<int> {
protected:
    TextLook look() const override { return {kGerman, 9}; }

    void SetUp() override
    {
        DialogSession::SetUp();
        if (HasFatalFailure())
            return;
        // The module search of the Corvel pages asks where nobody answers.
        IniFile corvel(program.dir.filePath("Settings/Corvel.ini"));
        corvel.WriteString("Discovery", "Broadcast", "127.0.44.255");
        corvel.UpdateFile();
        ASSERT_NO_FATAL_FAILURE(InstallDrivers(program.dir.path()));
        path = program.dir.filePath("Anlage.prj");
        panel->SetBounds(QRect(40, 40, 415, 309)); // on the screen, where opening a project leaves it
    }

    std::vector<Kind> kinds()
    {
        std::vector<Kind> all;
        const std::vector<QAction*> categories = LibraryCategoryItems(*form);
        for (std::size_t c = 0; c < categories.size(); ++c) {
            categories[c]->trigger();
            for (int i = 0; i < form->LibraryPanel()->Library().Count(); ++i)
                all.push_back({Kind::Library, int(c), i});
        }
        for (int d = 0; d < kDecorations; ++d)
            all.push_back({Kind::Decoration, 0, d});
        all.push_back({Kind::Text});
        return all;
    }

    TDesign& design() const { return *panel->RootDesign(); }
    TDesignMenu& menu() const { return *DesignContextMenu(design()); }

    // Places the kind; a page that opens at once (a device's, the text's) is left with OK. Its name; empty
    // when it was not placed.
    std::string place(const Kind& kind)
    {
        TPlatine* sheet = form->MainSheet();
        if (kind.source == Kind::Library) {
            QAction* category = LibraryCategoryItems(*form)[std::size_t(kind.category)];
            category->trigger();
            const TLibrary& library = form->LibraryPanel()->Library();
            const std::string name = category->text().toStdString() + " / " +
                                     AnsiToQ(DisplayNameOneLine(library.Entry(kind.entry))).toStdString() +
                                     " (" + library.Entry(kind.entry)->ClassName() + ")";
            messages.clear();
            TBauteil* placed = nullptr;
            AnswerDialogs([&] { placed = PlaceLibraryEntry(*form, kind.entry); },
                          [](QWidget& dlg) { Leave(dlg, true); });
            EXPECT_NE(placed, nullptr) << name << " was not placed";
            return placed ? name : std::string();
        }
        if (kind.source == Kind::Decoration) {
            QAction* adder = menu().Item(kFirstAdder + kind.entry);
            adder->trigger();
            EXPECT_EQ(design().Elements().size(), 1u);
            return design().Elements().empty() ? std::string()
                                               : "decoration " + Plain(adder->text()).toStdString();
        }
        form->SB_TextClick();
        const QPoint at(400, 300);
        AnswerDialogs(
            [&] {
                QTest::mouseMove(form->SheetView()->viewport(), sheet->ToDevice(at));
                QTest::mouseClick(form->SheetView()->viewport(), Qt::LeftButton, {}, sheet->ToDevice(at));
            },
            [](QWidget& dlg) { Leave(dlg, true); });
        EXPECT_EQ(sheet->Objects().size(), 1u);
        return sheet->Objects().empty() ? std::string() : "the sheet's text";
    }

    // The placed object (the only one on the main sheet), or nullptr for a decoration.
    TBauteil* component() const
    {
        const auto& objects = form->MainSheet()->Objects();
        return objects.empty() ? nullptr : objects.front().get();
    }
    // The panel element of the kind, or nullptr.
    TFP_Element* element() const
    {
        TFP_Element* e = nullptr;
        if (auto* io = dynamic_cast<TIOBauteil*>(component()))
            e = ElementOf(*io);
        else if (!component() && !design().Elements().empty())
            e = design().Elements().front();
        return e && std::string(e->ClassName()) != "TDesign" ? e : nullptr;
    }

    QByteArray saved()
    {
        // As on the user's screen: the panel has painted its elements (painting gives an element the panel's
        // colours it follows) before anything is saved.
        panel->grab();
        EXPECT_TRUE(form->SaveProject(path));
        return FileBytes(path);
    }

    void selectElement(TFP_Element* e)
    {
        if (!design().IsSelected(e))
            design().SelectElement(design().IndexOfElement(e));
    }
    // The item of the element's menu, when the menu offers it for the element alone.
    QAction* menuItem(TFP_Element* e, int item)
    {
        design().DeselectElement(-1);
        selectElement(e);
        menu().Prepare();
        QAction* action = menu().Item(item);
        return action->isEnabled() ? action : nullptr;
    }

    // A way to open one of the kind's pages; false when the kind has no such page.
    struct Way {
        const char* what;
        std::function<bool(const std::function<void(QWidget&)>& answer)> open;
    };
    std::vector<Way> ways()
    {
        return {
            {"the component's page (Eigenschaften)",
             [this](const std::function<void(QWidget&)>& answer) {
                 TBauteil* c = component();
                 if (!c || !c->HasPropertyPage)
                     return false;
                 SelectOnly(*form->MainSheet(), c);
                 return AnswerDialogs([this] { form->Action(QStringLiteral("Eigenschaften"))->trigger(); },
                                      answer);
             }},
            {"the element's page (a double click on its frame)",
             [this](const std::function<void(QWidget&)>& answer) {
                 TFP_Element* e = element();
                 if (!e)
                     return false;
                 design().DeselectElement(-1);
                 selectElement(e);
                 TSizer* frame = design().FrameOf(e);
                 if (!frame)
                     return false;
                 return AnswerDialogs(
                     [frame] { QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center()); },
                     answer);
             }},
            {"the element's page (its menu's \"Eigenschaften...\")",
             [this](const std::function<void(QWidget&)>& answer) {
                 return fromMenu(kPropertiesItem, answer);
             }},
            {"the element's frame and background dialog",
             [this](const std::function<void(QWidget&)>& answer) { return fromMenu(kFrameItem, answer); }},
            {"the element's web page",
             [this](const std::function<void(QWidget&)>& answer) { return fromMenu(kWebItem, answer); }},
            {"the connections dialog (Konfiguration > Hardware...)",
             [this](const std::function<void(QWidget&)>& answer) {
                 auto* hardware = dynamic_cast<TBTHardware*>(component());
                 if (!hardware || !hardware->Device)
                     return false;
                 return AnswerDialogs([this] { form->Action(QStringLiteral("Hardware2"))->trigger(); }, answer);
             }},
        };
    }
    bool fromMenu(int item, const std::function<void(QWidget&)>& answer)
    {
        TFP_Element* e = element();
        QAction* action = e ? menuItem(e, item) : nullptr;
        return action && AnswerDialogs([action] { action->trigger(); }, answer);
    }

    // Every page of the kind opened and left with OK, then with Escape: the saved bytes stay `expected`.
    // The pages that opened.
    int leaveEveryPage(const std::string& name, QByteArray expected)
    {
        int opened = 0;
        for (const Way& way : ways())
            for (const bool ok : {true, false}) {
                const bool came = way.open([ok](QWidget& dlg) { Leave(dlg, ok); });
                if (!came)
                    break;
                ++opened;
                const QByteArray now = saved();
                if (now != expected) {
                    ADD_FAILURE() << name << ": " << way.what << " left with " << (ok ? "OK" : "Escape")
                                  << " changed the saved project " << Difference(now, expected);
                    expected = now; // the next way starts from here
                }
            }
        return opened;
    }

    // Values that are not the defaults: each row of the component's and the element's page changed, and the
    // element's frame (one more border pixel, the next outer bevel, its own frame and background colours).
    void changeValues()
    {
        PropPageServices services = GetPropPageServices();
        const PropPageServices shown = services;
        services.showPage = [](TPropPage& page) {
            ChangeEveryRow(page);
            return kPropOk;
        };
        SetPropPageServices(services);
        if (TBauteil* c = component(); c && c->HasPropertyPage) {
            SelectOnly(*form->MainSheet(), c);
            AnswerDialogs([this] { form->Action(QStringLiteral("Eigenschaften"))->trigger(); },
                          [](QWidget& dlg) { Leave(dlg, true); });
        }
        fromMenu(kPropertiesItem, [](QWidget& dlg) { Leave(dlg, true); });
        SetPropPageServices(shown);
        fromMenu(kFrameItem, [](QWidget& dlg) {
            auto* frame = dynamic_cast<TPanelDlg*>(&dlg);
            if (!frame) {
                Leave(dlg, false);
                return;
            }
            if (frame->cb_Transparent->isChecked())
                QTest::mouseClick(frame->cb_Transparent, Qt::LeftButton, {},
                                  QPoint(6, frame->cb_Transparent->height() / 2));
            frame->se_Border->setFocus();
            QTest::keyClick(frame->se_Border, Qt::Key_Up);
            frame->cb_Outer->setFocus();
            QTest::keyClick(frame->cb_Outer, frame->cb_Outer->currentIndex() < 2 ? Qt::Key_Down : Qt::Key_Up);
            for (QRadioButton* own : {frame->rb_Individuell, frame->rb_BK_Individuell})
                QTest::mouseClick(own, Qt::LeftButton, {}, QPoint(6, own->height() / 2));
            QTest::mouseClick(frame->OKBtn, Qt::LeftButton);
        });
    }

    // Opened again from its file; what it saves then.
    QByteArray readBack(const std::string& name)
    {
        messages.clear();
        EXPECT_TRUE(form->OpenProject(path)) << name;
        EXPECT_TRUE(messages.empty()) << name << ": " << messages.lastText().toStdString();
        return saved();
    }

    // Every pin of a placed device described as a user describes it in the pins dialog.
    void describePins()
    {
        auto* hardware = dynamic_cast<TBTHardware*>(component());
        if (!hardware || !hardware->Device)
            return;
        int k = 0;
        for (auto& port : hardware->Device->Ports)
            for (auto& pin : port->Pins)
                pin->Name = "Pumpe S\xFC" "d " + std::to_string(++k);
        hardware->Device->BuildFlatPinList();
    }

    void walk(const Kind& kind)
    {
        form->NewProject();
        const std::string name = place(kind);
        if (name.empty())
            return;
        describePins();
        const QByteArray placed = saved();
        const QByteArray read = readBack(name);
        EXPECT_TRUE(read == placed) << name << " read back saves other bytes " << Difference(read, placed);
        if (leaveEveryPage(name, read) == 0)
            return; // nothing to open, nothing to change
        ++kindsWithPages;

        changeValues();
        describePins(); // the pins of the layout the values give
        saved();
        leaveEveryPage(name + " with its values changed", readBack(name));
    }

    QString path;
    int kindsWithPages = 0;
};

} // namespace

TEST_P(UntouchedPages, EveryPageLeftWithoutAChangeKeepsTheProject)
{
    const std::vector<Kind> all = kinds();
    EXPECT_GE(all.size(), 468u); // every library entry, the panel's decorations and the sheet's text
    for (std::size_t k = std::size_t(GetParam()); k < all.size(); k += kParts) {
        walk(all[k]);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(kindsWithPages, 20);
}

INSTANTIATE_TEST_SUITE_P(Parts, UntouchedPages, ::testing::Range(0, kParts),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Part" + std::to_string(info.param + 1);
                         });
