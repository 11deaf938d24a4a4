// The Kelvo12 dialogs' model without a window: what each channel shows, the resets of a mode change, the
// program-wide language, labels, the last configuration, the USB upload on a pty, and the network form's live
// view, toggle and upload against a module on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QFile>
#include <QTemporaryDir>

#include "core/numtext.h"
#include "core/translation.h"
#include "net/corvel/corvel_fixture.h"
#include "net/corvel/corvel_sim.h"
#include "net/corvel/kelvo12.h"
#include "net/corvel/kelvo12_form.h"
#include "net/corvel/kelvo12_sim.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

class LanguageGuard {
public:
    LanguageGuard() : m_index(LanguageIndex()) {}
    ~LanguageGuard() { SetLanguageIndex(m_index); }

private:
    int m_index;
};

class Kelvo12FormTest : public CorvelTest {
protected:
    QTemporaryDir folder;
    LanguageGuard language;
    MessageCapture messages;
};

} // namespace

TEST_F(Kelvo12FormTest, ChannelsShowWhatTheirModeAllows)
{
    TKelvo12Form f(false, false, folder.path() + "/");
    f.SelectChannel(3);
    EXPECT_EQ(f.ModeItems.size(), 5u); // B channels have no ADC
    f.SetMode(5, true);
    EXPECT_EQ(f.Current().Mode, kModeDisabled);
    EXPECT_EQ(f.ListLine(), 8);

    f.SelectChannel(6);
    EXPECT_EQ(f.ModeItems.size(), 6u);
    f.SetMode(kModeAdc, true);
    EXPECT_TRUE(f.Shown.limits && f.Shown.sensor && f.Shown.vref && f.Shown.limitLabels);
    EXPECT_FALSE(f.Shown.alarm);
    EXPECT_EQ(f.Current().Name, "C0-ADC");
    EXPECT_EQ(f.Current().UnitText, "V");
    EXPECT_EQ(f.Current().HighLimit, 4.0);
    f.SetHighText("2.5");
    EXPECT_EQ(f.HighLimitLabel, LocalizeDecimalSeparator("2.50") + " V = 0200h");
    f.SetVrefSource(1);
    EXPECT_EQ(f.Current().VrefMillivolts, 1100);
    EXPECT_FALSE(f.Shown.vrefSpinEnabled);
    EXPECT_EQ(f.HighRangeLabel, LocalizeDecimalSeparator("1.10") + " V");
    // A text that is no number: the mode's default limits, factor 1, offset 0.
    f.SetFactorText("2.5");
    f.SetFactorText("abc");
    EXPECT_EQ(f.Current().Factor, 1.0f);
    f.SetOffsetText("0.5");
    f.SetOffsetText("");
    EXPECT_EQ(f.Current().Offset, 0.0f);
    f.SetHighText("zz");
    EXPECT_EQ(f.Current().HighLimit, 4.0);
    f.SetLowText("0.5");
    f.SetLowText("-");
    EXPECT_EQ(f.Current().LowLimit, 1.0);
    EXPECT_TRUE(messages.empty());

    // Changing the name and selecting the channel again keeps it; a user's mode change resets it.
    f.SetName("Tank12345");
    EXPECT_EQ(f.Current().Name, "Tank12");
    f.SelectChannel(0);
    f.SelectListLine(5); // line 5 is channel 6
    EXPECT_EQ(f.Channel, 6);
    EXPECT_EQ(f.Current().Name, "Tank12");
    f.SetMode(kModeAdc, false);
    EXPECT_EQ(f.Current().Name, "Tank12");
    f.SetMode(kModeTemperature, true);
    EXPECT_EQ(f.Current().Name, "C0-TMP");
    EXPECT_EQ(f.Current().HighLimit, 90.0);

    // The pseudo-channels: mode and name locked, sensor settings copied from C0 when C1 matches.
    f.SelectChannel(7);
    f.SetMode(kModeTemperature, true);
    f.SelectChannel(12);
    EXPECT_FALSE(f.Shown.modeEnabled);
    EXPECT_FALSE(f.Shown.nameEnabled);
    EXPECT_FALSE(f.Shown.sensorEnabled);
    EXPECT_TRUE(f.Shown.limits);
    EXPECT_EQ(f.Current().Mode, kModeTemperature);
    EXPECT_EQ(f.ListLine(), -1);
    f.SelectChannel(7);
    f.SetUnitText("K");
    f.SelectChannel(12);
    EXPECT_EQ(f.Current().Mode, kModeDisabled);
}

// Inside the program the language list changes the form's texts; the program's language waits for OK (of
// the form and of the device's page). In the maker's tool the form is the program.
TEST_F(Kelvo12FormTest, LanguageIsTheFormsAndListsFollowIt)
{
    if (!TranslationTableBuilt())
        BuildTranslationTable();
    SetLanguageIndex(kFrench);
    TKelvo12Form f(true, false, folder.path() + "/");
    f.SetLanguage(1);
    EXPECT_EQ(LanguageIndex(), kFrench);
    EXPECT_EQ(f.Texts().form, "Corvel /Kelvo12 - Configuration");
    EXPECT_EQ(f.ChannelItems[0], "Channel B0");
    EXPECT_EQ(f.AlarmItems.size(), 48u);
    EXPECT_EQ(f.AlarmItems[0], "B0 is high");
    EXPECT_EQ(f.AlarmItems[47], "DIFF C4-C5 is high or low");
    EXPECT_EQ(f.ChannelItems[12], "DIFF C0-C1");
    EXPECT_EQ(f.ListLines[11], "B0-Disabled");
    f.SetLanguage(0);
    EXPECT_EQ(LanguageIndex(), kFrench);
    EXPECT_EQ(f.Texts().upload, "Konfiguration zum Ger\xE4t \xFC" "bertragen");
    EXPECT_EQ(f.ChannelItems[0], "Kanal B0");
    EXPECT_EQ(f.AlarmItems[16], "B0 ist tief");
    EXPECT_EQ(f.ListLines[0], "C5-Deaktiviert");

    TKelvo12Form usb(false, false, folder.path() + "/");
    EXPECT_EQ(usb.ListLines[11], usb.ChannelItems[0] + " - Disabled"); // the program's French has no modes

    f.SetHostText("10.0.0.5");
    f.PortText = "37155";
    EXPECT_EQ(f.DefaultSaveName(), "10.0.0.5-37155.KELVO12");
    EXPECT_EQ(f.HostHint, "10.0.0.5");

    TKelvo12Form tool(false, true, folder.path() + "/");
    tool.SetLanguage(1);
    EXPECT_EQ(LanguageIndex(), kEnglish);
    tool.SetLanguage(0);
    EXPECT_EQ(LanguageIndex(), kGerman);
}

TEST_F(Kelvo12FormTest, WithoutALastConfigurationTheFormKeepsTheProgramsLanguage)
{
    for (const int language : {kGerman, kEnglish, kFrench}) {
        SetLanguageIndex(language);
        QTemporaryDir empty;
        TKelvo12Form f(false, false, empty.path() + "/");
        EXPECT_EQ(f.Sprache, language);
        f.Show();
        EXPECT_EQ(LanguageIndex(), language);
        EXPECT_EQ(f.ModeNames()[0], language == kGerman ? "Deaktiviert" : "Disabled");
        // What both OKs keep for the next opening is that language too.
        ASSERT_TRUE(f.Ok());
        Kelvo12PageChoice page;
        page.Take(f);
        page.Apply();
        TKelvo12Form again(false, false, empty.path() + "/");
        again.Show();
        EXPECT_EQ(LanguageIndex(), language);
    }
}

// Inside the program the form is kept between openings: each showing starts from the program's language and
// the last configuration's upload target, whatever an opening left without both OKs chose.
TEST_F(Kelvo12FormTest, InsideTheProgramEveryShowingStartsAfresh)
{
    SetLanguageIndex(kGerman);
    const QString dir = folder.path() + "/";
    TKelvo12Form f(false, false, dir);
    f.Show();
    f.SetLanguage(kEnglish);
    f.MemSel = 1;
    ASSERT_TRUE(f.Ok());
    EXPECT_EQ(LanguageIndex(), kGerman);
    EXPECT_FALSE(QFile::exists(f.RecentPath()));
    // Opened again after the device's page was cancelled.
    f.Show();
    EXPECT_EQ(f.Sprache, kGerman);
    EXPECT_EQ(f.MemSel, 0);
    EXPECT_EQ(f.ModeNames()[0], "Deaktiviert");

    f.SetLanguage(kEnglish);
    f.MemSel = 1;
    ASSERT_TRUE(f.Ok());
    Kelvo12PageChoice page;
    page.Take(f);
    page.Apply();
    EXPECT_EQ(LanguageIndex(), kEnglish);
    ASSERT_TRUE(QFile::exists(f.RecentPath()));
    SetLanguageIndex(kGerman);
    f.SetLanguage(kEnglish);
    f.MemSel = 0;
    f.Show();
    EXPECT_EQ(f.Sprache, kGerman);
    EXPECT_EQ(f.MemSel, 1);
}

TEST_F(Kelvo12FormTest, LastConfigurationCarriesOverAndBadFilesChangeNothing)
{
    const QString dir = folder.path() + "/";
    {
        TKelvo12Form f(true, false, dir);
        f.SelectChannel(2);
        f.SetMode(kModeDigitalOut, true);
        f.SetHostText("127.0.0.1");
        f.PortText = "4000";
        f.Sprache = 1;
        ASSERT_TRUE(f.Ok()); // not the tool: closes, and the device's page saves with its own OK
        EXPECT_FALSE(QFile::exists(dir + "Recent_Config.Kelvo12"));
        Kelvo12PageChoice page;
        page.Take(f);
        page.Apply();
    }
    ASSERT_TRUE(QFile::exists(dir + "Recent_Config.Kelvo12"));
    TKelvo12Form again(true, false, dir);
    EXPECT_EQ(again.Config.Channels[2].Mode, kModeDigitalOut);
    EXPECT_EQ(again.HostText, "127.0.0.1");
    EXPECT_EQ(again.PortText, "4000");
    EXPECT_EQ(again.Sprache, 1);

    QFile cut(dir + "cut.KELVO12");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write("\x02\xFF\x02\x01", 4);
    cut.close();
    EXPECT_THROW(again.LoadFile(dir + "cut.KELVO12"), std::exception);
    EXPECT_EQ(again.Config.Channels[2].Mode, kModeDigitalOut);
    EXPECT_EQ(again.HostText, "127.0.0.1");

    // A broken last configuration is ignored.
    QFile broken(dir + "Recent_Config.Kelvo12");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("junk");
    broken.close();
    TKelvo12Form fresh(true, false, dir);
    EXPECT_EQ(fresh.Config.Channels[2].Mode, kModeDisabled);
    EXPECT_EQ(fresh.HostText, TKelvo12Form::kDefaultHost);
}

TEST_F(Kelvo12FormTest, UsbToolUploadsOnOkAndWarnsWhenItFails)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(com.map(5, pty.path()));
    Kelvo12UsbSim module(pty);
    TKelvo12Form tool(false, true, folder.path() + "/");
    tool.SetLanguage(1);
    tool.Com = 5;
    tool.MemSel = 1;
    int progressCalls = 0;
    tool.OnChanged = [&] { ++progressCalls; };
    EXPECT_TRUE(tool.Ok());
    EXPECT_EQ(module.frames().size(), 26u);
    EXPECT_EQ(tool.Progress, 26 * 5);
    EXPECT_FALSE(tool.ProgressVisible);
    EXPECT_FALSE(tool.ConnectVisible);
    EXPECT_GT(progressCalls, 26);
    EXPECT_TRUE(messages.empty());

    tool.Com = 6; // nothing there
    ASSERT_TRUE(com.mapMissing(6));
    EXPECT_FALSE(tool.Ok());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), QStringLiteral("Upload!"));
    EXPECT_TRUE(tool.ConnectVisible);
}

// A live-view tick, repeated until the module query it started off the window's thread has ended.
static void SettledTick(TKelvo12Form& f)
{
    f.LiveTick();
    while (f.LiveQueryPending()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        f.LiveTick();
    }
}

TEST_F(Kelvo12FormTest, NetworkLiveViewToggleAndUpload)
{
    CorvelSim sim{"127.0.49.9", kCorvelPort, 1, "Kelvo"};
    ASSERT_TRUE(sim.ok());
    sim.setReply(Kelvo12Reply({"21.5\x03", "OFF", "ON"}));
    TKelvo12Form f(true, false, folder.path() + "/");
    f.SetLanguage(1);
    f.Udp.ReceiveTimeout = 300;
    f.SetHostText("127.0.49.9");
    f.PortText = "37155";
    f.SelectChannel(1);
    f.Current().AlarmCondition = 16; // B0 is low
    f.Config.Channels[0].LowLimit = 5;
    f.Config.Channels[0].UnitText = "\xB0" "C";
    SettledTick(f);
    ASSERT_NE(f.Module, nullptr);
    auto requests = sim.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().first, "Bxxxxxxxxxxxx--------");
    EXPECT_EQ(f.DisplayText, "OFF   ");
    EXPECT_EQ(f.ValueLines[11], "21.5\xB0 ");
    EXPECT_EQ(f.AlarmValueText, f.ChannelItems[0] + " = 21.5\xB0 ");
    EXPECT_EQ(f.LLimitText, "\"LOW\" < 5 \xB0" "C");
    EXPECT_FALSE(f.ConnectVisible);

    f.Toggle();
    EXPECT_EQ(sim.requests().back().first, "Bx1xxxxxxxxxx--------");
    f.SelectChannel(2);
    f.DisplayText = "ON";
    f.Toggle();
    EXPECT_EQ(sim.requests().back().first, "Bxx0xxxxxxxxx--------");
    const std::size_t before = sim.requests().size();
    f.DisplayText = "12.0";
    f.Toggle();
    EXPECT_EQ(sim.requests().size(), before);

    sim.clear();
    ASSERT_TRUE(f.Upload());
    EXPECT_EQ(sim.requests().size(), 25u);
    EXPECT_TRUE(QFile::exists(f.RecentPath()));

    // The module stops answering: the record is dropped and the next tick asks again.
    sim.silent = true;
    SettledTick(f);
    EXPECT_EQ(f.Module, nullptr);
    EXPECT_FALSE(f.Upload());
    SettledTick(f); // nobody answers the query
    EXPECT_TRUE(f.ConnectVisible);
    EXPECT_FALSE(f.UploadEnabled);
    EXPECT_EQ(f.ValueLines, std::vector<AnsiString>(12));
    EXPECT_EQ(f.DisplayText, "");
    // Switched on again, the module is found at the next tick.
    sim.silent = false;
    SettledTick(f);
    ASSERT_NE(f.Module, nullptr);
    EXPECT_FALSE(f.ConnectVisible);
    EXPECT_TRUE(f.UploadEnabled);
    EXPECT_EQ(f.DisplayText, "ON    ");
}
