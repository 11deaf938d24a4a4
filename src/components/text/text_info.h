#pragma once
// One chosen fact about the computer, the program or the processor load as text: "$N" the item's name, "$I"
// its value. Processor usage refreshes once a second (when the time text changes).

#include "components/text/text_common.h"
#include "platform/cpu_usage.h"

namespace mx {

constexpr int kSystemItemCount = 80;
// The item names, shown untranslated.
const char* SystemItemName(int item);
// The value text of the system items 0 .. 66 on this platform.
AnsiString SystemItemText(int item);

class TBTStrInfo : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBTStrInfo)
    enum Item {
        kCaption = 67,
        kSimFreq = 68,
        kActivePanel = 69,
        kCompiled = 70,
        kWebServer = 71,
        kTotalUsage = 72,
        kCpu0Usage = 73,
        kCpu5Usage = 78,
        kCpuCount = 79,
    };
    void NameOutputs() override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;

    // "%5.2f%%" of a percentage with the locale's decimal separator.
    static AnsiString UsageText(double percent);

    int ItemIndex = 0;
    AnsiString LastUsageTime;
    CpuUsage Usage;

private:
    bool m_webServerAsked = false;
    std::uint32_t m_webServerAskedAt = 0;
    bool m_webServerRunning = false;
};

} // namespace mx
