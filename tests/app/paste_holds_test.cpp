// Another program holds the clipboard and the primary selection and never answers when asked for them (it
// hangs), or tells what it offers (UTF8_STRING, STRING, TEXT) but never brings it (a clipboard bridge whose
// other side is silent). Every way of pasting (Strg+V, Umschalt+Einfg, Strg+Umschalt+Einfg, the middle
// button, the context menu's "Einfügen") into every kind of field of the program where a user types pastes
// nothing and holds the program, a run's steps with it, no more than about a second: one-line fields,
// editable combo boxes (every one the program has), font boxes, spin boxes, a grid's cell editor, the quick
// search, a file dialog's name field, a run's keyboard field. An owner that answers only after 2 s has not
// answered in time: nothing either, after about a second. One that answers at once brings its text each way.
// The real program in German under openbox, keys and clicks through the X server at a person's pace. How long
// the program was held shows in its answer to the person's next keys (Strg+A, Strg+C take the clipboard from
// the owner, which tells it), for the context menu in the menu's coming; what a busy machine held the program
// back meanwhile does not count.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

#include "app/clipboard_owner.h"
#include "app/manual_program.h"
#include "app/page_rows.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/scope_places.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/memory/memory.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "net/corvel/dravo18_driver.h"
#include "net/corvel/dravo18_sim.h"
#include "net/opc/opc_client_model.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/keyboard_field.h"
#include "panel/switch_dlg.h"
#include "panel/switch_element.h"
#include "shell/dravo18_config_dlg.h"
#include "shell/library_browser.h"
#include "shell/main_window.h"
#include "shell/memory_dlg.h"
#include "shell/object_list.h"
#include "shell/opc_client_dlg.h"
#include "shell/property_dlg.h"
#include "shell/startup.h"
#include "support/held_back.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 60000;
// The pause a person leaves between two keys or clicks.
constexpr int kPauseMs = 300;
// What a paste may hold the program: about a second (a hung owner held it a quarter of a minute, a bridge
// that never brings its text five seconds).
constexpr qint64 kHoldLimitMs = 2000;
const QRect kPanelBounds(40, 60, 560, 360);
// What the person types into each field before a paste, and what the owner holds (a spin box takes both).
const QString kTyped = QStringLiteral("12");
const QString kPasted = QStringLiteral("3");
// The Dravo18 module's loopback address: one of this test process's own, as tests run side by side (this one
// with itself too) and the module's port is fixed.
std::string ModuleAddress()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral("127.50.%1.%2").arg((pid / 254) % 256).arg(pid % 254 + 1).toStdString();
}

const struct Owner {
    const char* what;
    QStringList args;
    bool pastes;
} kOwners[] = {
    {"an owner that never answers", {"mute"}, false},
    {"an owner that tells what it offers but never brings it", {"targets"}, false},
    {"an owner that answers after 2 s", {"late", "2000", kPasted}, false},
    {"an owner that answers at once", {"late", "0", kPasted}, true},
};

enum class Way { Key, MiddleButton, Menu };
const struct Paste {
    const char* what;
    Way way;
    const char* key;
} kPastes[] = {
    {"Strg+V", Way::Key, "ctrl+v"},
    {"Umschalt+Einfg", Way::Key, "shift+Insert"},
    {"Strg+Umschalt+Einfg (the selection)", Way::Key, "ctrl+shift+Insert"},
    {"the middle button (the selection)", Way::MiddleButton, nullptr},
    {"the context menu's \"Einfügen\"", Way::Menu, nullptr},
};

// Where the pointer goes in a one-line field: inside its edit, right of a short text (a click there puts the
// text cursor at its end), away from its right end (a window laid out here may differ by a few pixels).
QPoint EndOf(const QWidget& edit, const QWidget& window)
{
    return edit.mapTo(&window, QPoint(edit.width() - std::min(edit.width() / 4, 40), edit.height() / 2));
}

// In a multi-line field: right of its first line and below it.
QPoint EndOfLines(const QPlainTextEdit& field, const QWidget& window)
{
    const QWidget& area = *field.viewport();
    return area.mapTo(&window, QPoint(area.width() - 30, area.height() * 2 / 3));
}

// A field of a window on the screen: what it is and where in the window's client area the pointer goes.
struct Field {
    std::string what;
    QPoint at;
};

// Where the fields are: the window (a dialog, a page) made in this process, laid out at the size it has on
// the screen.
template <class W> void LaidOutAs(W& window, QSize client)
{
    window.show();
    window.resize(client);
    QCoreApplication::processEvents();
}

enum class Kind {
    TextElementPage,
    SwitchDialog,
    ProgramStartPage,
    FileDialog,
    ClockPage,
    RomEditor,
    OpcDialog,
    Dravo18Window,
    QuickSearch,
    RunKeyboardField,
};

struct Window {
    const char* name;
    Kind kind;
};

void PrintTo(const Window& w, std::ostream* os)
{
    *os << w.name;
}

const Window kWindows[] = {
    {"TextElementPage", Kind::TextElementPage},
    {"SwitchDialog", Kind::SwitchDialog},
    {"ProgramStartPage", Kind::ProgramStartPage},
    {"FileDialog", Kind::FileDialog},
    {"ClockPage", Kind::ClockPage},
    {"RomEditor", Kind::RomEditor},
    {"OpcDialog", Kind::OpcDialog},
    {"Dravo18Window", Kind::Dravo18Window},
    {"QuickSearch", Kind::QuickSearch},
    {"RunKeyboardField", Kind::RunKeyboardField},
};

class PasteHolds : public WindowManagerTest, public ::testing::WithParamInterface<Window> {
protected:
    void TearDown() override
    {
        form.reset();
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        WindowManagerTest::TearDown();
    }

    void pause() const { QThread::msleep(kPauseMs); }
    void key(const QString& k) const
    {
        session.Tool("xdotool", {"key", k});
        pause();
    }
    void type(const QString& text) const
    {
        session.Tool("xdotool", {"type", "--delay", QString::number(kPauseMs), text});
        pause();
    }
    // A click (or a double click) of `button` at the point of the window's client area, after the pointer
    // rested there.
    void click(const QString& window, QPoint at, const char* button = "1", int clicks = 1) const
    {
        session.Tool("xdotool",
                     {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())});
        pause();
        session.Tool("xdotool", {"click", "--repeat", QString::number(clicks), "--delay", "80", button});
        pause();
    }
    bool alive() const
    {
        QProcess& p = program->Process();
        return p.state() != QProcess::NotRunning && !p.waitForFinished(1);
    }
    std::string describe() const
    {
        return std::string(alive() ? "the program runs; " : "the program ended; ") + session.Describe() +
               "\n" + program->Process().readAll().toStdString();
    }
    int menus() const { return ProgramMenus(session, program->Process().processId()); }
    // The active window once it is another than `from` (a window that came); empty when none came.
    QString next(const QString& from) const { return session.NextActive(from, kLimitMs); }
    // Escape typed into the window; then `back` is the active window again.
    void escapeTo(const std::function<QString()>& back)
    {
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(session.WaitActive(back, kLimitMs)) << describe();
    }

    // The program in German with the project (its run with `args`), or as the program `name`.
    void start(const QStringList& args, const QString& name = QStringLiteral("marlivox40"),
               const QProcessEnvironment& extra = {})
    {
        // A German keyboard: "Einf&ügen" has its letter.
        ASSERT_TRUE(session.Tool("setxkbmap", {"de"})) << "no German keyboard layout";
        program = std::make_unique<ProgramRun>(folder(), name);
        ASSERT_TRUE(program->Copied());
        QProcessEnvironment env = program->Process().processEnvironment();
        env.insert(extra);
        program->Process().setProcessEnvironment(session.ProgramEnvironment(env));
        ASSERT_TRUE(program->Start(args));
    }
    QString folder() const { return dir.filePath(QStringLiteral("prog")); }
    QString projectPath() const { return folder() + QStringLiteral("/Felder.prj"); }
    QString editing() const { return session.Panel(false); }

    // The project with what `furnish` puts on its sheet and panel, opened in design: the panel being edited
    // is the active window.
    void startDesign(const std::function<void(PanelProject&)>& furnish)
    {
        QDir().mkpath(folder());
        {
            PanelProject write;
            furnish(write);
            write.Save(projectPath(), kPanelBounds);
        }
        start({projectPath()});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitFor([this] { return !editing().isEmpty(); }, kProgramStartLimitMs)) << describe();
        session.Tool("xdotool", {"windowactivate", "--sync", editing()});
        ASSERT_TRUE(session.WaitActive([this] { return editing(); }, kLimitMs)) << describe();
    }
    // The panel being edited as the program shows it, laid out here; the project's reader.
    TFrontplatte& designPanel(PanelProject& reader) const
    {
        reader.Open(projectPath());
        TFrontplatte& panel = reader.Window();
        LaidOutAs(panel, ClientSize(session, editing()));
        return panel;
    }
    template <class E> QPoint elementOn(const TFrontplatte& panel) const
    {
        for (TFP_Element* el : panel.RootDesign()->Elements())
            if (dynamic_cast<E*>(el))
                return CentreIn(*el, panel);
        ADD_FAILURE() << "no such element on the panel";
        return {};
    }
    // The element's page (or dialog) opened with a double click on it in the panel being edited.
    QString openElement(QPoint at)
    {
        click(editing(), at, "1", 2);
        return next(editing());
    }
    // The project with the one component `furnish` puts on its sheet, opened in design; the component's page
    // (or dialog) opened from the panel's "Konfiguration: Anwendung" list with a double click on its entry:
    // `window`, over the list's `list`. The project read here (`layout`, its `component`) lays out the
    // windows.
    void openComponent(const std::function<void(PanelProject&)>& furnish)
    {
        startDesign(furnish);
        ASSERT_FALSE(HasFatalFailure());
        layout = std::make_unique<PanelProject>();
        const QPoint button = CentreIn(*designPanel(*layout).Button("InternalBtn"), layout->Window());
        component = FindFirst<TIOBauteil>(layout->Sheet());
        ASSERT_NE(component, nullptr);
        click(editing(), button);
        list = next(editing());
        ASSERT_FALSE(list.isEmpty()) << describe();
        TObjektliste shown;
        shown.SetSheet(&layout->Sheet());
        LaidOutAs(shown, ClientSize(session, list));
        QPoint entry;
        for (QTreeWidgetItemIterator it(shown.VTree); *it && entry.isNull(); ++it)
            if (TObjektliste::NodeObject(*it) == component)
                entry = shown.VTree->viewport()->mapTo(&shown, shown.VTree->visualItemRect(*it).center());
        ASSERT_FALSE(entry.isNull()) << "no entry for the component in the list";
        click(list, entry, "1", 2);
        window = next(list);
        ASSERT_FALSE(window.isEmpty()) << describe();
    }
    // The component's window closed with Escape, then its list.
    void closeComponent()
    {
        escapeTo([&] { return list; });
        escapeTo([this] { return editing(); });
    }
    // The page the component (or element) `edit` opens, laid out here at `client`: `find` reads its fields.
    void onPage(QSize client, const std::function<int()>& edit,
                const std::function<void(TDefault_Dlg&)>& find)
    {
        TDefault_Dlg page;
        InstallPropPageServices(&page);
        WhenShown<TDefault_Dlg>([&](TDefault_Dlg& shown) {
            LaidOutAs(shown, client);
            find(shown);
            shown.reject();
        });
        edit();
        InstallPropPageServices(nullptr);
    }
    // The control of the row captioned so, of class C.
    template <class C> static C* rowControl(TDefault_Dlg& page, const AnsiString& caption)
    {
        TPropEditor* row = PageRow(page, caption);
        C* found = nullptr;
        if (row)
            for (C* c : row->PropPanel->findChildren<C*>())
                if (!found && (!std::is_same_v<C, QComboBox> || !qobject_cast<QFontComboBox*>(c)))
                    found = c;
        if (!found)
            ADD_FAILURE() << "the row " << caption << " has no such control";
        return found;
    }

    // One paste into the field of `window` as a person makes it: the field clicked, what it holds replaced by
    // what is typed, the clipboard taken by the owner, the paste; then Strg+A and Strg+C. The program answers
    // them within about a second of the paste, and the field holds what was typed (and the owner's text where
    // it brings it).
    void paste(const QString& window, const Field& field, const Paste& how, const Owner& owner)
    {
        click(window, field.at);
        key(QStringLiteral("ctrl+a"));
        type(kTyped);
        ClipboardOwner holder(session, owner.args);
        ASSERT_TRUE(holder.Held());
        HeldBack held = HeldBack::Processes(
            {program->Process().processId(), session.DisplayProcesses()[0], holder.ProcessId()});
        QElapsedTimer since;
        since.start();
        qint64 took = -1;
        switch (how.way) {
        case Way::Key:
            session.Tool("xdotool", {"key", QString::fromLatin1(how.key)});
            break;
        case Way::MiddleButton:
            session.Tool("xdotool", {"click", "2"});
            break;
        case Way::Menu:
            session.Tool("xdotool", {"key", "Menu"});
            ASSERT_TRUE(WaitFor(
                            [&] {
                                held.Sample();
                                return menus() > 0 || !alive();
                            },
                            kLimitMs) &&
                        alive())
                << "no context menu; " << describe();
            took = since.elapsed();
            pause();
            session.Tool("xdotool", {"key", "udiaeresis"});
            pause();
            // Without text the entry is disabled and the menu stays.
            if (!owner.pastes)
                session.Tool("xdotool", {"key", "Escape"});
            ASSERT_TRUE(WaitFor([this] { return menus() == 0 || !alive(); }, kLimitMs)) << "the menu stays";
            break;
        }
        // The person's next keys, a moment after the paste.
        QThread::msleep(200);
        session.Tool("xdotool", {"key", "ctrl+a"});
        QThread::msleep(200);
        session.Tool("xdotool", {"key", "ctrl+c"});
        ASSERT_TRUE(WaitFor(
                        [&] {
                            held.Sample();
                            return holder.Lost() || !alive();
                        },
                        kLimitMs) &&
                    alive())
            << "the copy did not come; " << describe();
        if (took < 0)
            took = since.elapsed();
        EXPECT_LE(took - held.Ms(), kHoldLimitMs)
            << "the program answered " << took
            << " ms after the paste, of which the busy machine held it back " << held.Ms() << " ms";
        const QString expected = kTyped + (owner.pastes ? kPasted : QString());
        QString holds;
        EXPECT_TRUE(WaitFor([&] { return (holds = ReadClipboard(session)) == expected; }, kLimitMs))
            << "the field holds \"" << holds.toStdString() << "\", not \"" << expected.toStdString() << "\"";
        holder.Stop();
        pause();
    }
    // Every way of pasting with every owner into each field of the window.
    void pasteIntoEach(const QString& window, const std::vector<Field>& fields)
    {
        ASSERT_FALSE(window.isEmpty()) << "the window did not come; " << describe();
        ASSERT_FALSE(fields.empty());
        for (const Field& field : fields)
            for (const Paste& how : kPastes)
                for (const Owner& owner : kOwners) {
                    SCOPED_TRACE(field.what + ", " + how.what + ", " + owner.what);
                    ASSERT_TRUE(session.WaitActive([&] { return window; }, kLimitMs)) << describe();
                    paste(window, field, how, owner);
                    if (HasFatalFailure())
                        return;
                }
    }

    std::unique_ptr<ProgramRun> program;
    std::unique_ptr<PanelProject> layout;
    TIOBauteil* component = nullptr;
    QString list, window;
    // The editor laid out here (the quick search's places).
    std::unique_ptr<ManualProgram> local;
    std::unique_ptr<TForm1> form;
};

TEST_P(PasteHolds, NoPasteHoldsTheProgramLongerThanASecondAndTextStillArrives)
{
    switch (GetParam().kind) {
    case Kind::TextElementPage: {
        // A text on the panel: its page's text row and its font row's name and size boxes.
        startDesign([](PanelProject& p) { p.Label("Beschriftung", QRect(20, 40, 200, 30)); });
        ASSERT_FALSE(HasFatalFailure());
        PanelProject reader;
        TFrontplatte& panel = designPanel(reader);
        const QString page = openElement(elementOn<TBeschriftung>(panel));
        ASSERT_FALSE(page.isEmpty()) << describe();
        std::vector<Field> fields;
        for (TFP_Element* el : panel.RootDesign()->Elements())
            if (auto* label = dynamic_cast<TBeschriftung*>(el))
                onPage(
                    ClientSize(session, page), [label] { return label->EditElementProperties(); },
                    [&](TDefault_Dlg& shown) {
                        auto* text = rowControl<QLineEdit>(shown, "Text");
                        auto* name = rowControl<QFontComboBox>(shown, "Schriftart");
                        auto* size = rowControl<QComboBox>(shown, "Schriftart");
                        if (text && name && size)
                            fields = {
                                {"the text row (a line)", EndOf(*text, shown)},
                                {"the font's name (a font box)", EndOf(*name->lineEdit(), shown)},
                                {"the font's size (an editable combo box)", EndOf(*size->lineEdit(), shown)}};
                    });
        pasteIntoEach(page, fields);
        ASSERT_FALSE(HasFatalFailure());
        escapeTo([this] { return editing(); });
        break;
    }
    case Kind::SwitchDialog: {
        // A switch shown as a button: its dialog's caption font box.
        startDesign([](PanelProject& p) {
            TIOBauteil* component = SheetBuilder(p.Sheet()).Place("TBTSchalter", 2000, 2000);
            if (auto* element = dynamic_cast<TSchalter*>(p.Show(component, QRect(20, 40, 0, 0)))) {
                element->Darstellung = 1;
                element->ApplyDarstellung();
            }
        });
        ASSERT_FALSE(HasFatalFailure());
        PanelProject reader;
        TFrontplatte& panel = designPanel(reader);
        const QString dialog = openElement(elementOn<TSchalter>(panel));
        ASSERT_FALSE(dialog.isEmpty()) << describe();
        std::vector<Field> fields;
        for (TFP_Element* el : panel.RootDesign()->Elements())
            if (auto* element = dynamic_cast<TSchalter*>(el)) {
                TSchalterDlg shown;
                shown.FillFrom(*element);
                LaidOutAs(shown, ClientSize(session, dialog));
                fields = {{"the caption's font (a font box)", EndOf(*shown.cbFontName->lineEdit(), shown)}};
            }
        pasteIntoEach(dialog, fields);
        ASSERT_FALSE(HasFatalFailure());
        escapeTo([this] { return editing(); });
        break;
    }
    case Kind::ProgramStartPage:
    case Kind::FileDialog: {
        // The program start's page: its "Aktion" (an editable combo box); its "Datei" row's button opens a
        // file dialog.
        openComponent([](PanelProject& p) { SheetBuilder(p.Sheet()).Place("TBTEXE", 2000, 2000); });
        ASSERT_FALSE(HasFatalFailure());
        QPoint action, browse;
        onPage(
            ClientSize(session, window), [this] { return component->EditProperties(); },
            [&](TDefault_Dlg& shown) {
                if (auto* combo = rowControl<QComboBox>(shown, "Aktion"))
                    action = EndOf(*combo->lineEdit(), shown);
                if (auto* button = rowControl<QToolButton>(shown, "Datei [*.*]"))
                    browse = CentreIn(*button, shown);
            });
        ASSERT_FALSE(action.isNull() || browse.isNull());
        if (GetParam().kind == Kind::ProgramStartPage) {
            pasteIntoEach(window, {{"\"Aktion\" (an editable combo box)", action}});
        } else {
            click(window, browse);
            const QString files = next(window);
            ASSERT_FALSE(files.isEmpty()) << describe();
            // Its texts in German, as the program shows them: they decide where its name field ends.
            const QLocale locale;
            InstallQtTranslations(kGerman);
            QPoint name;
            {
                QFileDialog shown(nullptr, QStringLiteral("Datei [*.*]"), QString(),
                                  QStringLiteral("Datei (*.*)"));
                shown.setFileMode(QFileDialog::ExistingFile);
                shown.setOption(QFileDialog::DontUseNativeDialog);
                LaidOutAs(shown, ClientSize(session, files));
                if (auto* edit = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name = EndOf(*edit, shown);
            }
            InstallQtTranslations(kEnglish);
            QLocale::setDefault(locale);
            ASSERT_FALSE(name.isNull());
            pasteIntoEach(files, {{"the file dialog's name", name}});
            ASSERT_FALSE(HasFatalFailure());
            escapeTo([&] { return window; });
        }
        ASSERT_FALSE(HasFatalFailure());
        closeComponent();
        break;
    }
    case Kind::ClockPage: {
        // A clock's page: its frequency (a spin box).
        openComponent([](PanelProject& p) { SheetBuilder(p.Sheet()).Place("TBTHiTakt", 2000, 2000); });
        ASSERT_FALSE(HasFatalFailure());
        std::vector<Field> fields;
        onPage(
            ClientSize(session, window), [this] { return component->EditProperties(); },
            [&](TDefault_Dlg& shown) {
                if (auto* spin = rowControl<QSpinBox>(shown, "Frequenz [Hz]"))
                    fields = {{"the frequency (a spin box)", EndOf(*spin->findChild<QLineEdit*>(), shown)}};
            });
        pasteIntoEach(window, fields);
        ASSERT_FALSE(HasFatalFailure());
        closeComponent();
        break;
    }
    case Kind::RomEditor: {
        // A ROM's editor: its grid's cell editor.
        openComponent([](PanelProject& p) { SheetBuilder(p.Sheet()).Place("TBTROM", 2000, 2000); });
        ASSERT_FALSE(HasFatalFailure());
        const MemoryEditorHook previous = SetMemoryEditorHook(nullptr);
        InstallMemoryEditor();
        std::vector<Field> fields;
        WhenShown<THexEditor>([&](THexEditor& shown) {
            LaidOutAs(shown, ClientSize(session, window));
            const QRect cell = shown.HexGrid->visualRect(shown.HexGrid->model()->index(0, 0));
            fields = {
                {"the grid's first cell (its cell editor)",
                 shown.HexGrid->viewport()->mapTo(&shown, QPoint(cell.right() - 8, cell.center().y()))}};
            shown.reject();
        });
        component->EditProperties();
        SetMemoryEditorHook(previous);
        pasteIntoEach(window, fields);
        ASSERT_FALSE(HasFatalFailure());
        // The cell holds a byte again: one too long is refused as the editor closes.
        click(window, fields.front().at);
        key(QStringLiteral("ctrl+a"));
        type(kTyped);
        closeComponent();
        break;
    }
    case Kind::OpcDialog: {
        // An OPC client's dialog: its server (an editable combo box).
        openComponent([](PanelProject& p) {
            std::unique_ptr<TBauteil> client = CreateStoredObject("TOPC_DA2_ReadClient");
            client->X = 2000;
            client->Y = 2000;
            p.Sheet().Add(std::move(client));
        });
        ASSERT_FALSE(HasFatalFailure());
        TOPCclientModel model;
        TOPCclientDlg shown(model);
        LaidOutAs(shown, ClientSize(session, window));
        pasteIntoEach(window,
                      {{"the server (an editable combo box)", EndOf(*shown.cbServers->lineEdit(), shown)}});
        ASSERT_FALSE(HasFatalFailure());
        // Left empty, as it came: a server typed would be looked for as the dialog closes.
        key(QStringLiteral("ctrl+a"));
        key(QStringLiteral("BackSpace"));
        closeComponent();
        break;
    }
    case Kind::Dravo18Window: {
        // A Dravo18's configuration window (its page's "Konfiguration"), connected to a module: the channel's
        // name (an editable combo box), which takes typing once the module answered.
        const std::string address = ModuleAddress();
        Dravo18UdpSim module(address);
        ASSERT_TRUE(module.sim.ok());
        openComponent([&address](PanelProject& p) {
            std::unique_ptr<TBauteil> device = CreateStoredObject("TZetrix_Dravo18");
            if (auto* hw = dynamic_cast<TBTHardware*>(device.get()))
                if (auto* dravo = dynamic_cast<TZetrix_Dravo18*>(hw->Device.get()))
                    dravo->Host = address;
            device->X = 2000;
            device->Y = 2000;
            p.Sheet().Add(std::move(device));
        });
        ASSERT_FALSE(HasFatalFailure());
        QPoint configure;
        onPage(
            ClientSize(session, window), [this] { return component->EditProperties(); },
            [&](TDefault_Dlg& shown) {
                if (TPropEditor* row = PageRow(shown, "Konfiguration"))
                    configure = CentreIn(*row->ChangeBtn, shown);
            });
        ASSERT_FALSE(configure.isNull());
        click(window, configure);
        const QString form = next(window);
        ASSERT_FALSE(form.isEmpty()) << describe();
        // All 18 names read, then the ADC reference.
        ASSERT_TRUE(WaitFor([&] { return module.module.Requests().size() >= 19; }, kLimitMs)) << describe();
        TDravo18ConfigForm shown(false);
        LaidOutAs(shown, ClientSize(session, form));
        pasteIntoEach(form, {{"the channel's name (an editable combo box)",
                              EndOf(*shown.NameCombo->lineEdit(), shown)}});
        ASSERT_FALSE(HasFatalFailure());
        escapeTo([&] { return window; });
        closeComponent();
        break;
    }
    case Kind::QuickSearch: {
        // The quick search of the main window's library.
        QDir().mkpath(folder());
        {
            PanelProject empty;
            empty.Save(projectPath(), kPanelBounds);
        }
        start({projectPath()});
        ASSERT_FALSE(HasFatalFailure());
        const auto main = [this] { return session.MainWindow(); };
        ASSERT_TRUE(WaitFor([&] { return !main().isEmpty(); }, kProgramStartLimitMs)) << describe();
        session.Tool("xdotool", {"windowactivate", "--sync", main()});
        ASSERT_TRUE(session.WaitActive(main, kLimitMs)) << describe();
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        const ScopedLanguage german(kGerman);
        local = std::make_unique<ManualProgram>();
        form = std::make_unique<TForm1>(local->options);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->FormShow({});
        form->setWindowState(Qt::WindowNoState);
        form->resize(ClientSize(session, main()));
        QCoreApplication::processEvents();
        TLibraryBrowser& browser = *form->LibraryBrowser();
        const QPoint button = CentreIn(*browser.SearchButton(), *form);
        browser.SearchBtnClick();
        QCoreApplication::processEvents();
        const QPoint edit = EndOf(*browser.SearchEdit(), *form);
        click(main(), button);
        pasteIntoEach(main(), {{"the quick search", edit}});
        ASSERT_FALSE(HasFatalFailure());
        closeWith(program->Process(), main);
        return;
    }
    case Kind::RunKeyboardField: {
        // A run's keyboard field, the run going on.
        QDir().mkpath(folder());
        {
            PanelProject write;
            TIOBauteil* keyboard = SheetBuilder(write.Sheet()).Place("TBTTastatur", 2000, 2000);
            write.Show(keyboard, QRect(20, 40, 320, 60));
            write.Save(projectPath(), kPanelBounds);
        }
        start({projectPath(), "/RUN"});
        ASSERT_FALSE(HasFatalFailure());
        const auto running = [this] { return session.Panel(true); };
        ASSERT_TRUE(session.WaitActive(running, kProgramStartLimitMs)) << describe();
        PanelProject reader;
        reader.Open(projectPath());
        TFrontplatte& panel = reader.Window();
        LaidOutAs(panel, ClientSize(session, running()));
        std::vector<Field> fields;
        for (TFP_Element* el : panel.RootDesign()->Elements())
            if (auto* field = dynamic_cast<TTastatur*>(el))
                fields = {{"the keyboard field in a run", EndOfLines(*field->Memo, panel)}};
        pasteIntoEach(running(), fields);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(session.PressUntil(
            running, QStringLiteral("Escape"), [this] { return !editing().isEmpty(); }, kLimitMs))
            << describe();
        break;
    }
    }
    closeWith(program->Process(), [this] { return session.MainWindow(); });
}

INSTANTIATE_TEST_SUITE_P(EveryField, PasteHolds, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<Window>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
