/*
 * Replaces the front interfaces with plain public fields that a test sets beforehand and reads
 * afterwards. The element answers from its fields, while the panel carries out none of the
 * requests and only notes them as text in one shared list.
 */
#pragma once
// Stand-ins for the front panel as the circuit core sees it: an element with a caption, and a panel that
// records the calls the run control and the files make.

#include <QStringList>

#include "core/front_services.h"

namespace mx::test {

class FakeElement : public IFrontElement {
public:
    AnsiString caption;
    AnsiString designator;
    int panel = 0;
    bool adjustable = false;
    AnsiString ElementCaption() const override { return caption; }
    void SetElementDesignator(const AnsiString& d) override { designator = d; }
    int PanelNumber() const override { return panel; }
    bool RunTimeAdjustable() const override { return adjustable; }
};

class RecordingFrontPanel : public IFrontPanel {
public:
    // One list for the different calls lets a test check their order as well as their arguments. A
    // bool is written as a number, so SetRunMode(true) gives "SetRunMode(1)".
    QStringList calls;
    bool remember = false;
    void SetRunMode(bool run) override { calls << QStringLiteral("SetRunMode(%1)").arg(run); }
    void SaveDefaultSettings(const QString& p) override { calls << QStringLiteral("SaveDefaultSettings(%1)").arg(p); }
    void LoadDefaultSettings(const QString& p) override { calls << QStringLiteral("LoadDefaultSettings(%1)").arg(p); }
    void SaveEditedSettings(const QString& p) override { calls << QStringLiteral("SaveEditedSettings(%1)").arg(p); }
    void ConnectWebServer() override { calls << QStringLiteral("ConnectWebServer"); }
    void DisconnectWebServer() override { calls << QStringLiteral("DisconnectWebServer"); }
    void ClearElements() override { calls << QStringLiteral("ClearElements"); }
    void ResetElementsToDefault() override { calls << QStringLiteral("ResetElementsToDefault"); }
    // A query, answered from the field and not logged, so it does not disturb a comparison of
    // calls.
    bool RememberLastSetting() const override { return remember; }
    // Leaves the writer untouched, which matches ReadProjectPart taking nothing from its reader.
    void WriteProjectPart(TWriter&) override { calls << QStringLiteral("WriteProjectPart"); }
    void ReadProjectPart(TReader&, int version) override
    {
        calls << QStringLiteral("ReadProjectPart(%1)").arg(version);
    }
};

} // namespace mx::test
