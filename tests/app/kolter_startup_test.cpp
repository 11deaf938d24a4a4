// The Kolter cards, boxes and mini modules as the program has them after its start-up: older component names
// become the devices, the classes sit in their library category, and a saved project with an Opto-3 card opens
// again and its run drives the card's registers on the simulated port backend.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/folders.h"
#include "core/library_categories.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/cards/kolter/kolter_isa.h"
#include "io/hardware_component.h"
#include "io/io_services.h"
#include "app/sheet_builder.h"
#include "manual_program.h"
#include "platform/hw_backends.h"
#include "shell/main_window.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

// Takes one main window through creating a component for each older name, saving a TOpto3 at 0x300
// and reading it back, and a short run on the reloaded card. FakePortIo holds the register bytes
// the card reads and logs the accesses checked at the end. The message pump, run flags and folders
// outlive the test's objects, so they are reset once the form is destroyed.
TEST(KolterAtStartUp, LegacyNamesCategoryAndAnOpto3Run)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    MessageCapture messages;
    FakePortIo io;
    ScopedPortIo scoped(&io);
    io.registers[0x300] = 0x00; // every input on (active low)
    io.registers[0x301] = 0xFF;
    auto pump = SetMessagePump([] {});
    {
        TForm1 form(program.options);
        const std::pair<const char*, const char*> legacy[] = {
            {"TBTAD12", "TAD12LC"},          {"TBTOpto_3", "TOpto3"},
            {"TBTDAC4", "TDAC4"},            {"TBTADGVT", "TADGVT"},
            {"TBTPCI_Analog", "TPCIAnalogkarte"}, {"TBTPCI_Digital", "TPCIDigitalkarte"},
            {"TBTCounter1", "TCounter1"},    {"TBTDAC416", "TDAC416"},
            {"TBTVModul", "TVModul"},        {"TBTVModulUSB", "TVModulUSB"},
            {"TBTxcomUSB", "TxcomUSB"},      {"TBTVModulAD", "TVModulAD"},
            {"TBTVModulADUSB", "TVModulADUSB"}, {"TBTUSB_Counter", "TMini_Counter"},
            {"TBT_USB_DAC", "TMini_DAC"},    {"TBT_USB_IO", "TMini_IO"},
            {"TBT_USB_Proto", "TMini_Proto"}, {"TBT_USB_AD", "TMini_AD"},
            {"TBT_USB_Opto4_In", "TOpto4In"}, {"TBT_USB_Opto4_Out", "TOpto4Out"}};
        const auto& seeds = DefaultLibraryClasses(18);
        for (const auto& [old, device] : legacy) {
            auto component = TBTHardware::CreateForClass(old);
            ASSERT_NE(component->Device, nullptr) << old;
            EXPECT_EQ(component->Device->ClassName(), device);
            // Compared as std::string, since two plain char pointers would be compared by address.
            EXPECT_NE(std::find_if(seeds.begin(), seeds.end(),
                                   [name = device](const char* s) { return name == std::string(s); }),
                      seeds.end())
                << device;
        }
        EXPECT_EQ(LibraryCategory(18).FileName, std::string("kolter.bib"));

        {
            std::unique_ptr<TBauteil> stored = CreateStoredObject("TOpto3");
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_NE(hw, nullptr);
            hw->Device->BaseAddress = 0x300;
            hw->Device->UpdatePorts();
            // The sheet takes ownership here; hw only borrows the component and ends with this
            // block.
            form.MainSheet()->Add(std::move(stored));
        }
        const QString project = program.dir.filePath("Opto3.prj");
        ASSERT_TRUE(form.SaveProject(project));
        // The answer has to be in place before OpenProject(), which may ask a question on the way.
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        // Looked up afresh, so that the checks and the run use the component read from the file,
        // not the one added above.
        auto* hw = FindFirst<TBTHardware>(*form.MainSheet());
        ASSERT_NE(hw, nullptr);
        EXPECT_EQ(hw->Device->ClassName(), "TOpto3");
        EXPECT_EQ(hw->Device->Ports[1]->BaseAddress, 0x300);

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        program.sim.Fire();
        program.sim.Fire();
        form.StopRunFromKey();
        // The log is searched after the stop, so one matching write anywhere in the run is enough.
        // 0x302 is two bytes above the base, just past the input bytes at 0x300 and 0x301.
        bool outputWord = false;
        for (const auto& a : io.log)
            outputWord |= a.write && a.width == 16 && a.port == 0x302;
        EXPECT_TRUE(outputWord);
        // The inputs are inverted: 0x00 at 0x300 gives kHigh on pins 0 to 7, while pin 8 is the
        // lowest bit of the 0xFF at 0x301 and gives kLow.
        for (int n = 0; n < 8; ++n)
            EXPECT_EQ(hw->Device->Ports[1]->Pin(n).Value, kHigh) << n;
        EXPECT_EQ(hw->Device->Ports[1]->Pin(8).Value, kLow);
    }
    SetMessagePump(pump);
    SetRuntimeMode(false);
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
