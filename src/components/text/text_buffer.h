#pragma once
// Texts with memory or selection: a first-in-first-out character buffer, a multiplexer of 2 to 16 texts and
// a hold. The buffer and the hold keep their texts across runs in the run-state file.

#include "components/text/text_common.h"

namespace mx {

class TBTStrBuffer : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBTStrBuffer)
    enum Input { kText = 0, kWrite = 1, kRead = 2, kClear = 3, kCount = 4 };
    void NameInputs() override;
    void NameOutputs() override;
    void ResetRun() override;
    void Calculate() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

    AnsiString BufferText;
    AnsiString DataText;
    bool PreviousWrite = false;
    bool PreviousRead = false;
};

class TBTStrMux : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBTStrMux)
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void ResetRun() override;
    void Calculate() override;
    int EditProperties() override;

    // 0, 1, 2, 3 for 2, 4, 8, 16 channels.
    void SetChannels(int index);
    int SelectCount() const; // from the input count; 0 for a count no channel number has

protected:
    bool InputsFit() const override { return SelectCount() > 0; }
    bool OutputsFit() const override { return OutputCount == 1; }
};

class TBTStrHold : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBTStrHold)
    void NameInputs() override;
    void NameOutputs() override;
    void ResetRun() override;
    void Calculate() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

    AnsiString HeldText;
};

} // namespace mx
