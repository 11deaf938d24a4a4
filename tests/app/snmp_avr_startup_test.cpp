// The Teracom SNMP devices and the AVR-NET-IO as the program has them after its start-up: registered under
// their stored names and listed in their libraries; a saved project with a TCW181 and an AVR-NET-IO opens
// again and its run polls snmpd and drives a board on loopback.

#include <gtest/gtest.h>

#include "../net/line_board.h"
#include "../net/snmp/snmp_peers.h"
#include "app/manual_program.h"
#include "core/library_categories.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "io/hardware_component.h"
#include "net/avr_net_io.h"
#include "net/snmp/teracom.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Compares by content, since `name` is a std::string and the seeds are C strings; a class missing
// from the category's list gives false.
bool seeded(int category, const std::string& name)
{
    const auto& seeds = DefaultLibraryClasses(category);
    return std::find_if(seeds.begin(), seeds.end(), [&](const char* s) { return name == s; }) != seeds.end();
}

} // namespace

TEST(SnmpAndAvrAtStartUp, ProjectPollsSnmpdAndDrivesTheBoard)
{
    SnmpdAgent agent;
    ASSERT_EQ(agent.Error(), "") << "the SNMP tests need snmpd";
    LineBoard board;
    ASSERT_NE(board.Port(), 0);
    // Input 1 reads "1" and every other request gets "7", so a converter reading comes back as 7
    // counts, which the analog check below relies on.
    board.SetAnswer([](const std::string& line) { return std::string(line == "GETPORT 1" ? "1" : "7"); });

    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    MessageCapture messages;
    {
        // The inner scope destroys the form before the run flag and the folders are reset at the
        // end.
        TForm1 form(program.options);
        for (const char* cls : {"TCW100", "TCW110", "TCW112", "TCW121", "TCW122", "TCW180", "TCW181", "TCW240B",
                                "TNetAVRTCP"}) {
            // Each object lives for one pass only; this loop checks creation by stored name and
            // adds nothing to the sheet.
            std::unique_ptr<TBauteil> stored = CreateStoredObject(cls);
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_TRUE(hw && hw->Device) << cls;
            EXPECT_EQ(hw->Device->ClassName(), cls);
            // TNetAVRTCP is looked up in category 49, the TCW classes in 59.
            EXPECT_TRUE(seeded(std::string(cls) == "TNetAVRTCP" ? 49 : 59, cls)) << cls;
        }
        for (const char* cls : {"TCW181", "TNetAVRTCP"}) {
            std::unique_ptr<TBauteil> stored = CreateStoredObject(cls);
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_NE(hw, nullptr);
            // The cast picks the settings to fill in; the reference cast in the other branch
            // throws if the device is neither class.
            if (auto* tcw = dynamic_cast<TCW181*>(hw->Device.get())) {
                tcw->Client->Host = "127.0.0.1";
                tcw->Client->Port = agent.Port();
            } else {
                auto& avr = dynamic_cast<TNetAVRTCP&>(*hw->Device);
                avr.Host = "127.0.0.1";
                avr.TcpPort = board.Port();
                avr.ResponseTimeout = 200;
            }
            // Ownership passes to the sheet here, so `stored` is empty afterwards.
            form.MainSheet()->Add(std::move(stored));
        }
        const QString project = program.dir.filePath("Network.prj");
        ASSERT_TRUE(form.SaveProject(project));
        // Set before the open, because a question asked during that call has to find its answer
        // ready.
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        // The devices are looked up again on the sheet after loading, so the checks below see what
        // came from the file.
        TCW181* tcw = nullptr;
        TNetAVRTCP* avr = nullptr;
        for (const auto& obj : form.MainSheet()->Objects())
            if (auto* hw = dynamic_cast<TBTHardware*>(obj.get())) {
                // A failed cast leaves the pointer null and the search goes on; the first match is
                // kept.
                if (!tcw)
                    tcw = dynamic_cast<TCW181*>(hw->Device.get());
                if (!avr)
                    avr = dynamic_cast<TNetAVRTCP*>(hw->Device.get());
            }
        ASSERT_TRUE(tcw && avr);
        // The peers' ports are known only at run time, so matching them shows that the settings
        // went through the file.
        EXPECT_EQ(tcw->Client->Port, agent.Port());
        EXPECT_EQ(avr->TcpPort, board.Port());

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        // Steps until snmpd's relay 1 and the board's input 0 are in.
        const bool done = QTest::qWaitFor(
            [&] {
                // The condition also drives the run: each evaluation fires the simulation timer
                // once, then looks at both devices, for up to 10 seconds.
                program.sim.Fire();
                return tcw->StatusReadPort().Pin(0).Text == "1" && avr->InputPort().Pin(0).IsHigh();
            },
            10000);
        EXPECT_TRUE(done);
        EXPECT_EQ(tcw->StatusReadPort().Pin(8).Text, "1"); // DIN
        // 7 counts of 1023 on a 5 V scale are about 0.0342 V.
        EXPECT_NEAR(double(avr->AnalogPort().Pin(0).Value), 7 * 5.0 / 1023, 1e-9);
        form.StopRunFromKey();
        EXPECT_FALSE(RunActive());
        EXPECT_FALSE(tcw->Client->Active());
        // One local copy, so both searches take begin and end from the same container.
        const auto lines = board.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "GETADC 1"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "GETPORT 4"), lines.end());
    }
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
