#pragma once
// The computer's local time and date on outputs, as numbers and as one text in the locale's format.

#include "core/grundbt.h"

namespace mx {

// Outputs "ms", "S", "M", "H" and, on components made since it exists, the text "$".
class TBTSysTime : public TGrundBT {
    MX_CLASS(TBTSysTime, TGrundBT)
public:
    enum Output { kMs = 0, kSeconds = 1, kMinutes = 2, kHours = 3, kText = 4 };

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void Calculate() override;

protected:
    TBTSysTime() = default;

private:
    AnsiString m_text;
};

// Outputs "DOW" (1 Sunday .. 7 Saturday), "D", "M", "Y" and, on components made since it exists, "$".
class TBTSysDate : public TGrundBT {
    MX_CLASS(TBTSysDate, TGrundBT)
public:
    enum Output { kDayOfWeek = 0, kDay = 1, kMonth = 2, kYear = 3, kText = 4 };

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void Calculate() override;

protected:
    TBTSysDate() = default;

private:
    AnsiString m_text;
};

} // namespace mx
