#pragma once
// A machine busy with other work, as a test makes it: processes spinning on the processors beside the program
// and the display, started by the test and each ended by its own id when the guard goes.

#include <memory>
#include <vector>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace mx::test {

class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (loop->waitForStarted(10000))
                m_loops.push_back(std::move(loop));
        }
    }
    ~BusyLoops()
    {
        for (const auto& loop : m_loops) {
            loop->kill();
            loop->waitForFinished(5000);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;
    int Running() const { return int(m_loops.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

} // namespace mx::test
