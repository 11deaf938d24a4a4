#pragma once
// Another program of the desktop holding the X clipboard and the primary selection (bin/mx_clipboard_owner,
// see clipboard_owner/clipboard_owner.cpp), for the paste tests on a window manager's display; and what a
// person sees there of a paste: the clipboard's text read by another program, the program's menus.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "app/window_manager_session.h"
#include "support/test_paths.h"

namespace mx::test {

class ClipboardOwner {
public:
    // Started with the helper's arguments (its mode and what it holds); Held() once it holds them.
    ClipboardOwner(const WindowManagerSession& session, const QStringList& args, int limitMs = 30000)
    {
        m_process.setProcessEnvironment(session.ProgramEnvironment(QProcessEnvironment::systemEnvironment()));
        m_process.start(QString::fromUtf8(BuildPath("bin/mx_clipboard_owner")), args);
        m_held = WaitFor(
                     [&] {
                         read(100);
                         return m_said.contains("held\n") || m_process.state() == QProcess::NotRunning;
                     },
                     limitMs) &&
                 m_said.contains("held\n");
    }
    ~ClipboardOwner() { Stop(); }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool Held() const { return m_held; }
    // Another program took the clipboard from it (the modes that speak the X protocol themselves tell it).
    bool Lost()
    {
        read(20);
        return m_said.contains("lost\n");
    }
    qint64 ProcessId() const { return m_process.processId(); }
    // It quits: the X server leaves the clipboard and the selection without an owner.
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }

private:
    // QProcess learns of its output only while it is asked (no event loop runs in these tests).
    void read(int waitMs)
    {
        m_process.waitForReadyRead(waitMs);
        m_said += m_process.readAllStandardOutput();
    }

    QProcess m_process;
    QByteArray m_said;
    bool m_held = false;
};

// The clipboard's text as another program reads it.
inline QString ReadClipboard(const WindowManagerSession& session)
{
    return RunTool(QString::fromUtf8(BuildPath("bin/mx_clipboard_owner")), {"read"},
                   session.ProgramEnvironment(QProcessEnvironment::systemEnvironment()))
        .value_or(QString());
}

// The menus of the program `pid` on the screen: its windows the window manager does not frame, taller than a
// tool tip.
inline int ProgramMenus(const WindowManagerSession& session, qint64 pid)
{
    int found = 0;
    for (const QString& w :
         session.Tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)})
             .value_or(QString())
             .split('\n', Qt::SkipEmptyParts)) {
        const QString info = session.Tool("xwininfo", {"-id", w}).value_or(QString());
        const QRegularExpressionMatch height =
            QRegularExpression(QStringLiteral("Height: (\\d+)")).match(info);
        found += info.contains("Override Redirect State: yes") && height.hasMatch() &&
                 height.captured(1).toInt() >= 100;
    }
    return found;
}

} // namespace mx::test
