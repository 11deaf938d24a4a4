// The RedLab boxes against the fake Universal Library: the once-a-second readings, the cold-junction
// channels, unit and filter on the pin page, the analogue output codes and the caches that outlive a run.

#include <gtest/gtest.h>

#include "drivers/makers/ul/pmd1008.h"
#include "drivers/makers/ul/redlab.h"
#include "io/pin_edit.h"
#include "ul_fixture.h"

using namespace mx;
using namespace mx::test;

namespace {

using RedLabTemp = ULRun<TPMD_Temp>;
using RedLabTempAI = ULRun<TPMD_RLTempAI>;
using RedLab31xx = ULRun<TPMD_31xx>;

// Opens pin `pin` of port `port` in the pins-and-ports panel while the device page is open and lets `fill`
// edit its page.
void editPin(int port, int pin, const std::function<void(TPropPage&)>& fill)
{
    // Needs the device page open. The port and the pin are selected first, because
    // ConfigureCurrent opens the page of whatever the panel shows.
    TPinEdit& editor = PinEditor();
    editor.SelectPort(port);
    editor.ShowPin(pin);
    PageRecorder pages;
    pages.fill = fill;
    editor.ConfigureCurrent();
}

} // namespace

TEST_F(RedLabTemp, TemperaturesReadOnceASecondWithColdJunctionChannels)
{
    install();
    make();
    EXPECT_EQ(device().BiboName(), "Meilhaus\rRedLab TEMP / TC");
    // Pins 8 and 9 of the temperature port are the cold junctions; the library knows them as
    // channels 128 and 129.
    EXPECT_EQ(device().Ports[0]->Pin(9).Label, "CJC1");
    ASSERT_EQ(configure([&](TPropPage&) {
                  editPin(0, 3, [](TPropPage& page) {
                      PageRecorder::Find<TComboProp>(page, TranslateU("Einheit"))->ItemIndex = 2;
                      PageRecorder::Find<TCheckProp>(page, TranslateU("Filter"))->Checked = true;
                  });
              }),
              kPropOk);
    fake.Value("cbTIn", 129, 0, 21.5);
    h->Start();
    fake.Take();
    // Steps alone do not trigger a reading: the clock is moved by the test, and 900 ms is still
    // short of a second. The next 200 ms make 1100 and bring one.
    h->Step(5);
    clock.AdvanceMs(900);
    h->Step();
    EXPECT_TRUE(fake.Take("cbTIn").empty());
    clock.AdvanceMs(200);
    h->Step();
    const Calls calls = fake.Take("cbTIn");
    // Eight temperature channels and two cold junctions.
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[0], "cbTIn(0,0,0,0)");
    // The third argument is the chosen unit, 2, and the last becomes 1024 with the filter ticked;
    // the other channels keep 0 for both.
    EXPECT_EQ(calls[3], "cbTIn(0,3,2,1024)");
    EXPECT_EQ(calls[8], "cbTIn(0,128,0,0)");
    EXPECT_EQ(calls[9], "cbTIn(0,129,0,0)");
    EXPECT_EQ(out("CJC1"), 21.5L);
    h->Step(3);
    EXPECT_TRUE(fake.Take("cbTIn").empty());

    // The tick count wrapping around zero restarts the interval instead of stopping the readings.
    clock.tick = 0xFFFFFC00u;
    // The jump forward is far more than a second, so this step reads and notes a tick count 1024
    // ms before the wrap.
    h->Step();
    EXPECT_EQ(fake.Take("cbTIn").size(), 10u);
    // 0x500 is 1280 ms, which carries the count past zero to 256. That step only restarts the
    // interval, so the next reading is due a second later, at 1256.
    clock.AdvanceMs(0x500);
    h->Step();
    EXPECT_TRUE(fake.Take("cbTIn").empty());
    clock.AdvanceMs(1000);
    h->Step();
    EXPECT_EQ(fake.Take("cbTIn").size(), 10u);
    h->Stop();
}

TEST_F(RedLabTemp, DigitalLinesConfiguredAtRunStartAndWrittenAtEachRunStartAndOnChange)
{
    install();
    make();
    ASSERT_EQ(configure([&](TPropPage&) {
                  editPin(1, 6, [](TPropPage& page) {
                      PageRecorder::Find<TComboProp>(page, TranslateU("Richtung"))->ItemIndex = 1;
                  });
              }),
              kPropOk);
    EXPECT_TRUE(has(fake.Take("cbDConfigBit"), "cbDConfigBit(0,1,6,1)"));
    fake.Value("cbDBitIn", 1, 2, 1);
    set("IO6", kHigh);
    h->Start();
    // Run start configures all eight lines, whatever was already sent at OK.
    EXPECT_EQ(fake.Take("cbDConfigBit").size(), 8u);
    h->Step(3);
    Calls calls = fake.Take();
    // An output is written once in three steps while an input is read in each of them.
    EXPECT_EQ(count(calls, "cbDBitOut(0,1,6,1)"), 1);
    EXPECT_EQ(count(calls, "cbDBitIn(0,1,2)"), 3);
    EXPECT_EQ(out("IO2"), kHigh);
    h->Stop();
    // The next run writes the line again at its first step, changed or not.
    h->Start();
    h->Step();
    EXPECT_EQ(count(fake.Take(), "cbDBitOut(0,1,6,1)"), 1);
    set("IO6", kLow);
    // Within a run a changed value is written at the next step.
    h->Step();
    EXPECT_EQ(count(fake.Take(), "cbDBitOut(0,1,6,0)"), 1);
    h->Stop();
}

TEST_F(RedLabTempAI, OneColdJunctionVoltagesAndTheCounter)
{
    install();
    make();
    EXPECT_EQ(device().Name, "RL TEMP/TC-AI");
    EXPECT_EQ(device().Ports.size(), 4u);
    fake.Value("cbVIn", 1, 0, -3.25);
    // Larger than a signed 32-bit number can hold (2147483647), so the count must be treated as
    // unsigned or it would come out negative.
    fake.Value("cbCIn32", 1, 0, 4000000000.0);
    set("|RST", kHigh);
    h->Start();
    fake.Take();
    // A full second has to pass before the temperature channels are read.
    clock.AdvanceMs(1000);
    h->Step();
    const Calls calls = fake.Take();
    EXPECT_TRUE(has(calls, "cbTIn(0,128,0,0)"));
    // This box has a single cold junction, so channel 129 must not be asked for.
    EXPECT_FALSE(has(calls, "cbTIn(0,129,0,0)"));
    EXPECT_TRUE(has(calls, "cbVIn(0,1,0,0)"));
    EXPECT_EQ(out("V1"), -3.25L);
    EXPECT_EQ(out("CNT"), 4000000000.0L);
    set("|RST", kLow);
    // The input was high during the step before, so this is the high-to-low change that clears the
    // counter.
    h->Step();
    EXPECT_EQ(fake.Take("cbCLoad32"), Calls{"cbCLoad32(0,1,0)"});
    // The counter port never runs: its pause runs no idle steps.
    const int idle = h->idleSteps;
    device().Counter->MachEsJetzt();
    EXPECT_EQ(h->idleSteps, idle);
    h->Stop();
}

TEST_F(RedLab31xx, OutputRangeCodesAndEveryChannelAtEachRunStart)
{
    install();
    make();
    ASSERT_EQ(device().Outputs->Pins.size(), 16u);
    ASSERT_EQ(
        configure([&](TPropPage&) {
            // Place 2 in the port list holds the analogue outputs. Choice 2 gives a range up to 20
            // with code 204, choice 1 a range from -10 with code 1, and untouched channels keep
            // code 100.
            editPin(2, 3, [](TPropPage& page) {
                PageRecorder::Find<TComboProp>(page, TranslateU("Bereich") + " ( InstaCal )")->ItemIndex = 2;
            });
            editPin(2, 4, [](TPropPage& page) {
                PageRecorder::Find<TComboProp>(page, TranslateU("Bereich") + " ( InstaCal )")->ItemIndex = 1;
            });
        }),
        kPropOk);
    EXPECT_EQ(device().Outputs->Pin(3).Max, 20.0L);
    EXPECT_EQ(device().Outputs->Pin(4).Min, -10.0L);
    EXPECT_EQ(device().Outputs->Pin(4).DriverData[2], 1);
    // Open inputs would read high, so every channel is set to 0 before three of them get their own
    // values.
    for (int n = 0; n < 16; ++n)
        set(("CH" + std::to_string(n)).c_str(), 0);
    set("CH3", 12);
    set("CH4", -2);
    set("CH0", 1);
    h->Start();
    h->Step(3);
    Calls calls = fake.Take();
    EXPECT_EQ(count(calls, "cbFromEngUnits(0,204,12)"), 1);
    // The value 12 becomes 1200 in the fake, written once although three steps ran.
    EXPECT_EQ(count(calls, "cbAOut(0,3,204,1200)"), 1);
    EXPECT_EQ(count(calls, "cbFromEngUnits(0,1,-2)"), 1);
    EXPECT_EQ(count(calls, "cbFromEngUnits(0,100,1)"), 1);
    // Every channel once in the first step (those at 0 too), nothing more while nothing changes.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("cbAOut", 0) == 0; }),
              16);
    h->Stop();
    h->Start();
    h->Step();
    calls = fake.Take();
    // A new run writes all sixteen channels again with nothing changed.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("cbAOut", 0) == 0; }),
              16);
    h->Step();
    calls = fake.Take();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("cbAOut", 0) == 0; }),
              0);
    EXPECT_EQ(device().Ports[2]->Name, TranslateU("Analog"));
    h->Stop();
}

// A file whose temperature pins carry another pin class still gets the unit page for them.
TEST_F(RedLabTemp, StoredTemperaturePinsAreTemperaturePinsAgain)
{
    install();
    make();
    // Gives the pin an analogue class on purpose; reading the record must set the temperature
    // class again and still keep the stored unit.
    device().Ports[0]->Pin(4).DriverFlags[2] = kPinAnalog;
    device().Ports[0]->Pin(4).DriverData[1] = 1;
    auto copy = NewObject<TPMD_Temp>();
    ReadRecord(*copy, Record(device()));
    EXPECT_EQ(PinClass(copy->Ports[0]->Pin(4)), kPinTemperature);
    EXPECT_EQ(copy->Ports[0]->Pin(4).DriverData[1], 1);
    // Ten temperature pins and eight digital lines.
    EXPECT_EQ(copy->Pins.size(), 18u);
}

// Port and pin names follow the language; the PMD-1008's prefix too.
TEST_F(RedLab31xx, NamesFollowTheLanguage)
{
    struct Case {
        int language;
        const char* analogIn;
        const char* control;
        const char* count;
        const char* prefix;
        const char* analogOut;
    };
    // The prefix is PMD in German only, while English and French share mLb.
    const Case cases[] = {{kGerman, "Analog IN", "Steuerung", "Zählerstand", "PMD", "Analog"},
                          {kEnglish, "Analogue IN", "Control", "Count", "mLb", "Analogue"},
                          {kFrench, "Analogique IN", "Commande", "Compteur", "mLb", "Analogique"}};
    for (const Case& c : cases) {
        // Set before the boxes are created and held for one pass of the loop, because each pass
        // checks the names of newly made boxes.
        ScopedLanguage language(c.language);
        auto pmd = NewObject<TPMD1008>();
        EXPECT_EQ(pmd->Ports[0]->Name, c.analogIn);
        EXPECT_EQ(pmd->Ports[0]->Pin(3).Name, AnsiString(c.analogIn) + "3");
        EXPECT_EQ(pmd->Praefix(), c.prefix);
        auto box = NewObject<TPMD_31xx>();
        EXPECT_EQ(box->Ports[0]->Name, c.control);
        // The same text is given for all three languages, so the expected name does not depend on
        // how Lang3 chooses.
        EXPECT_EQ(box->Ports[1]->Pin(0).Name, Lang3(c.count, c.count, c.count));
        EXPECT_EQ(box->Ports[2]->Name, c.analogOut);
    }
}
