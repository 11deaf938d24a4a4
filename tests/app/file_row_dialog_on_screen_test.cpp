// A file-write component's row "Datei" holds the user's existing file ".../neu.csv". The real program in
// German under openbox, driven with xdotool at a person's pace: a double click on the component opens its
// page, a click on the row's "…" the save dialog. Escape leaves the row as it was; Return on the dialog as it
// proposes the name asks whether to overwrite the file, "Ja" takes it, and the page's OK and Ctrl+S save the
// project: it holds ".../neu.csv", not a name the dialog made up ("neu.*"), and the file is untouched.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "app/manual_program.h"
#include "app/page_rows.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/files/file_components.h"
#include "core/translation.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "shell/property_dlg.h"
#include "shell/sheet_view.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 60000;
constexpr int kPauseMs = 300; // a person's pause before each key or click
const char* const kRow = "Datei [*.*]";

// Where the user clicks, worked out in this process on the project laid out as the program shows it: the
// component on the sheet (main window client point) and the row's "…" (page client point).
struct Places {
    QPoint component;
    QPoint browse;
    QString page; // the page's title
};

Places PlacesOf(const QString& project, QSize mainClient)
{
    Places at;
    ManualProgram program;
    PropPageServices before = GetPropPageServices();
    TDefault_Dlg page;
    InstallPropPageServices(&page);
    {
        TForm1 form(program.options);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.FormShow({});
        form.setWindowState(Qt::WindowNoState);
        form.resize(mainClient);
        EXPECT_TRUE(form.OpenProject(project));
        QCoreApplication::processEvents();
        auto* writer = FindFirst<TBTFileWrite>(*form.MainSheet());
        EXPECT_NE(writer, nullptr);
        if (writer) {
            const TRect b = writer->GetBounds();
            const QPoint centre((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
            at.component = form.SheetView()->viewport()->mapTo(&form, form.MainSheet()->ToDevice(centre));
            form.MainSheet()->SelectAllObjects(false);
            form.MainSheet()->SelectObject(writer, true);
            AtNextModalDialog([&](QWidget& w) {
                at.page = w.windowTitle();
                if (TPropEditor* row = PageRow(page, kRow))
                    for (auto* b : row->findChildren<QToolButton*>())
                        if (b->text() == QStringLiteral("…"))
                            at.browse = b->mapTo(&w, b->rect().center());
                QTest::keyClick(&KeysOf(w), Qt::Key_Escape);
            });
            form.Action(QStringLiteral("Eigenschaften"))->trigger();
        }
        form.SetProjectModified(false);
    }
    SetPropPageServices(before);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
    return at;
}

// The file the project's file-write component writes, read from the project file.
std::string FileOf(const QString& project)
{
    PanelProject reader;
    reader.Open(project);
    auto* writer = FindFirst<TBTFileWrite>(reader.Sheet());
    return writer ? AnsiToQ(writer->FileName).toStdString() : "(no file-write component)";
}

class FileRowDialogOnScreen : public WindowManagerTest {
protected:
    bool xdotool(const QStringList& args) const { return session.Tool("xdotool", args).has_value(); }
    void click(const QString& window, QPoint client, int clicks = 1) const
    {
        const std::optional<QPoint> o = session.ClientOrigin(window);
        ASSERT_TRUE(o.has_value()) << session.Describe();
        QThread::msleep(kPauseMs);
        const QPoint at = *o + client;
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        QThread::msleep(kPauseMs);
        xdotool({"click", "--repeat", QString::number(clicks), "--delay", "80", "1"});
    }
    // A key into the window, as the user types it there.
    void key(const QString& window, const QString& k) const
    {
        QThread::msleep(kPauseMs);
        xdotool({"windowactivate", "--sync", window});
        QThread::msleep(kPauseMs);
        xdotool({"key", k});
    }
    QStringList titled(const QString& title) const
    {
        return session.VisibleWindows('^' + QRegularExpression::escape(title) + '$');
    }
    // The page opened with a double click on the component, its "…" clicked: the file dialog (titled with
    // the row's caption) on the screen, or nothing.
    QString openFileDialog(const Places& at)
    {
        const QString main = session.MainWindow();
        EXPECT_FALSE(main.isEmpty()) << session.Describe();
        QString page;
        EXPECT_TRUE(WaitFor(
            [&] {
                click(main, at.component, 2);
                return WaitFor([&] { return !(page = pageWindow(at)).isEmpty(); }, kRetypeAfterMs);
            },
            kLimitMs))
            << "no page after a double click on the component\n"
            << session.Describe();
        if (page.isEmpty())
            return QString();
        pageShown = page;
        click(page, at.browse);
        QString dialog;
        EXPECT_TRUE(WaitFor(
            [&] {
                const QStringList found = titled(QString::fromUtf8(kRow));
                dialog = found.size() == 1 ? found.first() : QString();
                return !dialog.isEmpty();
            },
            kLimitMs))
            << "no file dialog after \"…\"\n"
            << session.Describe();
        return dialog;
    }
    // The component's page on the screen.
    QString pageWindow(const Places& at) const
    {
        const QStringList found = titled(at.page);
        return found.size() == 1 ? found.first() : QString();
    }
    // The page's OK (Return), then Ctrl+S in the main window until the project is written.
    void okAndSave(const QString& project, const Places& at)
    {
        key(pageShown, QStringLiteral("Return"));
        EXPECT_TRUE(WaitFor([&] { return pageWindow(at).isEmpty(); }, kLimitMs)) << session.Describe();
        const QDateTime before = QFileInfo(project).lastModified();
        EXPECT_TRUE(session.PressUntil([this] { return session.MainWindow(); }, QStringLiteral("ctrl+s"),
                                       [&] { return QFileInfo(project).lastModified() != before; }, kLimitMs))
            << session.Describe();
    }

    QString pageShown;
};

} // namespace

TEST_F(FileRowDialogOnScreen, TheSaveDialogProposesTheRowsFileAndAsksBeforeOverwritingIt)
{
    const QString folder = dir.filePath(QStringLiteral("program"));
    const QString data = folder + QStringLiteral("/Messwerte Maße µ");
    ASSERT_TRUE(QDir().mkpath(data));
    const QString file = data + QStringLiteral("/neu.csv");
    const std::string rowFile = file.toStdString();
    const QByteArray bytes("1;2\r\n");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString project = folder + QStringLiteral("/Schreiben.prj");
    {
        PanelProject p;
        SheetBuilder build(p.Sheet());
        auto* writer = dynamic_cast<TBTFileWrite*>(build.Place("TBTFileWrite", 600, 600));
        ASSERT_NE(writer, nullptr);
        writer->FileName = QToAnsi(file);
        p.Save(project, QRect(700, 60, 300, 200));
    }
    ASSERT_EQ(FileOf(project), rowFile);

    ProgramRun program(folder, "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));
    ASSERT_TRUE(program.Start({project}));
    ASSERT_TRUE(WaitFor([&] { return !session.MainWindow().isEmpty(); }, kProgramStartLimitMs))
        << program.Output().toStdString() << session.Describe();
    const Places at = PlacesOf(project, session.ClientSize(session.MainWindow()));
    ASSERT_FALSE(at.browse.isNull());
    ASSERT_FALSE(at.page.isEmpty());

    // Escape in the file dialog: the row as it was.
    {
        SCOPED_TRACE("Escape");
        const QString dialog = openFileDialog(at);
        ASSERT_FALSE(dialog.isEmpty());
        key(dialog, QStringLiteral("Escape"));
        EXPECT_TRUE(WaitFor([&] { return titled(QString::fromUtf8(kRow)).isEmpty(); }, kLimitMs))
            << session.Describe();
        okAndSave(project, at);
        EXPECT_EQ(FileOf(project), rowFile);
    }

    // Return: the file exists, so the dialog asks (a second window of its title); "Ja" takes the name.
    {
        SCOPED_TRACE("Return, Ja");
        const QString dialog = openFileDialog(at);
        ASSERT_FALSE(dialog.isEmpty());
        key(dialog, QStringLiteral("Return"));
        const bool asked = WaitFor([&] { return titled(QString::fromUtf8(kRow)).size() == 2; }, kLimitMs);
        EXPECT_TRUE(asked) << "no question whether to overwrite " << file.toStdString() << "\n"
                           << session.Describe();
        if (asked) {
            QString question;
            for (const QString& w : titled(QString::fromUtf8(kRow)))
                if (w != dialog)
                    question = w;
            key(question, QStringLiteral("alt+j"));
        }
        EXPECT_TRUE(WaitFor([&] { return titled(QString::fromUtf8(kRow)).isEmpty(); }, kLimitMs))
            << session.Describe();
        okAndSave(project, at);
        EXPECT_EQ(FileOf(project), rowFile);
    }
    EXPECT_EQ(ReadFileBytes(file), bytes);

    // Saved, the editor closes without asking; the project read again holds the file.
    closeWith(program.Process(), [this] { return session.MainWindow(); });
    EXPECT_EQ(FileOf(project), rowFile);
}
