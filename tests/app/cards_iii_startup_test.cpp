// The parallel-port and ISA boards, the Hygrosens USB cards and the SERAI and CompuLAB USB boxes as the
// program registers them at start.
#include <gtest/gtest.h>

#include "core/library_categories.h"
#include "core/registry.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "io/io_services.h"
#include "platform/hw_backends.h"
#include "platform/usb_transports.h"
#include "shell/main_window.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;

// Each legacy class name goes through CreateForClass, and the component that comes back is checked
// for its device class and its input and output counts. TBTSerai812USB, for example, must yield a
// TSerai812_USB device with 0 inputs and 21 outputs.
TEST(CardsAtStart, BoardsAndBoxesAreRegisteredUnderTheirOldNames)
{
    RegisterComponentClasses();
    struct Case {
        const char* legacy;
        const char* device;
        int inputs, outputs;
    };
    const Case cases[] = {
        {"TBTWatchdogRelaiskarte", "TWatchdogRel", 8, 4}, {"TBTELV_Analyzer", "TELVAnalyser", 12, 12},
        {"TBTCSI7001", "TCSI7001", 8, 8},                 {"TBTPIO32", "TPIO32", 32, 32},
        {"TBTADA8", "TADA8", 8, 8},                       {"TBTADA16_2", "TADA162", 8, 8},
        {"TBTCompuLabUSB", "TCompulab_USB", 8, 11},       {"TBTSerai812USB", "TSerai812_USB", 0, 21},
    };
    for (const Case& c : cases) {
        auto component = TBTHardware::CreateForClass(c.legacy);
        // The fatal ASSERTs end the test on a null component or device, because the checks after
        // them dereference both.
        ASSERT_NE(component, nullptr) << c.legacy;
        ASSERT_NE(component->Device, nullptr) << c.legacy;
        EXPECT_EQ(component->Device->ClassName(), c.device);
        EXPECT_EQ(component->InputCount, c.inputs) << c.legacy;
        EXPECT_EQ(component->OutputCount, c.outputs) << c.legacy;
    }
    for (const char* name : {"THT_USB_REL", "THT_USB_32In32Out", "THT_USB_8841"})
        EXPECT_NE(FindClass(name), nullptr) << name;
    // The library offers them under their makers.
    const auto& hygrosens = DefaultLibraryClasses(32);
    // The list holds C strings, so the lambda builds a std::string to compare the text; a plain ==
    // would compare addresses.
    EXPECT_NE(std::find_if(hygrosens.begin(), hygrosens.end(),
                           [](const char* n) { return std::string(n) == "THT_USB_8841"; }),
              hygrosens.end());
    // The shipped USB buses: libusb for the EZ-USB boxes, none for the CompuLAB box.
    EXPECT_NE(dynamic_cast<LinuxEzUsbBus*>(&GetEzUsbBus()), nullptr);
    EXPECT_NE(dynamic_cast<NoCompuLabUsbBus*>(&GetCompuLabUsbBus()), nullptr);
}

TEST(CardsAtStart, Pio32RunsOnTheSimulatedBackend)
{
    RegisterComponentClasses();
    auto component = TBTHardware::CreateForClass("TBTPIO32");
    ASSERT_NE(component, nullptr);
    FakePortIo io;
    // Declared after io and so destroyed before it, which keeps the fake alive for as long as this
    // object exists.
    ScopedPortIo scoped(&io);
    test::MessageCapture messages;
    component->Device->BaseAddress = 0x300;
    component->Device->UpdatePorts();
    // Port 0x302 is the base address 0x300 plus 2, the same port on which a write is looked for
    // below.
    io.registers[0x302] = 0x04;
    // An empty pump stands in during the run; the previous one is kept and put back after StopRun.
    auto pump = SetMessagePump([] {});
    component->ResetRun();
    component->Calculate();
    component->StopRun();
    SetMessagePump(pump);
    bool wordWritten = false;
    // One 16-bit write to 0x302 anywhere in the log is enough; its value and position don't
    // matter.
    for (const auto& a : io.log)
        wordWritten |= a.write && a.width == 16 && a.port == 0x302;
    EXPECT_TRUE(wordWritten);
    EXPECT_TRUE(messages.empty());
}

TEST(CardsAtStart, PagesSpeakTheUsersLanguage)
{
    RegisterComponentClasses();
    // The table is freed at the end only if this test built it, so one that existed before stays
    // in place.
    const bool hadTable = TranslationTableBuilt();
    if (!hadTable)
        BuildTranslationTable();
    {
        // The inner block ends the language override before the table may be freed.
        ScopedLanguage english(1);
        struct Case {
            const char* legacy;
            std::vector<const char*> rows;
        };
        const Case cases[] = {
            {"TBTADA16_2", {"Base address [hex]", "Resolution"}},
            {"TBTWatchdogRelaiskarte", {"LPT1=0378 LPT2=0278 LPT3=03BC"}},
            {"TBTSerai812USB", {"Device", "Port C"}},
            {"TBTCompuLabUSB", {"Device", "DI0 .. DI3", "DI4 .. DI7"}},
        };
        for (const Case& c : cases) {
            // A fresh recorder for each case means the count of 1 covers this component's page
            // alone.
            test::PageRecorder pages;
            auto component = TBTHardware::CreateForClass(c.legacy);
            ASSERT_NE(component, nullptr) << c.legacy;
            component->EditProperties();
            ASSERT_EQ(pages.pages.size(), 1u) << c.legacy;
            for (const char* row : c.rows)
                EXPECT_TRUE(pages.pages[0].HasRow(row)) << c.legacy << ": " << row;
        }
    }
    if (!hadTable)
        FreeTranslationTable();
}
