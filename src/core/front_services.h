#pragma once
// What the circuit core needs of the front panel. The panel layer implements these interfaces; the core never
// includes panel code. Without a panel (tests, tools) the services are absent and calls are skipped.

#include <vector>

#include <QString>

#include "core/state_sections.h"
#include "platform/types.h"

namespace mx {

class TWriter;
class TReader;

// A front-panel element as the circuit sees it.
class IFrontElement {
public:
    virtual ~IFrontElement() = default;
    // Caption or name text, shown in a component's info text and in the object list.
    virtual AnsiString ElementCaption() const = 0;
    // The designator the sheet gives the element when its component is renumbered.
    virtual void SetElementDesignator(const AnsiString& designator) = 0;
    // Panel (tab) number.
    virtual int PanelNumber() const = 0;
    // The element may be adjusted during a run.
    virtual bool RunTimeAdjustable() const = 0;
    // The element's name on its panel (its component's designator).
    virtual AnsiString ElementDesignator() const { return {}; }
    // The element's own property page (the object list); the dialog's result.
    virtual int OpenElementProperties() { return 0; }
};

// The front-panel window as the run control and the files see it.
class IFrontPanel {
public:
    virtual ~IFrontPanel() = default;
    virtual void SetRunMode(bool run) = 0;
    virtual void SaveDefaultSettings(const QString& projectPath) = 0;
    virtual void LoadDefaultSettings(const QString& projectPath) = 0;
    // Before a run loads the run-state file, and when the project is saved: what the user changed on the panel
    // since the last stop, read or save goes into that file, so that the last run's values come back only for
    // what the user left alone.
    virtual void SaveEditedSettings(const QString& projectPath) = 0;
    virtual void ConnectWebServer() = 0;
    virtual void DisconnectWebServer() = 0;
    virtual void ClearElements() = 0;
    virtual void ResetElementsToDefault() = 0;
    virtual bool RememberLastSetting() const = 0;
    virtual void WriteProjectPart(TWriter& writer) = 0;
    virtual void ReadProjectPart(TReader& reader, int version) = 0;
    // The name of panel (tab) `index`; empty for a panel that does not exist.
    virtual QString PanelName(int index) const { return {}; }
    // Every element bound to a component: the component's note for the element's state, and the section the
    // state belongs under now (the name a save and a new read give it).
    virtual void CollectElementStates(std::vector<StateHolder>& out) {}
};

// The panel the program runs with (nullptr when there is none).
IFrontPanel* FrontPanel();
void SetFrontPanel(IFrontPanel* panel);

} // namespace mx
