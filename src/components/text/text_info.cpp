/*
 * Shows one selected item of system or program information, its name on the first output and its
 * value on the second. ItemIndex is at once the page's list index, the stored value and the index
 * into kItemNames, so the order of that table is part of the file format. Calculate sorts the item
 * into a range and fetches its value from the system item text, the program facts, the sheet or
 * the processor usage. Costly values are cached between steps.
 */
#include "components/text/text_info.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/numtext.h"
#include "core/program_facts.h"
#include "core/property_page.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTStrInfo)

const TextDesc TBTStrInfo::kDesc{"$Inf", "$Info", "INFO", 0, 2, true};

namespace {

// clang-format off
const char* const kItemNames[kSystemItemCount] = {
    "SYS - BuildNumber", "SYS - CapsLock", "SYS - ColorDepth", "SYS - ComputerName", "SYS - CurrentUser",
    "SYS - DefaultLanguage", "SYS - FontSmoothing", "SYS - KeyboardDelay", "SYS - KeyboardSpeed",
    "SYS - LocaleAfternoonSymbol", "SYS - LocaleCalendarType", "SYS - LocaleCurrencyDigits",
    "SYS - LocaleCurrencyGrouping", "SYS - LocaleCurrencySymbol", "SYS - LocaleDateSeparator",
    "SYS - LocaleDecimalSeparator", "SYS - LocaleDigits", "SYS - LocaleFirstDayOfWeek",
    "SYS - LocaleFirstWeekOfYear", "SYS - LocaleCurrency", "SYS - LocaleListSeparator",
    "SYS - LocaleLongDateFormat", "SYS - LocaleMeasureSystem", "SYS - LocaleMonthDecimalSeparator",
    "SYS - LocaleMorningSymbol", "SYS - LocaleNegativeCurrencyFormat", "SYS - LocaleNegativeNumberFormat",
    "SYS - LocaleNegativeSign", "SYS - LocaleNumericGrouping", "SYS - LocalePositiveSign",
    "SYS - LocaleShortDateFormat", "SYS - LocaleShortTimeFormat", "SYS - LocaleThousand",
    "SYS - LocaleThousandSeparator", "SYS - LocaleTime", "SYS - LocaleTimeSeparator", "SYS - LocaleZero",
    "SYS - MemoryLoaded", "SYS - MemPageFree", "SYS - MemPageTotal", "SYS - MemPhysFree", "SYS - MemPhysTotal",
    "SYS - MemVirtExtended", "SYS - MemVirtFree", "SYS - MemVirtTotal", "SYS - NumLockState", "SYS - Platform",
    "SYS - PlusAvailable", "SYS - ProcessorNumber", "SYS - ProcessorType", "SYS - RegisteredCompany",
    "SYS - RegisteredOwner", "SYS - ScreenHeight", "SYS - ScreenPPI", "SYS - ScreenSaveActive",
    "SYS - ScreenSaverDelay", "SYS - ScreenWidth", "SYS - ScrollLockState", "SYS - SnapToDefaultButton",
    "SYS - TempPath", "SYS - TimeZone", "SYS - TimeZoneDiff", "SYS - VersionWIN", "SYS - WarningBeep",
    "SYS - WindowAnimation", "SYS - WinPath", "SYS - WinSysPath", "Mx - Caption", "Mx - SimFreq",
    "Mx - ActiveFrontPanel", "Mx - CompiledApplication", "Mx - WebServerRunning", "CPU - TotalUsage",
    "CPU - CPU0_Usage", "CPU - CPU1_Usage", "CPU - CPU2_Usage", "CPU - CPU3_Usage", "CPU - CPU4_Usage",
    "CPU - CPU5_Usage", "CPU - Count"};
// clang-format on

AnsiString TrueFalse(bool b) { return b ? "True" : "False"; }

} // namespace

// Index outside the table gives an empty name instead of reading past its end.
const char* SystemItemName(int item) { return item >= 0 && item < kSystemItemCount ? kItemNames[item] : ""; }

void TBTStrInfo::NameOutputs() { SetOutputNames({"$N", "$I"}); }

int TBTStrInfo::EditProperties()
{
    std::vector<AnsiString> items(kItemNames, kItemNames + kSystemItemCount);
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    page.AddComboRow("Info", ItemIndex, items, 200);
    AddOptionsTail(page);
    const int result = page.ShowModal();
    // Keeps the index valid for kItemNames, whatever the page left in it.
    ItemIndex = std::clamp(ItemIndex, 0, kSystemItemCount - 1);
    return result;
}

void TBTStrInfo::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteInteger(std::int32_t(ItemIndex));
}

void TBTStrInfo::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // A stored index outside the table is refused, not replaced by a default.
    ItemIndex = ReadChoice(reader, kSystemItemCount, UnknownChoice::Refuse, "Info");
}

// Pads to five characters before the sign, so values under 100 line up: 7.5 becomes " 7.50%", and
// 100 becomes "100.00%" without padding (shown with a decimal point).
AnsiString TBTStrInfo::UsageText(double percent)
{
    AnsiString s = LocalizeDecimalSeparator(MachineNumberText(percent, std::chars_format::fixed, 2));
    if (s.size() < 5)
        s.insert(0, 5 - s.size(), ' ');
    return s + "%";
}

void TBTStrInfo::Calculate()
{
    const ProgramFacts& facts = GetProgramFacts();
    const int item = ItemIndex;
    // The branches run in ascending item order. The range tests here and at the usage items rely
    // on that, so an item inserted into the table needs its constant and its branch in the
    // matching place.
    if (item < kCaption) {
        WriteOutputString(1, SystemItemText(item));
    } else if (item == kCaption) {
        WriteOutputString(1, facts.panelCaption ? facts.panelCaption() : AnsiString());
    } else if (item == kSimFreq) {
        // Without a sheet the rate reads 0.
        WriteOutputString(1, std::to_string(Sheet ? Sheet->TopSheet()->StepRate : 0));
    } else if (item == kActivePanel) {
        // The panel index counts from 0 and is shown from 1; with no callback the output says "1".
        WriteOutputString(1, std::to_string((facts.activePanel ? facts.activePanel() : 0) + 1));
    } else if (item == kCompiled) {
        WriteOutputString(1, TrueFalse(IsRuntimeMode()));
    } else if (item == kWebServer) {
        // Looked up in the kernel's socket table: at most once a second.
        const std::uint32_t tick = GetClock().TickCount();
        // The flag forces a lookup on the first call, when there is no earlier time to compare
        // with. In between, the remembered answer is written again.
        if (!m_webServerAsked || tick - m_webServerAskedAt >= 1000) {
            m_webServerAsked = true;
            m_webServerAskedAt = tick;
            // A missing callback counts as not running.
            m_webServerRunning = facts.webServerRunning && facts.webServerRunning();
        }
        WriteOutputString(1, TrueFalse(m_webServerRunning));
    } else if (item <= kCpu5Usage) {
        const AnsiString now = LocaleTextToAnsi(NumberLocale().toString(GetClock().Now().time(), QLocale::LongFormat));
        // Usage is collected only when the formatted time changes, about once a second if the
        // format shows seconds. On the steps in between the value output is not written, so it
        // keeps its last text.
        if (now != LastUsageTime) {
            LastUsageTime = now;
            const int count = CpuUsage::ProcessorCount();
            // Without usage data the items say "-1" rather than stopping the step.
            if (!Usage.Collect()) {
                WriteOutputString(1, "-1");
            } else if (item == kTotalUsage) {
                double sum = 0;
                for (int i = 0; i < count; ++i)
                    sum += Usage.Usage(i) * 100;
                // The total is the mean over the processors: loads of 0.5, 0.25, 0.25 and 0 add up
                // to 100 and, divided by 4, give "25.00%".
                WriteOutputString(1, UsageText(sum / count));
            } else {
                const int i = item - kCpu0Usage;
                // The list offers a fixed set of processors, so one this machine lacks gives "-1".
                // The test comes before Usage is asked for that index.
                WriteOutputString(1, i < count ? UsageText(Usage.Usage(i) * 100) : AnsiString("-1"));
            }
        }
    } else {
        WriteOutputString(1, std::to_string(CpuUsage::ProcessorCount()));
    }
    // Written for every item, even on steps where a usage value was left as it was.
    WriteOutputString(0, SystemItemName(item));
}

} // namespace mx
