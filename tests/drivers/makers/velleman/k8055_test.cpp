/*
 * Drives the K8055 device through whole simulated runs against a fake board library and compares
 * the log of library calls with the expected one, order included. The fixture supplies a temporary
 * drivers folder into which a test links the fake; Start() then binds and opens it, Step() moves
 * values between circuit and card, and Stop() closes it. Reading the log empties it, so a
 * comparison covers just the calls since the previous one. The plain tests at the end need no
 * library: they check port layout, names per language, the saved connection and the settings page.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/registry.h"
#include "core/translation.h"
#include "drivers/makers/velleman/k8055.h"
#include "drivers/makers/velleman/k8055_binding.h"
#include "drivers/makers/velleman/register_velleman.h"
#include "fake_k8055.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

using Calls = std::vector<std::string>;

// Each test starts with an empty drivers folder, so no library is found until install() is called.
// The member order matters: clock stands before scoped, which holds its address, so the scope ends
// while the clock still exists.
class K8055Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        // Whatever an earlier test bound has to be dropped before Start() looks into the new
        // folder.
        ResetK8055BindingForTest();
        previousPump = SetMessagePump([] {});
        // A pause in the driver moves the test clock on by the same time instead of blocking. The
        // hook captures this, so TearDown() must replace it before the fixture is destroyed.
        previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
        h = DeviceHarness::Make<TK8055>();
        // Every component input driven: outputs low, counter resets high (released).
        for (const char* name : {"AO1", "AO2", "DO1", "DO2", "DO3", "DO4", "DO5", "DO6", "DO7", "DO8"})
            set(name, 0);
        set("/RC1", kHigh);
        set("/RC2", kHigh);
    }
    void TearDown() override
    {
        // The device goes first, while the drivers folder and both hooks are still in place for
        // anything its destructor does.
        h.reset();
        ResetK8055BindingForTest();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }

    // Puts a library into the drivers folder under the name the binding looks for.
    void install(const char* built = mx::test::FakeLibPath("mx_fake_k8055"))
    {
        // A link leads to the same file that the fake member was given, so the calls the driver
        // makes land in the log that Take() reads.
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath("libK8055D.so")));
    }
    // On an unknown label ASSERT_GE leaves only this helper: the failure is recorded and nothing
    // is set, but the calling test runs on.
    void set(const char* input, Extended value)
    {
        const int i = h->InputIndex(input);
        ASSERT_GE(i, 0) << input;
        h->Set(i, value);
    }
    // Uses EXPECT_GE because the ASSERT macros return without a value and so cannot stand in a
    // function with a result. An unknown label fails the test and yields -1 instead of indexing
    // with a negative number.
    Extended out(const char* output)
    {
        const int i = h->OutputIndex(output);
        EXPECT_GE(i, 0) << output;
        return i < 0 ? -1 : h->Out(i);
    }
    TK8055& device() { return h->DeviceAs<TK8055>(); }

    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    std::unique_ptr<DeviceHarness> h;
    FakeK8055 fake{mx::test::FakeLibPath("mx_fake_k8055")};
};

const Calls kReads = {"ReadAllAnalog", "ReadAllDigital", "ReadCounter(1)", "ReadCounter(2)"};

} // namespace

TEST_F(K8055Run, OpensFirstWritesEveryOutputThenOnlyChangesAndCloses)
{
    install();
    device().BaseAddress = 2;
    h->Start();
    EXPECT_FALSE(device().Inert);
    EXPECT_EQ(fake.Take(), (Calls{"OpenDevice(2)"}));
    // The expected log also fixes the order within a step: both bulk reads, then the outputs, then
    // the counters.
    h->Step();
    // The caches start with values no output can have, so outputs at 0 are written too.
    EXPECT_EQ(fake.Take(), (Calls{"ReadAllAnalog", "ReadAllDigital", "OutputAllAnalog(0,0)",
                                  "WriteAllDigital(0)", "ReadCounter(1)", "ReadCounter(2)"}));
    EXPECT_EQ(h->idleSteps > 0, true); // the pauses let the circuit go on
    h->Step(2);
    EXPECT_EQ(fake.Take(), (Calls{"ReadAllAnalog", "ReadAllDigital", "ReadCounter(1)", "ReadCounter(2)",
                                  "ReadAllAnalog", "ReadAllDigital", "ReadCounter(1)", "ReadCounter(2)"}));
    h->Stop();
    EXPECT_EQ(fake.Take(), (Calls{"CloseDevice"}));

    // The next run opens again and writes every output again, though nothing changed.
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"OpenDevice(2)", "ReadAllAnalog", "ReadAllDigital", "OutputAllAnalog(0,0)",
                                  "WriteAllDigital(0)", "ReadCounter(1)", "ReadCounter(2)"}));
    h->Stop();
}

TEST_F(K8055Run, ValueConversions)
{
    install();
    h->Start();
    h->Step();
    // Discards the open and the first full write, so that what follows shows changes only.
    fake.Take();

    // Analogue outputs: 1.0 V is raw 51 of 0..255 over 0..5 V; a change of AO2 alone sends both again.
    set("AO1", 1.0);
    h->Step();
    set("AO2", 5.0);
    h->Step();
    set("AO2", 7.5); // beyond the range: clamped to raw 255, so nothing new to send
    h->Step();
    Calls writes;
    // rfind(prefix, 0) == 0 matches at position 0 only, which makes it a starts-with test. It
    // drops the reads that each of the three steps adds.
    for (const std::string& c : fake.Take())
        if (c.rfind("Output", 0) == 0 || c.rfind("Write", 0) == 0)
            writes.push_back(c);
    // Three steps leave two writes: the clamped 7.5 gives the pair (51,255) again, which equals
    // what was sent last.
    EXPECT_EQ(writes, (Calls{"OutputAllAnalog(51,0)", "OutputAllAnalog(51,255)"}));

    // Digital outputs: strictly above 2.5 is high.
    set("DO1", 2.5);
    set("DO2", 2.51);
    set("DO8", kHigh);
    h->Step();
    // DO2 is bit 1 (2) and DO8 is bit 7 (128), together 130. DO1 at exactly 2.5 adds nothing.
    EXPECT_EQ(fake.Take(), (Calls{"ReadAllAnalog", "ReadAllDigital", "WriteAllDigital(130)", "ReadCounter(1)",
                                  "ReadCounter(2)"}));

    // Inputs: raw 255 is 5.0 V, digital bits 0..4 are DI1..DI5, counts pass unclamped.
    fake.setAnalog(255, 51);
    // 0x15 is binary 10101: bits 0, 2 and 4 are set, so DI1, DI3 and DI5 read high, DI2 and DI4
    // low.
    fake.setDigital(0x15);
    // 70000 lies above 65535, the Max of the counter pins, so a clamp on the way to C1 would show.
    fake.setCounter(1, 70000);
    fake.setCounter(2, 3);
    h->Step();
    EXPECT_DOUBLE_EQ(double(out("AI1")), 5.0);
    EXPECT_DOUBLE_EQ(double(out("AI2")), 1.0);
    const Extended di[] = {kHigh, kLow, kHigh, kLow, kHigh};
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(out(("DI" + std::to_string(n)).c_str()), di[n - 1]) << n;
    EXPECT_EQ(out("C1"), 70000);
    EXPECT_EQ(out("C2"), 3);
    h->Stop();
}

TEST_F(K8055Run, ResetPinResetsOncePerFallAndAtOnceWhenLowAtTheFirstStep)
{
    install();
    // Returns the resets since the last look at the log and throws the other calls away, so every
    // use starts a new observation period.
    auto resets = [&] {
        Calls r;
        for (const std::string& c : fake.Take())
            if (c.rfind("ResetCounter", 0) == 0)
                r.push_back(c);
        return r;
    };
    h->Start();
    h->Step();
    EXPECT_EQ(resets(), Calls{}) << "both pins high at the first step";

    set("/RC1", kLow);
    // Ten steps with the pin low give one reset: the fall counts, not the level.
    h->Step(10);
    EXPECT_EQ(resets(), (Calls{"ResetCounter(1)"}));
    set("/RC1", kHigh);
    h->Step(3);
    EXPECT_EQ(resets(), Calls{});
    set("/RC1", kLow);
    set("/RC2", kLow);
    // Both pins fall in the same step, and counter 1 is reset before counter 2.
    h->Step(2);
    EXPECT_EQ(resets(), (Calls{"ResetCounter(1)", "ResetCounter(2)"}));
    // The run ends with both pins still low. The next one must not compare them with the level
    // remembered from here, or no fall would be seen and the counters would keep their counts.
    h->Stop();

    // A pin low at the first step of a run resets its counter at once; held low, it resets nothing more.
    h->Start();
    h->Step();
    EXPECT_EQ(resets(), (Calls{"ResetCounter(1)", "ResetCounter(2)"}));
    h->Step(4);
    EXPECT_EQ(resets(), Calls{});
    set("/RC2", kHigh);
    h->Step();
    set("/RC2", kLow);
    h->Step();
    EXPECT_EQ(resets(), Calls{"ResetCounter(2)"});
    h->Stop();
}

TEST_F(K8055Run, MissingLibraryLeavesTheDeviceInertAndSilentAndIsRetriedAtTheNextRun)
{
    MessageCapture messages;
    // Written straight into the pin, as no card can deliver a value here. A step that stored a
    // default for the failed read would overwrite it.
    device().Ports[0]->Pin(0).Value = 1.5; // AI1 keeps what it had
    h->Start();
    EXPECT_TRUE(device().Inert);
    EXPECT_FALSE(device().Failed);
    EXPECT_FALSE(K8055Loaded());
    set("AO1", 3.0);
    h->Step(3);
    EXPECT_DOUBLE_EQ(double(out("AI1")), 1.5);
    h->Stop();
    EXPECT_EQ(fake.Take(), Calls{});
    EXPECT_TRUE(messages.empty());

    // The dialog opens as usual and keeps its setting.
    {
        PageRecorder pages;
        // Runs while the page is open and plays the user. A failed ASSERT_NE leaves only the
        // lambda; the address check after EditProperties() then fails as well.
        pages.fill = [](TPropPage& page) {
            auto* row = PageRecorder::Find<TSpinProp>(page, Translate("Adresse") + " [0..3]");
            ASSERT_NE(row, nullptr);
            row->SetValue(1);
        };
        EXPECT_EQ(h->Component().EditProperties(), kPropOk);
        ASSERT_EQ(pages.pages.size(), 1u);
        EXPECT_EQ(device().BaseAddress, 1);
    }
    EXPECT_TRUE(messages.empty());

    // Once the library is there, the next run binds it.
    install();
    // Nothing resets the binding between the two runs, so this shows that a failed search is not
    // remembered.
    h->Start();
    EXPECT_FALSE(device().Inert);
    h->Step();
    h->Stop();
    // Taken once into a variable, because a second Take() would find the log empty. The
    // ASSERT_FALSE must precede front() and back(), which are undefined on an empty vector.
    const Calls calls = fake.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "OpenDevice(1)");
    EXPECT_EQ(calls.back(), "CloseDevice");
    EXPECT_TRUE(messages.empty());
}

TEST_F(K8055Run, EntryPointsTheLibraryLacksAreNeverCalled)
{
    // The partial library is a different file with a log of its own, so the calls are read from
    // partial and not from the fixture's fake.
    FakeK8055 partial(mx::test::FakeLibPath("mx_fake_k8055_partial"));
    install(mx::test::FakeLibPath("mx_fake_k8055_partial"));
    set("/RC1", kLow);
    h->Start();
    set("AO1", 1.0);
    set("DO1", kHigh);
    // /RC1 low and DO1 high would call ResetCounter and WriteAllDigital. Those two, ReadAllAnalog
    // and CloseDevice are absent from the expected log, while the remaining calls keep their usual
    // order.
    h->Step(2);
    h->Stop();
    EXPECT_FALSE(device().Failed);
    EXPECT_EQ(partial.Take(),
              (Calls{"OpenDevice(0)", "ReadAllDigital", "OutputAllAnalog(51,0)", "ReadCounter(1)",
                     "ReadCounter(2)", "ReadAllDigital", "ReadCounter(1)", "ReadCounter(2)"}));
}

// ---- layout and settings

TEST(K8055, PortsAndPinsInEachLanguage)
{
    struct Case {
        int language;
        const char* port0;
        const char* ccPort;
        const char* ccPin1;
        const char* counter2;
    };
    const Case cases[] = {
        {kGerman, "Analogeingänge", "Zähler Reset", "Reset Zähler1", "Zähler 2"},
        {kEnglish, "Analogue inputs", "Counter control", "Reset counter 1", "Counter 2"},
        {kFrench, "Entrées analogiques", "Compteur reset", "Compteur reset 1", "Compteur 2"},
    };
    for (const Case& c : cases) {
        // The language is set before the device is built, since the names are checked on the fresh
        // object. The literals are UTF-8 and the names ANSI, hence Utf8ToAnsi().
        ScopedLanguage language(c.language);
        auto d = NewObject<TK8055>();
        ASSERT_EQ(d->Ports.size(), 6u);
        EXPECT_EQ(d->Ports[0]->Name, Utf8ToAnsi(c.port0)) << c.language;
        EXPECT_EQ(d->Ports[5]->Name, Utf8ToAnsi(c.ccPort)) << c.language;
        EXPECT_EQ(d->Ports[5]->Pin(0).Name, Utf8ToAnsi(c.ccPin1)) << c.language;
        EXPECT_EQ(d->Ports[4]->Pin(1).Name, Utf8ToAnsi(c.counter2)) << c.language;
    }

    auto d = NewObject<TK8055>();
    EXPECT_EQ(d->Name, "Velleman K8055");
    EXPECT_EQ(d->Praefix(), "UIO");
    EXPECT_EQ(d->BiboName(), "Velleman K8055\rUSB-Interface");
    // Counted from the computer's side: 2 analogue, 8 digital and 2 reset lines go out, while 2
    // analogue, 5 digital and 2 counters come in. The harness sees them the other way round, so
    // AO1 is an input of the component.
    EXPECT_EQ(d->OutputCount, 12);
    EXPECT_EQ(d->InputCount(), 9);
    const char* outputs[] = {"AO1", "AO2", "DO1", "DO2", "DO3",  "DO4",
                             "DO5", "DO6", "DO7", "DO8", "/RC1", "/RC2"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(d->GetOutputPinLabel(i), outputs[i]);
    const char* inputs[] = {"AI1", "AI2", "DI1", "DI2", "DI3", "DI4", "DI5", "C1", "C2"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(d->GetInputPinLabel(i), inputs[i]);
    // Kind flag and range per port.
    const bool configurable[] = {true, false, true, false, true, false};
    for (int p = 0; p < 6; ++p)
        for (auto& pin : d->Ports[p]->Pins) {
            EXPECT_EQ(pin->Configurable, configurable[p]) << pin->Label;
            // Port 4 holds the counters and alone has the wider range; its RawMax is 255 like the
            // others.
            EXPECT_EQ(pin->Max, p == 4 ? 65535 : kHigh) << pin->Label;
            EXPECT_EQ(pin->RawMax, 255) << pin->Label;
        }
}

TEST(K8055, ConnectionKeysAndDialog)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("c.ini"));
    auto d = NewObject<TK8055>();
    d->BaseAddress = 2;
    d->SaveConnection(ini, "1.UIO1");
    EXPECT_EQ(ini.ReadString("1.UIO1", "Device"), QStringLiteral("0002"));
    EXPECT_EQ(ini.ReadString("1.UIO1", "Name"), QStringLiteral("Velleman K8055"));

    struct Case {
        const char* text; // nullptr: key absent
        int address;
    };
    const Case cases[] = {{"0003", 3}, {"zz", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        if (c.text)
            ini.WriteString("2.UIO1", "Device", QString::fromUtf8(c.text));
        else
            ini.EraseSection("2.UIO1");
        // 9 is a value no case expects, so a load that left the field untouched would be noticed.
        // Unreadable text and a missing key both give 0.
        d->BaseAddress = 9;
        d->LoadConnection(ini, "2.UIO1");
        EXPECT_EQ(d->BaseAddress, c.address) << (c.text ? c.text : "absent");
    }

    // The page: one spin row 0..3 bound to the card address; the pins panel gets the six ports.
    const bool hadTable = TranslationTableBuilt();
    if (!hadTable)
        BuildTranslationTable();
    ScopedLanguage english(kEnglish);
    RegisterVellemanDevices();
    // Registration has to come first, as the object is created by class name, here in lower case.
    // release() passes ownership on to the new unique_ptr, and the static_cast is unchecked, so
    // the class must derive from TIOInterface.
    auto h = std::make_unique<DeviceHarness>(
        std::unique_ptr<TIOInterface>(static_cast<TIOInterface*>(CreateObjectByName("tk8055").release())));
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* row = PageRecorder::Find<TSpinProp>(page, "Address [0..3]");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Minimum, 0);
        EXPECT_EQ(row->Maximum, 3);
        EXPECT_EQ(PinEditor().Ports().size(), 6u);
        row->SetValue(7); // the spin edit holds only its range
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(h->Device().BaseAddress, 3);
    if (!hadTable)
        FreeTranslationTable();
}
