#pragma once
// The Dravo18 configuration dialog's model: the live connection to one module (its COM port or UDP), the
// channel table read from it, the grid's texts, the contents of the edit lists and the handlers that write
// every change to the module at once. The window (shell) shows the model and forwards its controls' events;
// the model tells it only to stop or start its 2 s timer and where the progress bar stands.
//
// The same model serves the stand-alone configuration tool, which keeps its last connection in
// "Recent_Config.Dravo18" in the user's documents folder.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "core/translation.h"
#include "net/corvel/corvel.h"
#include "net/corvel/dravo18.h"

namespace mx {

class TCate;

constexpr int kDravo18TimerMs = 2000;
constexpr int kDravo18DialogReceiveTimeoutMs = 2000;
constexpr int kDravo18OpenPauseMs = 500;
constexpr int kDravo18ComNumbers = 99;
constexpr int kDravo18FailedTicksLimit = 10;
constexpr std::uint8_t kDravo18Type = 5;
constexpr const char* kDravo18RecentFile = "Recent_Config.Dravo18";
constexpr const char* kDravo18ToolName = "DRAVO18_CONFIG_TOOL";

// What the window does for the model.
class IDravo18View {
public:
    virtual ~IDravo18View() = default;
    virtual void SetTimerActive(bool on) = 0;
    virtual void ShowProgress(int position) = 0;
};

// The connection settings a driver hands to the dialog and takes back after OK, with the language the dialog
// was left in when its language button was used (-1: not used), which the program takes with OK of the page.
struct Dravo18Connection {
    AnsiString host;
    AnsiString portText;
    int com = 0;
    bool usb = false;
    int language = -1;
};

// The dialog as the driver's page opens it: fills the connection into the form, shows it modally and, after
// OK, gives the form's settings back; answers the modal result (1 = OK).
using Dravo18ConfigForm = std::function<int(Dravo18Connection& connection)>;
// Installs the form (the shell at start-up) and returns the previous one.
Dravo18ConfigForm SetDravo18ConfigForm(Dravo18ConfigForm form);
// Runs the installed form; cancel (2) when none is installed.
int ShowDravo18ConfigForm(Dravo18Connection& connection);

// The tool's settings folder: the documents folder + "DRAVO18_CONFIG/", created when missing (the program
// folder when there is no documents folder).
QString Dravo18SettingsFolder();

class Dravo18ConfigModel {
public:
    Dravo18ConfigModel(IDravo18View& view, bool standAlone);
    ~Dravo18ConfigModel();
    Dravo18ConfigModel(const Dravo18ConfigModel&) = delete;
    Dravo18ConfigModel& operator=(const Dravo18ConfigModel&) = delete;

    TDravo18 Table;
    CorvelClient Udp;
    std::unique_ptr<TCorvel> Module;
    std::unique_ptr<TCate> ComPort;
    int FailedTicks = 0;
    const bool StandAlone;
    QString SettingsFolder;

    // The dialog's language inside the program once its language button was used (-1: the program's); the
    // stand-alone tool switches the program's language itself.
    int Language = -1;
    int UiLanguage() const { return Language >= 0 ? Language : LanguageIndex(); }

    // ---- connection part ----
    bool Usb = false;
    int ComIndex = 0; // the COM number; 0 is "---"
    AnsiString Host = "192.168.2.222";
    AnsiString PortText = "37155";

    // ---- channel part (list contents and selections; -1 selects nothing) ----
    int Channel = 0; // 0..17, the channel list's index
    std::vector<AnsiString> ModeItems, ParamItems, SourceItems, NameSuggestions;
    int ModeIndex = -1, ParamIndex = -1, SourceIndex = -1, VrefIndex = -1;
    AnsiString NameText;
    bool VrefVisible = false, ParamVisible = false, SourceVisible = false;
    int GridRow = 1;

    // ---- lists ----
    static std::vector<AnsiString> ComItems();     // "---", "COM1".."COM99"
    static std::vector<AnsiString> ChannelItems(); // "B0".."D7"
    static std::vector<AnsiString> VrefItems();    // "Vref ext.", "Vref 5V", "Vref 1.1V"

    // ---- grid: 6 columns, header row and 18 channel rows ----
    static constexpr int kColumns = 6;
    static constexpr int kRows = kDravo18Channels + 1;
    static const int kColumnWidths[kColumns];
    AnsiString Cell(int row, int column) const;

    // ---- handlers ----
    void ChannelChanged(int index);
    void ModeChanged(int index);
    void ParamChanged(int index);
    void SourceChanged(int index);
    // Enter in the name field or a suggestion chosen.
    void NameEntered(const AnsiString& text);
    void VrefSelected(int index);
    void GridClicked(int row);
    // Opens the chosen COM port and reads the module (USB only).
    void ComChanged();
    void SelectUsb();
    void SelectNet();
    // The 2 s tick: the connection check (network), the parameters, a reconnect after a failure.
    void TimerTick();
    // The module selection for Dravo18 modules; true when one was chosen (host and port set).
    bool SelectModule();
    // "SAVE AND EXIT": the module keeps its configuration; the tool also keeps its connection.
    void SaveAndExit();
    void Exit();
    // Closes and frees the serial port.
    void CloseComPort();

    // Edit controls and the save button are usable only while the module answers.
    bool ControlsEnabled() const { return !Table.NoResponse; }
    int Port() const;

    // ---- the tool's last connection ----
    // Loads language, COM number, host, port and transport; false (nothing changed) when the file is missing
    // or unreadable.
    bool LoadRecent(int& language);
    bool SaveRecent(int language) const;

private:
    int channelWire() const { return Channel + 1; }
    void fillParams(int mode);
    void fillSources(int mode);
    void fillSuggestions();
    void readAllAndVref();

    IDravo18View& m_view;
};

} // namespace mx
