// The control-provider seam: controls come only from the installed provider; the library provider finds a
// control's library in the drivers folder, refuses one that lacks an entry point, passes calls through with
// their kinds, argument order and types, hands byref values back, turns failed calls into errors and frees
// each control once.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/control_provider.h"
#include "platform/vendor_library.h"
#include "support/fake_control.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// The fake accepts any class id and repeats it in its log, so this value only has to match between
// creation and the expected lines.
constexpr const char* kClass = "{11111111-2222-3333-4444-555555555555}";

// Each test gets its own empty drivers folder. The links made there lead to the built file that
// fake is also opened on, so a control made through the provider shares one set of globals with
// fake, whose scripting and log then apply to it.
class ControlProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
    }
    // The provider and the folder are process-wide. Without this reset the first expectation of a
    // later test, that no provider is installed, would depend on the order of the tests.
    void TearDown() override
    {
        SetControlProvider(nullptr);
        SetDriversFolder(QString());
    }
    void link(const char* built, const char* file)
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath(QString::fromUtf8(file))));
    }
    QTemporaryDir drivers;
    FakeControl fake{mx::test::FakeLibPath("mx_fake_control")};
};

} // namespace

TEST_F(ControlProviderTest, ControlsExistOnlyThroughAnInstalledProviderWithTheWholeInterface)
{
    link(mx::test::FakeLibPath("mx_fake_control"), "libGood.so");
    link(mx::test::FakeLibPath("mx_fake_control_partial"), "libPartial.so");
    EXPECT_EQ(CreateControl("Good", kClass), nullptr) << "no provider installed";

    InstallLibraryControlProvider();
    EXPECT_EQ(CreateControl("Missing", kClass), nullptr);
    EXPECT_EQ(CreateControl("Partial", kClass), nullptr) << "a provider without mxctl_release";
    EXPECT_EQ(CreateControl("", kClass), nullptr);
    // A refused creation is logged without a number and uses none up, so the next control is still
    // #1.
    fake.FailCreate(true);
    EXPECT_EQ(CreateControl("Good", kClass), nullptr);
    fake.FailCreate(false);
    // The returned control is a temporary that dies at the end of this statement, which is why its
    // release is already in the log taken next.
    EXPECT_NE(CreateControl("Good", kClass), nullptr);
    EXPECT_EQ(fake.Take(), (Calls{std::string("create ") + kClass + " failed", std::string("create ") + kClass + " #1",
                                  "#1 release"}));

    // A library that turns up later is found at the next creation.
    link(mx::test::FakeLibPath("mx_fake_control"), "libMissing.so");
    EXPECT_NE(CreateControl("Missing", kClass), nullptr);
}

TEST_F(ControlProviderTest, CallsPassKindsArgumentsResultsAndByrefValues)
{
    link(mx::test::FakeLibPath("mx_fake_control"), "libGood.so");
    InstallLibraryControlProvider();
    std::unique_ptr<ControlObject> control = CreateControl("Good", kClass);
    ASSERT_NE(control, nullptr);
    // The answer is tied to a first argument of 5. The call with 6 finds no match and gets 0,
    // which reads as false.
    fake.Answer(1, 5, 1);
    fake.Answer(13, 0, 2.5);
    fake.Queue(13, -1.25);
    fake.SetRef(6, 1, 77);

    EXPECT_TRUE(CtlTrue(control->Call(1, {CtlI16(5)})));
    EXPECT_FALSE(CtlTrue(control->Call(1, {CtlI16(6)})));
    // The queue ignores arguments: -1.25 is used up here although the first argument is 5. The
    // next get falls back to the fixed 2.5 for a first argument of 0.
    EXPECT_DOUBLE_EQ(CtlNumber(control->Get(13, {CtlI16(5), CtlI16(0)})), -1.25) << "queued answers first";
    EXPECT_DOUBLE_EQ(CtlNumber(control->Get(13, {CtlI16(0), CtlI16(0)})), 2.5);
    control->Put(14, {CtlI16(1), CtlI32(0x85)});
    control->Put(9, {CtlBool(true)});
    control->Put(16, {CtlI32(1), CtlI32(0), CtlF32(0.5f)});
    const std::string text = "im:10.0.0.1";
    control->Call(2, {CtlText(text.c_str()), CtlF64(1.5)});
    // Argument 0 is byref but has no scripted value, so it stays 0, while argument 1 goes from 3
    // to 77.
    mxctl_value args[] = {CtlRef(CtlI32(0)), CtlRef(CtlI32(3)), CtlI32(4)};
    control->Invoke(6, MXCTL_METHOD, args, 3);
    EXPECT_EQ(args[0].v.i, 0);
    EXPECT_EQ(args[1].v.i, 77) << "the byref argument came back";
    EXPECT_EQ(args[2].v.i, 4) << "a plain argument is never written";

    fake.Fail(14, 1);
    EXPECT_THROW(control->Put(14, {CtlI16(1), CtlI32(1)}), ControlError);
    EXPECT_NO_THROW(control->Put(14, {CtlI16(1), CtlI32(1)}));
    // Released before the log is taken, so that the release is its last line. 0x85 appears there
    // as decimal 133.
    control.reset();
    EXPECT_EQ(fake.Take("#1 "), (Calls{"#1 method 1 (h5)", "#1 method 1 (h6)", "#1 get 13 (h5,h0)", "#1 get 13 (h0,h0)",
                                      "#1 put 14 (h1,133)", "#1 put 9 (b1)", "#1 put 16 (1,0,f0.5)",
                                      "#1 method 2 ('im:10.0.0.1',d1.5)", "#1 method 6 (0,3,4)",
                                      "#1 put 14 (h1,1) failed", "#1 put 14 (h1,1)", "#1 release"}));
}
