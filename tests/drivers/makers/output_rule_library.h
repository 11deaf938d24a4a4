#pragma once
// Rigs of the output rule (output_rule.h) for devices on a maker's library: while alive, a drivers folder into
// which the rig links the built fake under the name the binding looks for, a clock that moves on every read and
// with every sleep, silent message pumping and a capture of the user messages.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "drivers/makers/output_rule.h"
#include "io/io_services.h"
#include "platform/clock.h"
#include "platform/vendor_library.h"
#include "support/message_capture.h"

namespace mx::test::outputs {

class LibraryEnv {
public:
    LibraryEnv()
    {
        EXPECT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        m_previousPump = SetMessagePump([] {});
        m_previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
    }
    ~LibraryEnv()
    {
        SetDriversFolder(QString());
        SetMessagePump(m_previousPump);
        SetSleepHook(m_previousSleep);
    }
    LibraryEnv(const LibraryEnv&) = delete;
    LibraryEnv& operator=(const LibraryEnv&) = delete;

    // Links a built fake into the drivers folder as "lib<stem>.so".
    void Install(const char* built, const char* stem)
    {
        EXPECT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath(QStringLiteral("lib%1.so").arg(stem))));
    }

    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    MessageCapture messages;

private:
    std::function<void()> m_previousPump;
    std::function<void(int)> m_previousSleep;
};

// The calls of a log whose text starts with one of the prefixes.
inline Writes Only(const Writes& calls, std::initializer_list<const char*> prefixes)
{
    Writes kept;
    for (const std::string& call : calls)
        for (const char* p : prefixes)
            if (call.rfind(p, 0) == 0) {
                kept.push_back(call);
                break;
            }
    return kept;
}

} // namespace mx::test::outputs
