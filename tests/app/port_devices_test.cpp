// The port-I/O devices as the program registers them at start.
#include <gtest/gtest.h>

#include "core/registry.h"
#include "io/hardware_component.h"
#include "io/io_services.h"
#include "platform/hw_backends.h"
#include "shell/main_window.h"
#include "support/message_capture.h"

using namespace mx;

// Looks the port classes up by name once they are registered, builds a component from an old class
// name and takes it through one reset, calculate and stop by hand, with a register model standing
// in for the port.
TEST(PortDevicesAtStart, LegacyParallelPortRunsOnTheSimulatedBackend)
{
    RegisterComponentClasses();
    for (const char* name : {"TLPTInterface", "TRelaiskarte", "TwPort", "TrPort", "TwPort16", "TrPort16",
                             "T8255Interface", "TLCD"})
        EXPECT_NE(FindClass(name), nullptr) << name;

    // An older file's parallel-port component becomes a hardware component with the parallel-port device.
    auto component = TBTHardware::CreateForClass("TBTLPT");
    ASSERT_NE(component, nullptr);
    ASSERT_NE(component->Device, nullptr);
    EXPECT_EQ(component->Device->ClassName(), "TLPTInterface");
    EXPECT_EQ(component->InputCount, 11);
    EXPECT_EQ(component->OutputCount, 5);
    EXPECT_EQ(component->Outputs[0]->Name, "BSY");

    FakePortIo io;
    ScopedPortIo scoped(&io);
    LptRegisterModel lpt(0x378);
    io.models.push_back(&lpt);
    test::MessageCapture messages;
    // Same address as the register model above; with a different one the writes would miss it and
    // dataWrites would stay empty.
    component->Device->BaseAddress = 0x378;
    component->Device->UpdatePorts();
    // The empty pump applies to this run only; the previous one is kept and put back after
    // StopRun.
    auto pump = SetMessagePump([] {});
    component->ResetRun();
    component->Calculate();
    component->StopRun();
    SetMessagePump(pump);
    EXPECT_FALSE(lpt.dataWrites.empty());
    EXPECT_TRUE(messages.empty());
}
