// The devices on makers' controls as the program has them after its start-up: registered under their
// stored and legacy names and listed in their library categories; the real program, started on a project
// with a meM-PIO, a PC16/PC20 and a LabJack U12, reaches the control providers in its drivers folder; and
// without a provider, or with one that lacks an entry point, each page shows the driver message and then
// refuses or opens as the device decides.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "core/library_categories.h"
#include "core/project_file.h"
#include "core/registry.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/hardware_component.h"
#include "platform/control_provider.h"
#include "platform/text.h"
#include "platform/vendor_library.h"
#include "shell/main_window.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// Walks the category's default list and stops at the first exact, case-sensitive match. Wrapping
// the seed in std::string makes the comparison one of text, since two equal C strings may sit at
// different addresses.
bool Seeded(int category, const char* cls)
{
    for (const char* seed : DefaultLibraryClasses(category))
        if (std::string(seed) == cls)
            return true;
    return false;
}

// Builds a device component from its stored legacy name and puts it on the sheet at height 0.
// ASSERT_NE needs a void function and leaves only this helper, so after an unknown name the caller
// still carries on with its next step.
void Place(TPlatine& sheet, const char* legacyName, int card, int x)
{
    std::unique_ptr<TBTHardware> component = TBTHardware::CreateForClass(legacyName);
    ASSERT_NE(component, nullptr) << legacyName;
    // The card number goes in before UpdatePorts, so that call already sees the new address.
    component->Device->BaseAddress = card;
    component->Device->UpdatePorts();
    component->X = x;
    component->Y = 0;
    // The move into Add empties the unique_ptr, so the plain pointer is taken first; Relayout
    // still needs the component afterwards.
    TBTHardware* placed = component.get();
    sheet.Add(std::move(component));
    SheetBuilder(sheet).Relayout(placed);
}

} // namespace

TEST(ControlDevicesAtStartUp, RegisteredUnderTheirNamesAndListed)
{
    RegisterComponentClasses();
    // Each class is paired with the number of the library category whose default list must name
    // it.
    const std::pair<const char*, int> classes[] = {
        {"TVoltcraft_AD_USB3", 49}, {"TVoltcraft_AD_USB4", 49}, {"TBMCMEMPIO", 28},    {"TBMCUSBPIO", 28},
        {"TBMC_PC20", 28},          {"TBMCMEMADFO", 28},        {"TBMCMEMADDA", 28},   {"TBMC_USB_AD12", 28},
        {"TBMC_AD25A", 28},         {"TBMC_LIBADX", 28},        {"TAD16f", 28},        {"TLabJack_U12", 31},
    };
    EXPECT_EQ(LibraryCategory(28).FileName, std::string("bmc.bib"));
    for (const auto& [cls, category] : classes) {
        EXPECT_NE(FindClass(cls), nullptr) << cls;
        EXPECT_TRUE(Seeded(category, cls)) << cls;
    }
    // A legacy name creates the component, while the device inside reports the current class name:
    // "TBTMemPIO" must yield a device called "TBMCMEMPIO".
    for (const auto& [legacy, cls] : {std::pair{"TBTMemPIO", "TBMCMEMPIO"}, std::pair{"TBTBMC_PC20", "TBMC_PC20"},
                                      std::pair{"TBTLabJack_U12", "TLabJack_U12"}}) {
        std::unique_ptr<TBTHardware> component = TBTHardware::CreateForClass(legacy);
        ASSERT_NE(component, nullptr) << legacy;
        EXPECT_EQ(component->Device->ClassName(), cls);
    }
}

TEST(ControlDevicesAtStartUp, TheProgramRunsItsDevicesOnTheProvidersOfItsDriversFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("proj"));
    QDir().mkpath(dir.filePath("drivers"));
    // One fake library stands in for all three controls through links that differ only in name,
    // for example drivers/libmeMPIO.so.
    for (const char* control : {"meMPIO", "PC20", "ljackuwx"})
        ASSERT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_control")),
                                dir.filePath(QStringLiteral("drivers/lib%1.so").arg(control))));
    {
        // The inner block ends the project and the language setting before the program starts;
        // from here on only the saved Cards.prj matters.
        RegisterComponentClasses();
        ScopedLanguage german(0);
        TProject project;
        TPlatine& sheet = *project.MainSheet();
        Place(sheet, "TBTMemPIO", 1, 0);
        Place(sheet, "TBTBMC_PC20", 2, 400);
        Place(sheet, "TBTLabJack_U12", 0, 800);
        sheet.SelectAll(false);
        project.SaveProject(dir.filePath("proj/Cards.prj"));
    }
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    // This is a copy, so the inserted variable counts only once it is handed back, and that must
    // happen before Run because a child process receives its environment when it starts.
    QProcessEnvironment env = program.Process().processEnvironment();
    env.insert("FAKE_CTL_LOG", dir.filePath("calls.log"));
    program.Process().setProcessEnvironment(env);
    ASSERT_TRUE(program.Run({dir.filePath("proj/Cards.prj"), "/RUN"}, 60000, 2500)) << program.Output().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0);
    QFile log(dir.filePath("calls.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "no control was reached";
    const QString calls = QString::fromUtf8(log.readAll());
    // Each text may stand anywhere in the log, so the order of the calls is not checked. Entries
    // that break off, such as "put 14 (h1,", fix only the start of a call and leave the remaining
    // arguments open.
    for (const char* expected : {"create {EF954698-F5A8-11D3-8314-00105A3831C1}", "put 3 (1)", "put 14 (h1,",
                                 "create {E827D883-C8F2-11CF-BC1A-0080489D4CB5}", "put 2 (2)",
                                 "create {E46BCC05-8469-11D5-B00B-00008654A834}", "method 6 (", "method 1 ("})
        EXPECT_TRUE(calls.contains(QLatin1String(expected))) << expected << "\n" << calls.toStdString();
}

TEST(ControlDevicesAtStartUp, MissingProviderOrFunctionShowsTheMessageThenRefusesOrOpens)
{
    RegisterComponentClasses();
    BuildTranslationTable();
    struct Case {
        const char* cls;
        const char* control;
        bool opens;
    };
    // Some classes share a control, for instance TBMCMEMPIO and TBMCUSBPIO both use meMPIO.
    const Case cases[] = {
        {"TVoltcraft_AD_USB3", "AD_USB2XX", false}, {"TVoltcraft_AD_USB4", "AD_USB", false},
        {"TBMCMEMPIO", "meMPIO", false},            {"TBMCUSBPIO", "meMPIO", false},
        {"TBMCMEMADFO", "meMADfo", false},          {"TBMCMEMADDA", "meMADDA", false},
        {"TBMC_USB_AD12", "meMADDA", false},        {"TBMC_PC20", "PC20", true},
        {"TLabJack_U12", "ljackuwx", true},
    };
    // The first pass leaves the drivers folder empty; the second links the partial library under
    // each control's name. A new temporary folder per pass keeps the two apart.
    for (bool partial : {false, true}) {
        QTemporaryDir drivers;
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        InstallLibraryControlProvider();
        for (const Case& c : cases) {
            // For a control shared by two classes the link already exists the second time; that
            // call then changes nothing, and its result is not checked.
            if (partial)
                QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_control_partial")),
                            drivers.filePath(QStringLiteral("lib%1.so").arg(c.control)));
            std::unique_ptr<TPersistent> object = CreateObjectByName(c.cls);
            // release gives up ownership so that the harness below can take over the same object
            // under its interface type.
            auto* device = dynamic_cast<TIOInterface*>(object.release());
            ASSERT_NE(device, nullptr) << c.cls;
            DeviceHarness run{std::unique_ptr<TIOInterface>(device)};
            // Both recorders are new for each case and exist before the page is opened, so the
            // counts below belong to this device alone.
            MessageCapture messages;
            PageRecorder pages;
            const int result = run.Component().EditProperties();
            // The message is due exactly once whether or not the page opens. TBMC_PC20 then gives
            // one page and kPropOk, TBMCMEMPIO no page and kPropCancel.
            EXPECT_EQ(messages.messages().size(), 1u) << c.cls << (partial ? " (partial provider)" : "");
            EXPECT_EQ(messages.lastText(), AnsiToQ(DriverMissingText())) << c.cls;
            EXPECT_EQ(pages.pages.size(), c.opens ? 1u : 0u) << c.cls;
            EXPECT_EQ(result, c.opens ? kPropOk : kPropCancel) << c.cls;
        }
    }
    // Both settings outlast the loop, while the last temporary folder is already deleted;
    // resetting them keeps later tests in this process from using it.
    SetControlProvider(nullptr);
    SetDriversFolder(QString());
}
