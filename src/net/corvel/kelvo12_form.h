#pragma once
// The Kelvo12 configuration dialogs' model, without a window: the channel being edited and every field and
// label the dialog shows, the handlers of its controls, the "*.Kelvo12" files and "Recent_Config.Kelvo12",
// the upload (USB on a private serial port, network over UDP to the module found) and the network dialog's
// live view. The window (shell) shows these fields and calls the handlers; the drivers' pages open it through
// the installed runner.

#include <functional>
#include <future>
#include <memory>
#include <vector>

#include <QString>

#include "net/corvel/corvel.h"
#include "net/corvel/kelvo12_config.h"

namespace mx {

// The texts of the dialog's fixed controls in the current language.
struct Kelvo12Texts {
    AnsiString form, channelGroup, alarmGroup, limitsGroup, sensorGroup, modeLabel, nameLabel, alarmLabel,
        highLabel, lowLabel, unitLabel, factorLabel, offsetLabel, selectLabel, upload, cancel, load, save,
        languageLabel, rangeLabel;
    std::vector<AnsiString> memItems;
};

class TKelvo12Form {
public:
    static constexpr const char* kRecentFile = "Recent_Config.Kelvo12";
    static constexpr const char* kDefaultHost = "192.168.2.221";

    // Creates the configuration and loads the last one used (errors ignored). `folder` is where that file
    // lives and the file dialogs start; empty: the program folder (USB) or the documents' "KELVO12_CONFIG".
    explicit TKelvo12Form(bool network, bool standAlone = false, const QString& folder = QString());
    ~TKelvo12Form();

    const bool Network;
    const bool StandAlone; // the maker's configuration tool: the form is the program's main window
    QString Folder;
    TKelvo12Config Config;

    // Controls.
    int Channel = 0;
    int MemSel = 0;
    // The language list: 0 German, 1 English; the program's language until a file or the user chooses (2,
    // French, which the list lacks, shows no entry). The form's texts and the module's language follow it;
    // inside the program every opening starts from the program's language, and the choice becomes the
    // program's language only with OK of the form and of the device's page.
    int Sprache = 0;
    int Com = 3;
    AnsiString HostText = kDefaultHost;
    AnsiString HostHint = kDefaultHost;
    AnsiString PortText = "37155";
    bool ConnectVisible = false;
    bool UploadEnabled = true;
    bool ProgressVisible = false;
    int Progress = 0;
    // Network live view.
    AnsiString DisplayText;
    std::vector<AnsiString> ValueLines = std::vector<AnsiString>(12);
    AnsiString AlarmValueText = "--", HLimitText = "--", LLimitText = "--";

    // What the channel's mode shows.
    struct Visibility {
        bool modeEnabled = true, nameEnabled = true, sensorEnabled = true;
        bool alarm = false, limits = false, sensor = false, vref = false, limitLabels = false, toggle = false;
        bool vrefSpinEnabled = true;
    } Shown;
    std::vector<AnsiString> ModeItems; // five names, six for C channels and the pseudo-channels
    AnsiString HighLimitLabel, LowLimitLabel, HighRangeLabel, LowRangeLabel;
    std::vector<AnsiString> ChannelItems; // 16
    std::vector<AnsiString> AlarmItems;   // 48
    std::vector<AnsiString> ListLines;    // 12, channel 11 first

    // Called whenever fields changed while a handler runs (the progress of an upload); the window repaints.
    std::function<void()> OnChanged;

    const TChannelData& Current() const { return Config.Channels[std::size_t(Channel)]; }
    TChannelData& Current() { return Config.Channels[std::size_t(Channel)]; }
    Kelvo12Texts Texts() const;
    std::vector<AnsiString> ModeNames() const;
    int ListLine() const { return Channel < 12 ? 11 - Channel : -1; }
    // The form's texts are German (else English).
    bool GermanTexts() const { return Sprache == 0; }

    // ---- handlers ----
    // The form appears: language from its combo, live view starts. Inside the program the form is given its
    // values afresh first: the language is the program's and the upload target the last configuration's
    // (the drivers give the configuration, COM number, host and port).
    void Show();
    void SelectChannel(int channel);     // channel combo, memory combo
    void SelectListLine(int line);       // the channel list
    void SetMode(int mode, bool byUser); // a user's change resets name, limits, factor, offset and unit
    void SetName(const AnsiString& text);
    // A typed limit, factor or offset: the program's separator or "."; a text that is not a number gives the
    // mode's default limit, factor 1 or offset 0.
    void SetHighText(const AnsiString& text);
    void SetLowText(const AnsiString& text);
    void SetFactorText(const AnsiString& text);
    void SetOffsetText(const AnsiString& text);
    void SetUnitText(const AnsiString& text);
    void SetAlarm(int condition);
    void SetAlarmMode(int mode);
    void SetVrefSource(int source);
    void SetVrefMillivolts(int mv);
    void SetLanguage(int index); // the form's language (in the stand-alone tool the program's at once)
    void SetHostText(const AnsiString& text);
    void ApplyLanguage();
    void UpdateVisibility();
    void UpdateLimitLabels();

    bool Upload();
    // OK: in the tool the upload first (false: it failed, a warning was shown, the form stays), then the last
    // configuration is saved. Inside the program the device's page saves it with its own OK
    // (Kelvo12PageChoice). True when the form closes.
    bool Ok();
    // Throws (with the stream reader's message) when the file cannot be read; nothing changes then.
    void LoadFile(const QString& path);
    bool SaveFile(const QString& path, QString* error = nullptr);
    // What the last configuration file would hold now.
    QByteArray FileBytes();
    QString DefaultSaveName() const;
    QString RecentPath() const { return Folder + QString::fromLatin1(kRecentFile); }

    // ---- network ----
    // The live view's tick. Without a module record the module is asked off the window's thread (its
    // queries wait up to 3 s each); a later tick takes the answer, or asks again when the address changed.
    void LiveTick();
    bool LiveQueryPending() const { return m_query.valid(); }
    void Toggle();
    // Finds a module (type Kelvo12) and puts its address into the host and port fields; true when chosen.
    bool SearchDevice();
    CorvelClient Udp;
    std::unique_ptr<TCorvel> Module;

private:
    Kelvo12FileExtras fileExtras() const;
    void showAbsent();
    std::future<std::unique_ptr<TCorvel>> m_query; // the module query under way
    AnsiString m_queryHost;
    std::int32_t m_queryPort = 0;

    bool liveRequest(const char* text);
    void showValues(const AnsiString& reply, bool ok);
    AnsiString valueOf(const AnsiString& reply, int k) const;
    void changed();
    std::int32_t portNumber() const;
};

// The runner that shows a form modally (installed by the shell at start-up); answers the modal result.
using Kelvo12FormRunner = std::function<int(TKelvo12Form& form)>;
Kelvo12FormRunner SetKelvo12FormRunner(Kelvo12FormRunner runner);
// Runs the installed runner; Cancel when there is none.
int RunKelvo12Form(TKelvo12Form& form);
// The program's one USB form, made on first use.
TKelvo12Form& Kelvo12UsbForm();
// The network form's folder: the documents folder's "KELVO12_CONFIG/" (created), else the program folder.
QString Kelvo12ConfigFolder();

} // namespace mx
