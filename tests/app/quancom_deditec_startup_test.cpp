// The Quancom, DEDITEC and ETDL devices as the program has them after its start-up: registered under their
// stored names, listed in their library categories, run against their libraries from the drivers folder, and
// the ETDL library freed by the program's unload at its end.

#include <gtest/gtest.h>

#include "core/library_categories.h"
#include "core/library_unload.h"
#include "core/registry.h"
#include "drivers/makers/deditec/delib_binding.h"
#include "drivers/makers/deditec/etdl_binding.h"
#include "drivers/makers/quancom/qlib_binding.h"
#include "drivers/makers/quancom/vendor_run.h"
#include "shell/main_window.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

class MakerLibrariesAtStartUp : public VendorRun {
protected:
    void SetUp() override
    {
        VendorRun::SetUp();
        forget();
    }
    void TearDown() override
    {
        VendorRun::TearDown();
        forget();
    }
    static void forget()
    {
        ResetQLibBindingForTest();
        ResetDelibBindingForTest();
        UnloadETDLLibrary();
    }
    // A registered device class made by its stored name, in a harness.
    void byName(const char* className)
    {
        std::unique_ptr<TPersistent> object = CreateObjectByName(className);
        auto* device = dynamic_cast<TIOInterface*>(object.get());
        ASSERT_NE(device, nullptr) << className;
        object.release();
        h = std::make_unique<DeviceHarness>(std::unique_ptr<TIOInterface>(device));
        EXPECT_EQ(h->Device().ClassName(), className);
    }
    static bool seeded(int category, const char* className)
    {
        for (const char* s : DefaultLibraryClasses(category))
            if (std::string(s) == className)
                return true;
        return false;
    }
};

} // namespace

TEST_F(MakerLibrariesAtStartUp, RegisteredListedRunAndUnloaded)
{
    RegisterComponentClasses();
    struct Family {
        int category;
        const char* file;
        std::vector<const char*> classes;
    };
    const Family families[] = {
        {57,
         "Quancom.bib",
         {"TQuancom_USBREL8", "TQuancom_ReadDI", "TQuancom_WriteDO", "TQuancom_WriteDA", "TQuancom_ReadAD",
          "TQuancom_SpecialFunc"}},
        {58,
         "Deditec.bib",
         {"TDEDITEC_ReadDI", "TDEDITEC_WriteDO", "TDEDITEC_WriteDA", "TDEDITEC_ReadAD", "TDEDITEC_Timeout",
          "TDEDITEC_SpecialCmd", "TDEDITEC_GetCounter"}},
        {49, "HW_Andere.bib", {"TETDL_ReadDI", "TETDL_WriteDO", "TETDL_ReadAI"}},
    };
    for (const Family& f : families) {
        EXPECT_EQ(LibraryCategory(f.category).FileName, std::string(f.file));
        for (const char* c : f.classes) {
            EXPECT_TRUE(seeded(f.category, c)) << c;
            byName(c);
        }
    }

    FakeMe qlib(mx::test::FakeLibPath("mx_fake_qlib32"));
    FakeMe delib(mx::test::FakeLibPath("mx_fake_delib"));
    FakeMe etdl(mx::test::FakeLibPath("mx_fake_etdl"));
    install(mx::test::FakeLibPath("mx_fake_qlib32"), "QLIB32");
    install(mx::test::FakeLibPath("mx_fake_delib"), "delib");
    install(mx::test::FakeLibPath("mx_fake_etdl"), "ETDL");

    byName("TQuancom_USBREL8");
    for (int i = 0; i < 8; ++i)
        h->Set(i, i == 0 ? kHigh : kLow); // R1 on
    h->Start();
    h->Step();
    h->Stop();
    EXPECT_EQ(qlib.Take(),
              (Calls{"OpenCard(64,0)", "WriteDO8(77,0,1,0)", "WriteDO8(77,0,0,0)", "CloseCard(77)"}));

    byName("TDEDITEC_ReadDI");
    h->Start();
    h->Step();
    h->Stop();
    EXPECT_TRUE(delib.Take().empty()); // no interface chosen: the block opens nothing

    byName("TETDL_ReadDI");
    h->Start();
    h->Step();
    h->Stop();
    EXPECT_EQ(etdl.Take(), (Calls{"Connect(0)", "ReadDigital(0,0,0)", "ReadDigital(0,0,0)", "Disconnect"}));
    EXPECT_TRUE(messages.empty());

    // The main window's close frees the ETDL library once; the others stay bound.
    EXPECT_TRUE(EtdlLoaded());
    UnloadBoundLibraries();
    EXPECT_FALSE(EtdlLoaded());
    EXPECT_TRUE(QlibLoaded());
    EXPECT_TRUE(DelibLoaded());
}
