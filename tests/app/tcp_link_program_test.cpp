// Two instances of the real program on 127.0.0.1: a server and a client program exchange 16-bit words over
// the TCP link, each run ends through its own stop component, and the run-state files show what arrived.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <utility>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "app/program_runner.h"
#include "app/tcp_link_projects.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

// Each program ends with its run (the client's about 6.4 s after its start, the server's 4 s after the client
// connected, then a one-second close delay); the exit only ends one that hangs. A busy machine may take many
// seconds to start a program.
constexpr int kSafetyExitMs = 60000;
// The whole exchange, both programs from start to end.
constexpr int kBoundMs = 90000;

// The server's run has started once its port accepts; false when the program ended first or time ran out.
bool waitUntilListening(QProcess& server, std::uint16_t port, int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        const bool accepted = probe.waitForConnected(500);
        probe.abort();
        if (accepted)
            return true;
        // Pauses, and notices a program that ended before it listened.
        if (server.waitForFinished(100) || server.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

// A compiled program ("comp.mod" beside it) in its own folder, started without waiting.
struct LinkProgram {
    LinkProgram(const QString& folder, const QString& name) : path(folder + "/" + name), run(folder, name) {}
    void start()
    {
        QProcessEnvironment env = run.Process().processEnvironment();
        env.insert("MX_EXIT_AFTER_MS", QString::number(kSafetyExitMs));
        run.Process().setProcessEnvironment(env);
        run.Process().start(path, {});
        elapsed.start();
    }
    // Ended by itself within `ms`; the lifetime is kept.
    bool finish(int ms)
    {
        if (!run.Process().waitForFinished(std::max(ms, 1))) {
            run.Process().kill();
            run.Process().waitForFinished(5000);
            lifetimeMs = elapsed.elapsed();
            return false;
        }
        lifetimeMs = elapsed.elapsed();
        return true;
    }
    std::string output() { return run.Output().toStdString(); }

    QString path;
    ProgramRun run;
    QElapsedTimer elapsed;
    qint64 lifetimeMs = -1;
};

int stateValue(const QString& file, const char* designator, const char* key)
{
    IniFile ini(file);
    return ini.ReadInteger(QStringLiteral("MAIN.") + designator, QString::fromLatin1(key), -1);
}

// Whether `pin` is output `output` of a component with this designator (ground and supply have none: any
// of them counts, the latched bits tell them apart).
bool isOutputOf(const TPlatine& sheet, const TBauteilPin* pin, const std::string& designator, int output)
{
    for (const auto& obj : sheet.Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->Designator() == designator &&
                                                            output < int(c->Outputs.size()) &&
                                                            c->Outputs[output] == pin)
            return true;
    return false;
}

using Builder = std::vector<ExpectedLink> (*)(TPlatine&, std::uint16_t);

} // namespace

// Both circuits' wires make exactly the intended connections; every other input stays open and no two
// outputs share a wire.
TEST(TcpLinkPrograms, WiresMakeExactlyTheIntendedConnections)
{
    RegisterComponentClasses();
    for (const auto& [name, build] : {std::pair<const char*, Builder>{"server", BuildTcpLinkServerCircuit},
                                      std::pair<const char*, Builder>{"lone server", BuildLoneTcpLinkServerCircuit},
                                      std::pair<const char*, Builder>{"client", BuildTcpLinkClientCircuit}}) {
        SCOPED_TRACE(name);
        TProject project;
        TPlatine& sheet = *project.MainSheet();
        std::map<std::pair<std::string, int>, std::pair<std::string, int>> expected;
        for (const ExpectedLink& l : build(sheet, 30000))
            expected[{l.to, l.input}] = {l.from, l.output};
        FakeClock fc;
        ScopedClock sc(&fc);
        sheet.PrepareSimulation();
        for (const auto& obj : sheet.Objects()) {
            auto* c = dynamic_cast<TIOBauteil*>(obj.get());
            if (!c)
                continue;
            for (int i = 0; i < int(c->Inputs.size()); ++i) {
                const auto it = expected.find({c->Designator(), i});
                const TBauteilPin* source = c->Inputs[i]->Source;
                if (it == expected.end()) {
                    EXPECT_EQ(source, nullptr) << c->Designator() << " input " << i << " should stay open";
                    continue;
                }
                EXPECT_TRUE(isOutputOf(sheet, source, it->second.first, it->second.second))
                    << c->Designator() << " input " << i << " should be driven by " << it->second.first
                    << " output " << it->second.second;
            }
            for (const auto& out : c->Outputs)
                EXPECT_LE(out->Shorted.size(), 1u) << c->Designator() << " has an output on a shared wire";
        }
        sheet.FinishSimulation();
    }
}

// The server listens first; the client connects at its run start. The server's latch holds the client's
// fixed bits and its counter counted the client's clock; the client's counter counted the server's clock.
// Each stop counter stands at the count at which its stop component ended the run.
TEST(TcpLinkPrograms, ServerAndClientExchangeWordsOverLoopback)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0) << "no free port on 127.0.0.1";
    const QString serverFolder = dir.filePath("server");
    const QString clientFolder = dir.filePath("client");
    ASSERT_TRUE(QDir().mkpath(serverFolder));
    ASSERT_TRUE(QDir().mkpath(clientFolder));
    WriteTcpLinkServerProgram(serverFolder + "/comp.mod", port);
    WriteTcpLinkClientProgram(clientFolder + "/comp.mod", port);

    QElapsedTimer total;
    total.start();
    LinkProgram server(serverFolder, "linkserver");
    LinkProgram client(clientFolder, "linkclient");
    ASSERT_TRUE(server.run.Copied());
    ASSERT_TRUE(client.run.Copied());
    server.start();
    ASSERT_TRUE(server.run.Process().waitForStarted(10000));
    ASSERT_TRUE(waitUntilListening(server.run.Process(), port, 60000))
        << "the server never accepted on 127.0.0.1:" << port << "\n"
        << server.output();
    client.start();
    const bool clientStarted = client.run.Process().waitForStarted(10000);
    const bool serverEnded = server.finish(kBoundMs - int(total.elapsed()));
    const bool clientEnded = clientStarted && client.finish(kBoundMs - int(total.elapsed()));
    const qint64 totalMs = total.elapsed();
    ASSERT_TRUE(clientStarted);
    ASSERT_TRUE(serverEnded) << "server output:\n" << server.output();
    ASSERT_TRUE(clientEnded) << "client output:\n" << client.output();
    EXPECT_LT(totalMs, kBoundMs);

    for (LinkProgram* p : {&server, &client}) {
        EXPECT_EQ(p->run.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->run.Process().exitCode(), 0);
        // Ended with its run, not by the safety exit.
        EXPECT_LT(p->lifetimeMs, kSafetyExitMs - 2000) << p->output();
    }

    const QString serverStates = serverFolder + "/COMP_Default.set";
    const QString clientStates = clientFolder + "/COMP_Default.set";
    ASSERT_TRUE(QFileInfo::exists(serverStates)) << server.output();
    ASSERT_TRUE(QFileInfo::exists(clientStates)) << client.output();
    std::cout << "[ INFO     ] server ran " << server.lifetimeMs << " ms, client " << client.lifetimeMs
              << " ms, together " << totalMs << " ms; counted at the server "
              << stateValue(serverStates, kTcpLinkReceiveCounter, "Z") << ", at the client "
              << stateValue(clientStates, kTcpLinkReceiveCounter, "Z") << "\n";
    EXPECT_EQ(stateValue(serverStates, kTcpLinkStopCounter, "Z"), kTcpLinkStopCount);
    EXPECT_EQ(stateValue(clientStates, kTcpLinkStopCounter, "Z"), kTcpLinkStopCount);
    // Client to server: the fixed bits intact, and the 200 ms clock's changes (about five a second).
    EXPECT_EQ(stateValue(serverStates, kTcpLinkLatch, "State"), kTcpLinkLatchedBits);
    EXPECT_GE(stateValue(serverStates, kTcpLinkReceiveCounter, "Z"), 3);
    // Server to client: the 800 ms clock's changes.
    EXPECT_GE(stateValue(clientStates, kTcpLinkReceiveCounter, "Z"), 2);
}
