/*
 * Writes small projects to disk whose run raises a message box, and builds the xdotool commands
 * that find, activate and close such a box. The writers share a pattern: place and wire
 * components, show the panel elements, save, and where the run has to fail, put a folder where it
 * wants a file. The box functions work from outside the program, through the window manager
 * session, so they see windows by title and id and not as Qt objects.
 */
#include "app/run_boxes.h"

#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QRect>
#include <QTest>
#include <gtest/gtest.h>

#include "app/panel_project.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/comm/email.h"
#include "components/files/recorder.h"
#include "core/project_file.h"
#include "platform/text.h"

namespace mx::test {

void WriteMailProject(const QString& path, int port, const QString& attachment, bool compiled)
{
    PanelProject project;
    SheetBuilder build(project.Sheet());
    build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
    TIOBauteil* reset = build.Place("TBTPowerOnReset", 2000, 5000);
    auto* mail = dynamic_cast<TBTEmailSenden*>(build.Place("TBTEmailSenden", 5000, 5000));
    // A failed ASSERT leaves just this function, before anything is saved; the caller runs on
    // unless it checks for the failure.
    ASSERT_TRUE(reset && mail);
    mail->Host = "127.0.0.1";
    mail->Port = port;
    mail->SenderAddress = "anlage@example.org";
    mail->Recipients = {"leitstand@example.org"};
    // The second line starts with a dot, which SMTP needs doubled on the way, as a lone dot ends
    // the message.
    mail->TextLines = {QToAnsi(QStringLiteral("Der Behälter ist voll.")), ".Punkt am Zeilenanfang"};
    mail->Attachments = {QToAnsi(attachment)};
    std::vector<std::pair<TIOBauteil*, int>> edge{{mail, 0}};
    if (compiled)
        edge.push_back({build.Place("TBTStop", 5000, 8000), 0});
    // The stop joins the same net as the mail, so both get the reset's edge together.
    build.Net(reset, 0, edge, 4000);
    project.ShowInRow(20, 40, 80);
    // Lives to the end of the function and so spans the save below.
    ScopedCompModMode compMod(compiled);
    project.Save(path, QRect(40, 60, 500, 350));
}

void WriteStartBoxProject(const QString& folder)
{
    PanelProject project;
    SheetBuilder build(project.Sheet());
    build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
    auto* recorder = dynamic_cast<TBTMesswertRecorder*>(build.Place("TBTMesswertRecorder", 2000, 5000));
    ASSERT_NE(recorder, nullptr);
    recorder->FilePrefix = "Fehler";
    project.ShowInRow(20, 40, 80);
    project.Save(folder + "/Start.prj", QRect(40, 60, 500, 350));
    // The folder's name has to follow FilePrefix above; mkpath makes "Data" along with it.
    ASSERT_TRUE(QDir(folder).mkpath("Data/Fehler.TXT"));
}

void WriteStopBoxProject(const QString& folder)
{
    PanelProject project;
    SheetBuilder build(project.Sheet());
    build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
    build.Net(build.Place("TBTTaktgeber", 2000, 5000), 0, {{build.Place("TBTCNT16", 5000, 5000), 0}}, 4000);
    project.ShowInRow(20, 40, 80);
    project.Save(folder + "/Stop.prj", QRect(40, 60, 500, 350));
    // Derived from the same path as the save, so the two must change together.
    ASSERT_TRUE(QDir().mkpath(RunStateFileName(folder + "/Stop.prj")));
}

QString RunBox(const WindowManagerSession& session)
{
    // Anchored at both ends: a window with anything before or after the title does not match.
    const QStringList found = session.VisibleWindows(QStringLiteral("^Marlivox 4\\.0$"));
    return found.size() == 1 ? found.first() : QString();
}

// Both waits get the full limit, so with 1000 ms the call can take 2000 ms or more.
QString EnterRunBox(const WindowManagerSession& session, int limitMs)
{
    // Kept from the look that found it: one search of a busy display may come back empty.
    QString shown;
    if (!WaitFor([&] { return !(shown = RunBox(session)).isEmpty(); }, limitMs))
        return QString();
    session.Tool("xdotool", {"windowactivate", "--sync", shown});
    return session.WaitActive([&] { return shown; }, limitMs) ? shown : QString();
}

std::string ActiveWindowText(const WindowManagerSession& session)
{
    const QString w = session.ActiveWindow();
    return "the active window is " + w.toStdString() + " \"" +
           session.Tool("xdotool", {"getwindowname", w}).value_or(QString()).trimmed().toStdString() +
           "\"\n" + session.Describe();
}

QStringList ClickArgs(QPoint at, int restMs, const QString& window)
{
    QStringList args{"mousemove"};
    if (!window.isEmpty())
        args << "--window" << window;
    args << QString::number(at.x()) << QString::number(at.y());
    // xdotool's sleep counts in seconds: 300 ms becomes 0.3, which an integer division would turn
    // into 0.
    if (restMs > 0)
        args << "sleep" << QString::number(restMs / 1000.0);
    args << "click"
         << "1";
    return args;
}

namespace {

// Where a person clicks OK in a box with that button alone, from the box's lower right corner: the box laid
// out here as the program lays out its boxes (the text only widens it).
QPoint OkFromLowerRight()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Marlivox 4.0"), QStringLiteral("Datei"),
                    QMessageBox::Ok);
    // The button's place is settled by the layout, so it is measured after the box is shown.
    box.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QAbstractButton* ok = box.button(QMessageBox::Ok);
    const QPoint centre = ok->mapTo(&box, ok->rect().center());
    // Measured from the corner because a longer text moves the button along with the right edge.
    // With the box 300x120 and the centre at 250,95 this gives 50,25; in a box 400 wide the click
    // lands at 350,95.
    return QPoint(box.width(), box.height()) - centre;
}

} // namespace

// Returns the arguments without running them. The close box is clicked in screen coordinates, the
// OK button relative to the box's window.
QStringList BoxCloseArgs(const WindowManagerSession& session, BoxClose way, const QString& box)
{
    switch (way) {
    case BoxClose::Return:
        return {"key", "Return"};
    case BoxClose::Escape:
        return {"key", "Escape"};
    case BoxClose::AltF4:
        return {"key", "alt+F4"};
    case BoxClose::CloseBox:
        return ClickArgs(session.CloseBox(box).value_or(QPoint()), kPersonsPauseMs);
    case BoxClose::OkButton: {
        const QRect client = session.ClientGeometry(box);
        // xdotool's client corner counts the frame twice: the click is placed in the window's own terms.
        return ClickArgs(QPoint(client.width(), client.height()) - OkFromLowerRight(), kPersonsPauseMs, box);
    }
    }
    return {};
}

} // namespace mx::test
