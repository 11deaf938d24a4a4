// The Phidgets devices against the fake control: the pins after creation and after a dialog that asks the
// board for its counts (kept in a compiled program), inverted inputs, the first step writing every output,
// clamps per class, motor settings sent only on change, the advanced servo's start, a failing call that ends
// only that step, the wait that sets the run's pace, and the install warning without the library.

#include <gtest/gtest.h>

#include <QBuffer>

#include "core/folders.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/phidgets/phidgets.h"
#include "drivers/makers/phidgets/phidgets_dispatch.h"
#include "platform/ini_file.h"
#include "support/control_fixture.h"

using namespace mx;
using namespace mx::test;
using namespace mx::phidgets;

namespace {

using Calls = std::vector<std::string>;

// Builds a call the way Bare returns it from the log, so expectations compare as plain text. The
// arguments carry the log's own marks: "1,b1" is channel 1 set to true, "2,d45" is channel 2 set
// to the number 45.
std::string call(const char* kind, int dispid, const std::string& args)
{
    return std::string(kind) + " " + std::to_string(dispid) + " (" + args + ")";
}

// The using lines are needed because the base class depends on D: without them the unqualified
// names would not be found inside this template.
template <class D> class Phidgets : public ControlRun<D> {
protected:
    using ControlRun<D>::h;
    using ControlRun<D>::fake;
    using ControlRun<D>::messages;
    using ControlRun<D>::device;
    // The board `serial` chosen in the dialog (the fake answers the counts asked for).
    int accept(const char* serial)
    {
        // The serial number edit is looked up by its translated caption, so the table is built
        // before the dialog opens.
        BuildTranslationTable();
        PageRecorder pages;
        pages.fill = [&](TPropPage& p) { PageRecorder::Find<TEditProp>(p, Translate("Seriennummer"))->Text = serial; };
        return h->Component().EditProperties();
    }
    // The labels in pin order, so one comparison checks both the number of pins and their
    // sequence.
    std::vector<std::string> labels(TIOPort* port)
    {
        std::vector<std::string> out;
        for (auto& pin : port->Pins)
            out.push_back(pin->Label);
        return out;
    }
};

class InterfaceKit : public Phidgets<TPhidgets_IFK> {};
class Servo : public Phidgets<TPhidgets_Servo> {};
class AdvancedServo : public Phidgets<TPhidgets_AdvancedServo> {};
class Motor : public Phidgets<TPhidgets_Motor> {};

} // namespace

TEST_F(InterfaceKit, PinsAfterCreationAndAfterTheDialogAskedTheBoard)
{
    install(kControlName);
    make();
    EXPECT_EQ(device().BaseAddress, 0);
    EXPECT_EQ(device().DOut->Pins.size(), 8u);
    EXPECT_EQ(device().DIn->Pins.size(), 8u);
    EXPECT_EQ(device().Sensors->Pins.size(), 8u);
    EXPECT_EQ(device().OutputCount, 8);
    EXPECT_EQ(device().Name, "Interface Kit");
    EXPECT_EQ(device().BiboName(), "Phidgets\rInterface Kit");
    EXPECT_TRUE(fake.Take(" get ").empty()) << "no board without a serial number";

    // Channel -1 ties an answer to no particular channel. The counts are read without an argument,
    // and a sensor value answered under -1 also reaches S0 in a later test.
    fake.Answer(kOutputCount, -1, 4);
    fake.Answer(kInputCount, -1, 4);
    fake.Answer(kSensorCount, -1, 2);
    fake.Take();
    EXPECT_EQ(accept("4711"), kPropOk);
    EXPECT_EQ(device().BaseAddress, 4711);
    // The order matters: the counts are read after the board has attached, and the dialog closes
    // the board again instead of keeping it open for a run.
    EXPECT_EQ(Bare(fake.Take("#1 ")), (Calls{call("method", kOpen, "4711"), call("method", kWaitForAttachment, "1000"),
                                        call("get", kOutputCount, ""), call("get", kInputCount, ""),
                                        call("get", kSensorCount, ""), call("method", kClose, "")}));
    EXPECT_EQ(labels(device().DOut), (std::vector<std::string>{"DO0", "DO1", "DO2", "DO3"}));
    EXPECT_EQ(labels(device().DIn), (std::vector<std::string>{"DI0", "DI1", "DI2", "DI3"}));
    EXPECT_EQ(labels(device().Sensors), (std::vector<std::string>{"S0", "S1"}));
    EXPECT_EQ(h->Component().InputCount, 4);
    EXPECT_EQ(device().OutputCount, 4);

    // A text that is no number keeps the serial number and says so.
    EXPECT_EQ(accept("47x"), kPropOk);
    EXPECT_EQ(messages.lastText(), "'47x' is not a valid integer value");
    EXPECT_EQ(device().BaseAddress, 4711);

    // A board that does not attach leaves the pins as they were.
    fake.Fail(kWaitForAttachment, 1);
    // Eight is a decoy: if the counts were read in spite of the failed wait, the outputs would
    // grow from four to eight. The new serial number is kept all the same, as the saved "4712"
    // shows below.
    fake.Answer(kOutputCount, -1, 8);
    EXPECT_EQ(accept("4712"), kPropOk);
    EXPECT_EQ(device().DOut->Pins.size(), 4u);

    IniFile ini(QString{});
    device().SaveConnection(ini, "P");
    EXPECT_EQ(ini.ReadString("P", "SerialNo"), "4712");
    EXPECT_EQ(ini.ReadString("P", "Name"), "Interface Kit");
    // The 3 differs from the stored 4712, so the two loads can be told apart: a missing section
    // leaves 3, the written one brings 4712 back.
    device().BaseAddress = 3;
    device().LoadConnection(ini, "none");
    EXPECT_EQ(device().BaseAddress, 3) << "no key, no change";
    device().LoadConnection(ini, "P");
    EXPECT_EQ(device().BaseAddress, 4712);
}

TEST_F(InterfaceKit, CompiledProgramKeepsItsStoredPins)
{
    install(kControlName);
    make();
    // The answer of two differs from the eight pins set at creation, so asking the board would
    // show in the pin count as well as in the log.
    fake.Answer(kOutputCount, -1, 2);
    SetRuntimeMode(true);
    EXPECT_EQ(accept("99"), kPropOk);
    // Runtime mode is set outside the device, so it is switched back before the checks. The check
    // above is an EXPECT, which does not leave the test early when it fails.
    SetRuntimeMode(false);
    EXPECT_EQ(device().BaseAddress, 99);
    EXPECT_EQ(device().DOut->Pins.size(), 8u);
    EXPECT_TRUE(fake.Take(" get ").empty());
}

TEST_F(InterfaceKit, FirstStepWritesEveryOutputThenOnlyChangesAndInputsAreInverted)
{
    install(kControlName);
    make();
    device().BaseAddress = 7;
    device().UpdatePorts();
    set("DO1", 5);
    // The board's answers are crossed on purpose: true on input 0 must come out low and false on
    // input 1 high, while the sensor value 321 passes through unchanged.
    fake.Answer(kInputState, 0, 1);
    fake.Answer(kInputState, 1, 0);
    fake.Answer(kSensorValue, 2, 321);
    fake.Take();
    h->Start();
    EXPECT_EQ(Bare(fake.Take()), (Calls{call("method", kOpen, "7"), call("method", kWaitForAttachment, "1000")}));
    h->Step();
    const Calls writes = Bare(fake.Take(" put "));
    // Seven of the eight outputs are still 0, yet each is written: after the start the state of
    // the board is unknown, so the first step cannot skip any. The ASSERT guards the indexing
    // below.
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[0], call("put", kOutputState, "0,b0"));
    // The pin holds 5, not 1: the value is sent as a boolean, here true.
    EXPECT_EQ(writes[1], call("put", kOutputState, "1,b1"));
    EXPECT_EQ(out("DI0"), kLow) << "reported true";
    EXPECT_EQ(out("DI1"), kHigh) << "reported false";
    EXPECT_EQ(out("S2"), 321);
    h->Step();
    // The inputs did not change between the two steps, so nothing is sent; the change of DO1
    // afterwards gives a single write for that channel.
    EXPECT_TRUE(fake.Take(" put ").empty());
    set("DO1", 0);
    h->Step();
    EXPECT_EQ(Bare(fake.Take(" put ")), Calls{call("put", kOutputState, "1,b0")});
    h->Stop();
    EXPECT_EQ(Bare(fake.Take()), Calls{call("method", kClose, "")});
}

TEST_F(InterfaceKit, FailingCallEndsOnlyThatStepAndTheWaitSetsThePace)
{
    install(kControlName);
    make();
    fake.Answer(kSensorValue, -1, 1.5);
    h->Start();
    // The 1 makes one call fail; the step after it gets through without the failure being lifted.
    fake.Fail(kInputState, 1);
    fake.Answer(kSensorValue, -1, 2.5);
    h->Step();
    // The digital inputs are read before the sensors, so the failure keeps 2.5 from reaching S0 in
    // this step. The device is not marked as failed, and the next step delivers the value.
    EXPECT_EQ(out("S0"), 0) << "the step ended at the failing input read";
    EXPECT_FALSE(device().Failed);
    // Pace is measured on the test clock around one complete step, which has to take at least 10
    // ms.
    const auto before = clock.TickCount();
    h->Step();
    EXPECT_EQ(out("S0"), 2.5);
    EXPECT_GE(clock.TickCount() - before, 10u);
    h->Stop();

    // A board that does not attach at run start fails the run of this device.
    device().BaseAddress = 5;
    // The same kind of failure weighs more here than in a step: at run start it sets Failed.
    fake.Fail(kWaitForAttachment, 1);
    h->Start();
    EXPECT_TRUE(device().Failed);
    h->Stop();
}

TEST_F(InterfaceKit, WithoutTheLibraryTheDeviceIsInertAndTheDialogWarns)
{
    // There is no install before make, so no library is found and Control stays null. The default
    // pins must exist even so, since a program can be edited without the library.
    make();
    EXPECT_EQ(device().Control, nullptr);
    EXPECT_EQ(device().DOut->Pins.size(), 8u);
    EXPECT_EQ(accept("5"), kPropOk);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.messages().front().caption, "Phidgets");
    EXPECT_TRUE(messages.messages().front().text.startsWith("Please install \"Phidgets21 library 2.1.8\" or higher"));
    // The warning does not discard the dialog's input: the serial number is stored although no
    // board could be asked.
    EXPECT_EQ(device().BaseAddress, 5);
    // These calls carry no expectation of their own: they check that a run with a null Control
    // gets through start, step and stop.
    h->Start();
    h->Step();
    h->Stop();
}

TEST_F(Servo, SendsPositionsUnclampedEveryStep)
{
    install(kControlName);
    make();
    EXPECT_EQ(device().DOut->Pins.size(), 4u);
    EXPECT_TRUE(device().GeneralHelpTopic);
    accept("12");
    EXPECT_EQ(device().DOut->Pins.size(), 8u);
    EXPECT_EQ(device().Sensors->Pins.size(), 8u);
    // P1 shows what the board reports, not what was sent: it reads 90 below although M1 sends 200.
    fake.Answer(kPosition, 1, 90);
    h->Start();
    set("M0", -5);
    set("M1", 200);
    fake.Take();
    // Two steps with unchanged inputs send all eight positions both times, unlike the interface
    // kit, which writes changes. The values -5 and 200 go out as they stand.
    for (int step = 0; step < 2; ++step) {
        h->Step();
        const Calls puts = Bare(fake.Take(" put "));
        ASSERT_EQ(puts.size(), 8u);
        EXPECT_EQ(puts[0], call("put", kPosition, "0,d-5"));
        EXPECT_EQ(puts[1], call("put", kPosition, "1,d200"));
    }
    EXPECT_EQ(out("P1"), 90);
    h->Stop();
}

TEST_F(AdvancedServo, ClampsAndEngagesEachMotorRightAfterItsFirstPosition)
{
    install(kControlName);
    make();
    EXPECT_FALSE(device().GeneralHelpTopic);
    device().BaseAddress = 12;
    device().UpdatePorts();
    ASSERT_EQ(device().DOut->Pins.size(), 4u); // four motors before the board was asked
    fake.Take();
    const auto before = clock.TickCount();
    h->Start();
    // The start itself takes time: at least 800 ms pass on the test clock before the first step.
    EXPECT_GE(clock.TickCount() - before, 800u);
    const Calls start = Bare(fake.Take());
    EXPECT_EQ(start, (Calls{call("method", kOpen, "12"), call("method", kWaitForAttachment, "1000")}))
        << "no motor moves before its position is known";
    set("M2", 45);
    h->Step();
    Calls first;
    // Position and switch-on alternate per motor: motor 2 gets "2,d45" and then "2,b1", the others
    // start at 0. Switching on ahead of the position would let a motor move to an unknown place.
    for (int m = 0; m < 4; ++m) {
        first.push_back(call("put", kPosition, std::to_string(m) + (m == 2 ? ",d45" : ",d0")));
        first.push_back(call("put", kEngaged, std::to_string(m) + ",b1"));
    }
    EXPECT_EQ(Bare(fake.Take(" put ")), first) << "only the motors with a pin";
    struct Case {
        double value, sent;
    };
    // Positions are limited to 0..180: 200 becomes 180, -5 becomes 0, and 90.5 passes with its
    // fraction.
    for (const Case c : {Case{200, 180}, Case{-5, 0}, Case{90.5, 90.5}}) {
        set("M3", c.value);
        h->Step();
        const Calls puts = Bare(fake.Take(" put "));
        // Four puts instead of eight: the motors were switched on in the first step, so just the
        // positions follow. Index 3 is therefore motor 3.
        ASSERT_EQ(puts.size(), 4u);
        char expected[32];
        // The %g format drops needless decimals, giving "3,d180" and "3,d90.5" as the log writes
        // them.
        std::snprintf(expected, sizeof expected, "3,d%g", c.sent);
        EXPECT_EQ(puts[3], call("put", kPosition, expected)) << c.value;
    }
    h->Stop();
    EXPECT_EQ(Bare(fake.Take()), Calls{call("method", kClose, "")});
    EXPECT_TRUE(fake.Take(std::to_string(kEngaged)).empty()) << "never set back";

    // A position the board refuses leaves its motor off until a position got through.
    h->Start();
    // The refused call is motor 0's position, the first of the step, so the step ends before any
    // motor is switched on.
    fake.Fail(kPosition, 1);
    h->Step();
    EXPECT_TRUE(fake.Take(std::to_string(kEngaged)).empty());
    h->Step();
    // All four motors are switched on again although the first run had done so already: a new run
    // starts without the knowledge of the last one.
    EXPECT_EQ(fake.Take(std::to_string(kEngaged)).size(), 4u);
    h->Stop();
}

TEST_F(Motor, SettingsSentOnChangeOnlyAndClamped)
{
    install(kControlName);
    make();
    EXPECT_EQ(labels(device().DOut), (std::vector<std::string>{"V0", "A0", "B0", "C0"}));
    // Three, not four: C0 reports the motor's current and is an input pin in the same port.
    EXPECT_EQ(device().OutputCount, 3);
    fake.Answer(kCurrent, 0, 1.25);
    fake.Answer(kInputState, 0, 1);
    h->Start();
    set("V0", 150);
    set("A0", 1);
    fake.Take();
    h->Step();
    Calls puts = Bare(fake.Take(" put "));
    // Both settings are out of range: velocity 150 is cut to 100 and acceleration 1 is raised to
    // 24.51. The search leaves open the order of the puts, which is not part of this test.
    EXPECT_NE(std::find(puts.begin(), puts.end(), call("put", kVelocity, "0,d100")), puts.end());
    EXPECT_NE(std::find(puts.begin(), puts.end(), call("put", kMotorAcceleration, "0,d24.51")), puts.end());
    EXPECT_EQ(out("C0"), 1.25);
    EXPECT_EQ(out("DI0"), kLow);
    h->Step(3);
    EXPECT_TRUE(fake.Take(" put ").empty()) << "unchanged settings send nothing";
    h->Stop();
}

namespace {

// One sensor class: the counts its board answers, the labels they give, and one read of the step.
struct SensorCase {
    // A plain function pointer to the common base type lets boards of different classes share one
    // table.
    std::unique_ptr<TPhidgets> (*make)();
    std::vector<std::pair<std::int32_t, double>> counts;
    std::vector<std::string> labels;
    std::int32_t dispid; // read in the step with the pin's channel
    // The channel is given apart from the pin because they can differ in number: T2 reads channel
    // 1.
    int channel;
    std::string pin;
    int waitMs;
};

// Create is called here by hand after construction, and the result is returned as the base type so
// that every instance fits SensorCase::make.
template <class D> std::unique_ptr<TPhidgets> makeDevice()
{
    auto d = std::make_unique<D>();
    d->Create();
    return d;
}

// The class argument just completes the fixture: these tests build their own devices and do not
// call the fixture's make.
class SensorBoards : public ControlRun<TPhidgets_ACCEL> {};

} // namespace

TEST_F(SensorBoards, CountsFromTheBoardAndOneReadPerStep)
{
    install(kControlName);
    // The labels show how counts become pins. Two temperature inputs give three pins, as the
    // ambient one comes first. The encoder follows the count of 2, not the 5. The spatial board
    // has all nine pins although two of its counts are 0.
    const SensorCase cases[] = {
        {&makeDevice<TPhidgets_ACCEL>, {{kSensorOrAxisCount, 3}}, {"S0", "S1", "S2"}, kAcceleration, 2, "S2", 10},
        {&makeDevice<TPhidgets_TEMP>, {{kTemperatureInputCount, 2}}, {"TA", "T1", "T2"}, kTemperature, 1, "T2", 100},
        {&makeDevice<TPhidgets_Encoder>, {{kSensorOrAxisCount, 2}, {kEncoderInputCount, 5}}, {"S0", "S1"},
         kEncoderPosition, 1, "S1", 10},
        {&makeDevice<TPhidgets_Spatial>, {{kAxisCount, 3}, {kGyroAxisCount, 0}, {kCompassAxisCount, 0}},
         {"AX", "AY", "AZ", "GX", "GY", "GZ", "MX", "MY", "MZ"}, kMagneticField, 1, "MY", 10},
    };
    for (const SensorCase& c : cases) {
        fake.Take();
        std::unique_ptr<TPhidgets> made = c.make();
        // The name is copied now because the device moves into the harness further down, while the
        // messages still need it.
        const std::string cls = made->ClassName();
        ASSERT_NE(made->Control, nullptr) << cls;
        for (const auto& [dispid, value] : c.counts)
            fake.Answer(dispid, -1, value);
        made->BaseAddress = 21;
        // Asks the board for its counts, so the answers and the serial number must be in place
        // before this call.
        made->SetDevicePins();
        std::vector<std::string> labels;
        for (auto& pin : made->Sensors->Pins)
            labels.push_back(pin->Label);
        EXPECT_EQ(labels, c.labels) << cls;
        // The fake outlives the single case, and two boards use the same count, so the answers are
        // set back to 0 before the read value is placed.
        for (const auto& [dispid, value] : c.counts)
            fake.Answer(dispid, -1, 0);
        fake.Answer(c.dispid, c.channel, 7.5);
        DeviceHarness run{std::move(made)};
        run.Start();
        // Taken after Start, so that waiting at run start does not count towards the step.
        const auto before = clock.TickCount();
        run.Step();
        EXPECT_EQ(run.Out(c.pin), 7.5) << cls;
        EXPECT_GE(clock.TickCount() - before, std::uint32_t(c.waitMs)) << cls;
        // Together the two bounds allow one wait per step: for the temperature board at least 100
        // ms and less than 110 ms.
        EXPECT_LT(clock.TickCount() - before, std::uint32_t(c.waitMs) + 10) << cls;
        run.Stop();
        fake.Answer(c.dispid, c.channel, 0);
    }
}

TEST_F(SensorBoards, AmbientTemperatureOnTheFirstPin)
{
    install(kControlName);
    auto made = makeDevice<TPhidgets_TEMP>();
    EXPECT_EQ(made->Sensors->Pins.size(), 8u);
    fake.Answer(kAmbientTemperature, -1, 21.5);
    fake.Answer(kTemperature, 0, 80);
    DeviceHarness run{std::move(made)};
    run.Start();
    run.Step();
    EXPECT_EQ(run.Out("TA"), 21.5);
    // Channel 0 belongs to T1, the second pin, because the first is taken by the ambient value,
    // which is read without a channel.
    EXPECT_EQ(run.Out("T1"), 80) << "pin k reads input k - 1";
    run.Stop();
}

TEST_F(Motor, BoardCountsTravelInTheRecord)
{
    install(kControlName);
    make();
    // Two motors with four pins each give eight pins in DOut, six of them outputs, as C0 and C1
    // are inputs.
    for (const auto& [dispid, value] : {std::pair{kOutputCount, 2}, {kInputCount, 3}, {kMotorSensorCount, 1},
                                        {kSensorCount, 2}})
        fake.Answer(dispid, -1, value);
    accept("300");
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter writer(buffer, 4096);
        device().writeToStream(writer);
        // The writer collects data in its own buffer; without the flush the record in bytes could
        // be incomplete when it is read back.
        writer.FlushBuffer();
    }
    // The copy is given no serial number and opens no dialog, so the 300 and the pins checked
    // below must come from the record.
    auto copy = NewObject<TPhidgets_Motor>();
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TReader reader(buffer, 4096);
        copy->readFromStream(reader);
    }
    EXPECT_EQ(copy->BaseAddress, 300);
    EXPECT_EQ(labels(copy->DOut), (std::vector<std::string>{"V0", "A0", "B0", "C0", "V1", "A1", "B1", "C1"}));
    EXPECT_FALSE(copy->DOut->Pin(7).IsOutput) << "the current pins are inputs";
    EXPECT_EQ(copy->DIn->Pins.size(), 3u);
    EXPECT_EQ(copy->Sensors->Pins.size(), 1u);
    EXPECT_EQ(copy->Encoders->Pins.size(), 2u);
    EXPECT_EQ(copy->OutputCount, 6);
    // "²" is the code page's byte B2h on the pin, and the record carries it as UTF-8 (C2h B2h).
    EXPECT_EQ(copy->DOut->Pin(5).Name, "Mot 1 Acceleration [%/s\xB2]");
    EXPECT_EQ(copy->DOut->Pin(6).Name, "Mot 1 Brake [%/s\xB2]");
    for (const char* name : {"Mot 1 Acceleration [%/s\xC2\xB2]^", "Mot 1 Brake [%/s\xC2\xB2]^"})
        EXPECT_TRUE(bytes.contains(QByteArray(name))) << name;
    // C3h 82h is "Â" in UTF-8. It would appear if the bytes C2h B2h were taken for single
    // characters and encoded a second time.
    EXPECT_FALSE(bytes.contains("\xC3\x82")) << "no \"Â\"";
}
