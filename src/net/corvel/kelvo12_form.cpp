/*
 * Keeps the state behind a configuration dialog, its texts, visible parts, selected channel and
 * values, without drawing anything itself. A setter changes the selected channel and rebuilds the
 * labels, and changes to sensor settings also update the derived channels. SelectChannel is the
 * common path for refreshing the display after a language, mode or file change. Upload sends the
 * configuration and reports through OnProgress, while repeated calls of LiveTick find the network
 * module in the background and then poll its values. An upload in the network variant depends on
 * the module LiveTick has found.
 */
#include "net/corvel/kelvo12_form.h"

#include <chrono>
#include <future>

#include <cstdio>
#include <exception>

#include <QDir>
#include <QStandardPaths>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/serial/cate.h"
#include "net/corvel/corvel_link.h"
#include "net/net_helpers.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

namespace {

// The 21 characters follow the layout of StatusRequest: the letter, twelve outputs, eight dashes.
// Toggle replaces one x by the wanted state.
constexpr const char* kLiveRequest = "Bxxxxxxxxxxxx--------";
constexpr std::uint8_t kKelvo12Type = 1;
constexpr int kProgressStep = 5;
constexpr int kNetFrameSleepMs = 200;

// A local static is created at the first call, so the runner can be set during the start-up of
// other source files.
Kelvo12FormRunner& runner()
{
    static Kelvo12FormRunner r;
    return r;
}

// A number as the edit fields take it: the whole text, with the program's separator or a point; `fallback`
// for a text that is no number.
double numberOr(const AnsiString& text, double fallback)
{
    Extended v = 0;
    return ReadTypedNumber(text, v) ? double(v) : fallback;
}

// A language index of the program; a file's index out of range counts as German.
int languageOf(std::int32_t index)
{
    return index >= kGerman && index <= kFrench ? int(index) : kGerman;
}

AnsiString fixed2(long double v)
{
    return LocalizeDecimalSeparator(MachineNumberText(v, std::chars_format::fixed, 2));
}

// The cast to 16 bits comes before the widening, so -1 prints as FFFF and not as eight digits; 512
// prints as 0200.
AnsiString hex4(std::int16_t v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(std::uint16_t(v)));
    return buf;
}

} // namespace

// Hands back the previous runner so that the caller can restore it.
Kelvo12FormRunner SetKelvo12FormRunner(Kelvo12FormRunner r)
{
    Kelvo12FormRunner previous = std::move(runner());
    runner() = std::move(r);
    return previous;
}

// Works on a copy, so the runner may be exchanged while the form is open. Without a runner the
// form counts as cancelled.
int RunKelvo12Form(TKelvo12Form& form)
{
    const Kelvo12FormRunner r = runner();
    return r ? r(form) : kPropCancel;
}

// One form for the whole program, built at the first call, which also reads the last
// configuration. Its state outlives each opening, which is why Show resets the language and the
// target.
TKelvo12Form& Kelvo12UsbForm()
{
    static TKelvo12Form form(false);
    return form;
}

// Creates the folder when it is missing and returns the path with a closing slash. Without a
// documents location the program's own folder serves.
QString Kelvo12ConfigFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        return ProgramFolder();
    QString folder = QDir::fromNativeSeparators(docs);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    folder += QStringLiteral("KELVO12_CONFIG/");
    QDir().mkpath(folder);
    return folder;
}

// ---- creation -----------------------------------------------------------------------------------------------

TKelvo12Form::TKelvo12Form(bool network, bool standAlone, const QString& folder)
    : Network(network), StandAlone(standAlone), Folder(folder)
{
    if (Folder.isEmpty())
        Folder = Network ? Kelvo12ConfigFolder() : ProgramFolder();
    // Shown without a last configuration, the form keeps the program's language.
    Sprache = LanguageIndex();
    Udp.ReceiveTimeout = kCorvelReceiveTimeoutMs;
    // Comes before ApplyLanguage at the end of the constructor, which translates the channel word.
    if (StandAlone && !TranslationTableBuilt())
        BuildTranslationTable();
    try {
        Kelvo12FileExtras extras;
        // Network must be set before loading, since it decides whether host and port are read; the
        // current texts are passed in as the values to keep when the file has none.
        extras.Network = Network;
        extras.Host = HostText;
        extras.Port = PortText;
        LoadKelvo12File(RecentPath(), Config, extras);
        Com = extras.Com;
        Sprache = languageOf(extras.Language);
        MemSel = extras.Target == 1 ? 1 : 0;
        if (Network) {
            SetHostText(extras.Host);
            PortText = extras.Port;
        }
    } catch (const std::exception&) {
        // The last configuration is a convenience: a missing or unreadable one leaves the defaults.
    }
    // Runs whether or not a file was loaded: it fills ChannelItems, which UpdateLimitLabels
    // indexes for all twelve lines.
    ApplyLanguage();
}

TKelvo12Form::~TKelvo12Form()
{
    if (StandAlone)
        FreeTranslationTable();
}

// ---- texts --------------------------------------------------------------------------------------------------

std::vector<AnsiString> TKelvo12Form::ModeNames() const
{
    // The position is the mode number, in both languages. The ADC entry must stay last, because
    // UpdateVisibility removes it for B0 to B5 with pop_back.
    if (GermanTexts())
        return {"Deaktiviert",    "DS18B20 Temp.-Sensor", "Digitaleingang",
                "Digitalausgang", "Alarmausgang",         "ADC Sensoreingang"};
    return {"Disabled", "DS18B20 temp. sensor", "Digital input", "Digital output", "Alarm output",
            "ADC sensor input"};
}

Kelvo12Texts TKelvo12Form::Texts() const
{
    Kelvo12Texts t;
    const AnsiString maker = Network ? "Corvel" : "Pondra";
    if (GermanTexts()) {
        // Filled by position, so the two language lists must keep the same order. The literals are
        // split after \xFC because the following b is a hex digit and would extend the escape.
        t = {maker + " /Kelvo12 - Konfiguration",
             "Kanal",
             "Alarmausgang",
             "Grenzwerte",
             "Sensoranpassung",
             "Modus:",
             "Name:",
             "Bedingung:",
             "\"HOCH\"",
             "\"TIEF\"",
             "Einheit:",
             "Faktor:",
             "Offset:",
             "Auswwahl:",
             "Konfiguration zum Ger\xE4t \xFC" "bertragen",
             "Abbrechen",
             "Konfiguration aus Datei laden...",
             "Konfiguration in Datei speichern...",
             "Sprache:",
             "Bereich:",
             {"Tempor\xE4r in RAM \xFC" "bertragen", "Dauerhaft in EEPROM \xFC" "bertragen"}};
    } else {
        t = {maker + " /Kelvo12 - Configuration",
             "Channel",
             "Alarm output",
             "Limits",
             "Sensor",
             "Mode:",
             "Name:",
             "Condition:",
             "\"HIGH\"",
             "\"LOW\"",
             "Unit:",
             "Factor:",
             "Offset:",
             "Select:",
             "Upload configuration to device",
             "Cancel",
             "Load configuration from file...",
             "Save configuration to file...",
             "Language:",
             "Range:",
             {"Upload temporary to RAM", "Upload permanent to EEPROM"}};
    }
    return t;
}

void TKelvo12Form::ApplyLanguage()
{
    // ChannelItems is in channel order, and each of the first twelve entries must end in its
    // two-character name, which the network list cuts out in UpdateLimitLabels.
    ChannelItems.clear();
    const AnsiString kanal = TranslateIn("Kanal", Sprache);
    for (int n = 0; n < 6; ++n)
        ChannelItems.push_back(kanal + " B" + std::to_string(n));
    for (int n = 0; n < 6; ++n)
        ChannelItems.push_back(kanal + " C" + std::to_string(n));
    for (int d = kKelvo12Physical; d < kKelvo12Channels; ++d)
        ChannelItems.push_back(Kelvo12ChannelLetters(d));
    AlarmItems.clear();
    const bool de = GermanTexts();
    const char* const kinds[3] = {de ? " ist hoch" : " is high", de ? " ist tief" : " is low",
                                  de ? " ist hoch oder tief" : " is high or low"};
    // The position in the list equals AlarmCondition: kind times 16 plus source, so entry 20 is 1
    // * 16 + 4 and reads "B4 is low".
    for (const char* kind : kinds)
        for (int s = 0; s < kKelvo12Channels; ++s)
            AlarmItems.push_back(Kelvo12ChannelLetters(s) + kind);
    // Comes last because the labels it rebuilds are made from the lists above.
    SelectChannel(Channel);
}

// ---- channel display ----------------------------------------------------------------------------------------

void TKelvo12Form::UpdateVisibility()
{
    Shown = Visibility{};
    const TChannelData& c = Current();
    if (Channel < kKelvo12Physical) {
        Shown.limits = c.Mode == kModeTemperature || c.Mode == kModeAdc;
        Shown.sensor = Shown.limits;
        Shown.alarm = c.Mode == kModeAlarm;
        Shown.vref = c.Mode == kModeAdc;
        Shown.limitLabels = Shown.limits;
        Shown.toggle = Network && c.Mode == kModeDigitalOut;
    } else {
        // Mode and sensor settings of a pseudo-channel are overwritten by UpdateDiffChannels, so
        // they are locked here, and its name is locked too; its limits are its own and stay open.
        Shown.modeEnabled = false;
        Shown.nameEnabled = false;
        Shown.limits = true;
        Shown.sensor = true;
        Shown.sensorEnabled = false;
        Shown.limitLabels = true;
    }
    // Source 1 goes with a fixed 1100 mV, set in SetVrefSource, so there is nothing to adjust.
    Shown.vrefSpinEnabled = c.VrefSource != 1;
    std::vector<AnsiString> names = ModeNames();
    // B0 to B5 have no ADC mode. The shortened list also bounds SetMode, which refuses numbers
    // beyond ModeItems.
    if (Channel < 6)
        names.pop_back();
    ModeItems = names;
}

void TKelvo12Form::UpdateLimitLabels()
{
    const TChannelData& c = Current();
    const AnsiString unit = c.DefaultUnit();
    // Shows a limit as the sensor sees it, without factor and offset: 50 with factor 2 and offset
    // 10 reads 20.00. For an ADC input the device number follows, so 2.5 V at 5000 mV reads "2.50
    // V = 0200h".
    const auto limit = [&](double v) {
        AnsiString text = fixed2(c.ToSensorUnits(v)) + " " + unit;
        if (c.Mode == kModeAdc)
            text += " = " + hex4(c.ToDeviceValue(v)) + "h";
        return text;
    };
    HighLimitLabel = limit(c.HighLimit);
    LowLimitLabel = limit(c.LowLimit);
    if (c.Mode == kModeTemperature) {
        // The ends of the sensor's range, 125 and -55, in user units: factor 1.8 and offset 32
        // give 257.00 and -67.00.
        HighRangeLabel = fixed2(c.ToUserUnits(125)) + " " + c.UnitText;
        LowRangeLabel = fixed2(c.ToUserUnits(-55)) + " " + c.UnitText;
    } else if (c.Mode == kModeAdc) {
        // The reference voltage is the top of an ADC's range; the bottom is 0 V, which leaves just
        // the offset.
        HighRangeLabel = fixed2(c.ToUserUnits(c.VrefMillivolts / 1000.0L)) + " " + c.UnitText;
        LowRangeLabel = fixed2(c.Offset) + " " + c.UnitText;
    } else {
        HighRangeLabel.clear();
        LowRangeLabel.clear();
    }
    const std::vector<AnsiString> names = ModeNames();
    ListLines.clear();
    for (int i = 0; i < kKelvo12Physical; ++i) {
        const int k = 11 - i;
        const AnsiString mode = names[std::min<std::size_t>(Config.Channels[std::size_t(k)].Mode, names.size() - 1)];
        const AnsiString& item = ChannelItems[std::size_t(k)];
        // The network list has short lines such as "C5-" plus the mode, taken from the last two
        // characters of the item.
        ListLines.push_back(Network ? item.substr(item.size() - 2) + "-" + mode : item + " - " + mode);
    }
}

void TKelvo12Form::SelectChannel(int channel)
{
    // The clamp keeps the later accesses to Config.Channels in range, whatever index the caller
    // passes.
    Channel = std::clamp(channel, 0, kKelvo12Channels - 1);
    // The derived modes must be current before UpdateVisibility and the labels read the selected
    // channel.
    Config.UpdateDiffChannels();
    UpdateVisibility();
    // The name stands in until the next live reply puts the channel's value there.
    if (Network)
        DisplayText = Current().Name;
    UpdateLimitLabels();
}

void TKelvo12Form::SelectListLine(int line)
{
    if (line >= 0 && line < kKelvo12Physical)
        SelectChannel(11 - line);
}

void TKelvo12Form::SetMode(int mode, bool byUser)
{
    // ModeItems belongs to the selected channel, so mode 5 is refused on B0 to B5. Pseudo-channels
    // take their mode from their partners.
    if (mode < 0 || mode >= int(ModeItems.size()) || Channel >= kKelvo12Physical)
        return;
    TChannelData& c = Current();
    c.Mode = std::uint8_t(mode);
    // The defaults depend on the mode stored just above: temperature on B3 gives "B3-TMP", 90, 2
    // and the degree sign. With byUser false the existing settings are kept.
    if (byUser) {
        c.Name = c.DefaultName();
        c.HighLimit = c.DefaultHighLimit();
        c.LowLimit = c.DefaultLowLimit();
        c.Factor = 1;
        c.Offset = 0;
        c.UnitText = c.DefaultUnit();
    }
    SelectChannel(Channel);
}

void TKelvo12Form::SetName(const AnsiString& text)
{
    // Six characters are the most a name field of the upload frames takes.
    Current().Name = text.substr(0, 6);
    UpdateLimitLabels();
}

void TKelvo12Form::SetHighText(const AnsiString& text)
{
    TChannelData& c = Current();
    // A text that is no number puts the mode's default limit in place of the old value.
    c.HighLimit = numberOr(text, c.DefaultHighLimit());
    UpdateLimitLabels();
}

void TKelvo12Form::SetLowText(const AnsiString& text)
{
    TChannelData& c = Current();
    c.LowLimit = numberOr(text, c.DefaultLowLimit());
    UpdateLimitLabels();
}

// Text that is no number gives the neutral factor 1. Changing one partner can make its pairs
// differ, which disables the pseudo-channel, so the derived channels are updated at once.
void TKelvo12Form::SetFactorText(const AnsiString& text)
{
    Current().Factor = float(numberOr(text, 1));
    Config.UpdateDiffChannels();
    UpdateLimitLabels();
}

void TKelvo12Form::SetOffsetText(const AnsiString& text)
{
    Current().Offset = float(numberOr(text, 0));
    Config.UpdateDiffChannels();
    UpdateLimitLabels();
}

void TKelvo12Form::SetUnitText(const AnsiString& text)
{
    // A unit field in the upload frames holds two characters.
    Current().UnitText = text.substr(0, 2);
    Config.UpdateDiffChannels();
    UpdateLimitLabels();
}

// Keeps to the 48 entries of AlarmItems; readChannel accepts the same range, so a saved file can
// be read again.
void TKelvo12Form::SetAlarm(int condition)
{
    if (condition >= 0 && condition < 48)
        Current().AlarmCondition = std::uint8_t(condition);
}

void TKelvo12Form::SetAlarmMode(int mode)
{
    if (mode == 0 || mode == 1)
        Current().AlarmMode = std::uint8_t(mode);
}

// Sources 1 and 2 bring their own voltage, while source 0 keeps the current one for editing.
// UpdateVisibility is needed here because the source decides whether the voltage can be edited.
void TKelvo12Form::SetVrefSource(int source)
{
    if (source < 0 || source > 2)
        return;
    TChannelData& c = Current();
    c.VrefSource = std::uint8_t(source);
    if (source == 1)
        c.VrefMillivolts = 1100;
    else if (source == 2)
        c.VrefMillivolts = 5000;
    Config.UpdateDiffChannels();
    UpdateVisibility();
    UpdateLimitLabels();
}

void TKelvo12Form::SetVrefMillivolts(int mv)
{
    // The lower bound of 1 matters: ToDeviceValue divides by this voltage.
    Current().VrefMillivolts = std::clamp(mv, 1, 5500);
    Config.UpdateDiffChannels();
    UpdateLimitLabels();
}

void TKelvo12Form::SetLanguage(int index)
{
    Sprache = languageOf(index);
    // Inside the program the choice waits for OK of the form and of the device's page.
    if (StandAlone)
        SetLanguageIndex(Sprache);
    ApplyLanguage();
}

void TKelvo12Form::SetHostText(const AnsiString& text)
{
    HostText = text;
    HostHint = text;
}

// ---- show, OK, files ----------------------------------------------------------------------------------------

void TKelvo12Form::Show()
{
    if (!StandAlone) {
        // What a cancelled opening chose is gone.
        Sprache = LanguageIndex();
        MemSel = 0;
        try {
            // The file is read into a throw-away configuration because just the target is wanted;
            // Config keeps its channels.
            TKelvo12Config recent;
            Kelvo12FileExtras extras = fileExtras();
            LoadKelvo12File(RecentPath(), recent, extras);
            MemSel = extras.Target == 1 ? 1 : 0;
        } catch (const std::exception&) {
            // Without a last configuration the target is RAM.
        }
    }
    if (Network)
        LiveTick();
    // Rebuilds the lists in the language chosen above and, through SelectChannel, the remaining
    // texts.
    SetLanguage(Sprache);
    // Set after LiveTick, which may have found no module and shown it as absent; the opening form
    // starts without that notice and with the upload enabled.
    ConnectVisible = false;
    if (Network)
        UploadEnabled = true;
}

bool TKelvo12Form::Ok()
{
    // Stand-alone, OK means upload: on failure the form gets false and the last configuration is
    // not saved here. Inside the program nothing is sent at this point.
    if (StandAlone && !Upload()) {
        if (GermanTexts())
            ShowMessage(QString::fromUtf8("Übertragung zum Gerät fehlgeschlagen!"), QStringLiteral("Upload"),
                        MB_OK | MB_ICONWARNING);
        else
            ShowMessage(QStringLiteral("Upload!"), QStringLiteral("Upload to device failed"), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (StandAlone)
        SaveFile(RecentPath());
    return true;
}

void TKelvo12Form::LoadFile(const QString& path)
{
    // The current values go in as fallbacks for what the file lacks. If loading throws, the
    // exception passes to the caller before any member is changed.
    Kelvo12FileExtras extras;
    extras.Network = Network;
    extras.Com = Com;
    extras.Host = HostText;
    extras.Port = PortText;
    LoadKelvo12File(path, Config, extras);
    if (!Network)
        Com = extras.Com;
    Sprache = languageOf(extras.Language);
    MemSel = extras.Target == 1 ? 1 : 0;
    if (Network) {
        SetHostText(extras.Host);
        PortText = extras.Port;
    }
    // The loaded modes may call for other controls and labels, and the selected channel stays the
    // same.
    SelectChannel(Channel);
}

Kelvo12FileExtras TKelvo12Form::fileExtras() const
{
    Kelvo12FileExtras extras;
    extras.Network = Network;
    extras.Com = Com;
    extras.Language = Sprache;
    extras.Target = MemSel;
    extras.Host = HostText;
    extras.Port = PortText;
    return extras;
}

bool TKelvo12Form::SaveFile(const QString& path, QString* error)
{
    return SaveKelvo12File(path, Config, fileExtras(), error);
}

QByteArray TKelvo12Form::FileBytes()
{
    return Kelvo12FileBytes(Config, fileExtras());
}

QString TKelvo12Form::DefaultSaveName() const
{
    // The serial form proposes no name; the network form joins host and port, so files of several
    // modules stay apart.
    if (!Network)
        return QString();
    return AnsiToQ(HostText + "-" + PortText + ".KELVO12");
}

// ---- upload -------------------------------------------------------------------------------------------------

bool TKelvo12Form::Upload()
{
    if (Network)
        Config.UpdateDiffChannels();
    // Shown until the first answered frame hides it again in the callback.
    ConnectVisible = true;
    if (Network)
        UploadEnabled = false;
    ProgressVisible = true;
    Progress = 0;
    // Each answered frame: the module is there; the network form gives the module its time per frame.
    Config.OnProgress = [this] {
        if (Network) {
            SleepMs(kNetFrameSleepMs);
            UploadEnabled = true;
        }
        ConnectVisible = false;
        // Counts steps, not percent: 25 answered frames end at 125, and 26 at 130.
        Progress += kProgressStep;
        changed();
    };
    changed();
    bool ok = false;
    if (!Network) {
        TCate port;
        // A port that cannot be set, configured or opened throws, and the form treats that like a
        // failed upload.
        try {
            port.SetPort(Com);
            ConfigurePondraLine(port);
            port.Open();
            ok = Config.UploadSerial(port, MemSel == 1, Sprache);
            port.Close();
        } catch (const std::exception&) {
            ok = false;
        }
    } else if (CorvelModuleAnswered(Module.get())) {
        // Reached only with a module that LiveTick has already found; without one, ok stays false
        // and nothing is sent.
        Module->Client = &Udp;
        // The address comes from the module record, not from the edit fields, which may have
        // changed since it was found.
        Udp.Host = CorvelModuleHost(*Module);
        Udp.Port = CorvelModulePort(*Module);
        ok = Config.UploadUdp(Udp, MemSel == 1, Sprache);
        if (ok)
            SaveFile(RecentPath());
    }
    ProgressVisible = false;
    // The callback captures this form and drives its progress display, so it is removed once the
    // upload is over.
    Config.OnProgress = nullptr;
    changed();
    return ok;
}

void TKelvo12Form::changed()
{
    if (OnChanged)
        OnChanged();
}

// ---- network live view --------------------------------------------------------------------------------------

AnsiString TKelvo12Form::valueOf(const AnsiString& reply, int k) const
{
    // Each channel has a 14-byte record with six value characters at offset 7: channel 2 is at 2 *
    // 14 + 7 = 35 to 40. A reply too short for the record gives an empty text.
    const std::size_t at = std::size_t(kKelvo12RecordSize * k + 7);
    return at < reply.size() ? TKelvo12Config::DecodeUnitText(reply.substr(at, 6)) : AnsiString();
}

void TKelvo12Form::showValues(const AnsiString& reply, bool ok)
{
    // The remainder strips the kind of condition and leaves the source channel: 37 is 2 * 16 + 5,
    // so channel 5 is watched.
    const int a = Current().AlarmCondition % kKelvo12Channels;
    const TChannelData& source = Config.Channels[std::size_t(a)];
    // After a failed request the last values stay on display; the limit texts below come from the
    // configuration and need no reply.
    if (ok) {
        DisplayText = valueOf(reply, Channel);
        ConnectVisible = false;
        UploadEnabled = true;
        for (int i = 0; i < kKelvo12Physical; ++i)
            ValueLines[std::size_t(i)] = valueOf(reply, 11 - i);
        AlarmValueText = ChannelItems[std::size_t(a)] + " = " + valueOf(reply, a);
    }
    const Kelvo12Texts t = Texts();
    HLimitText = t.highLabel + " > " + FloatToStr(source.HighLimit) + " " + source.UnitText;
    LLimitText = t.lowLabel + " < " + FloatToStr(source.LowLimit) + " " + source.UnitText;
}

// `text` must have at least 21 characters, the number sent whatever its content.
bool TKelvo12Form::liveRequest(const char* text)
{
    std::array<std::uint8_t, kKelvo12ReplySize> reply{};
    const bool ok = CorvelTransfer(Udp, reinterpret_cast<const std::uint8_t*>(text), kKelvo12FrameSize,
                                   std::uint8_t(kKelvo12ReplySize), reply.data());
    if (!ok)
        Module.reset(); // the next tick asks for the module again
    showValues(AnsiString(reinterpret_cast<const char*>(reply.data()), reply.size()), ok);
    return ok;
}

std::int32_t TKelvo12Form::portNumber() const
{
    // A port text that is no number falls back to the standard port.
    std::int32_t port = kCorvelPort;
    return ParseIntText(PortText, port) ? port : kCorvelPort;
}

// One step of a small state machine, called repeatedly. Without a module it starts a background
// query, later collects the result without waiting, and polls the values once a module has
// answered. A failure drops the module, so a later tick starts over.
void TKelvo12Form::LiveTick()
{
    const AnsiString host = HostText;
    const std::int32_t port = portNumber();
    // A record for another address must not be polled after the user has edited host or port.
    if (Module && (CorvelModuleHost(*Module) != host || CorvelModulePort(*Module) != port))
        Module.reset();
    if (!Module) {
        if (!m_query.valid()) {
            m_queryHost = host;
            m_queryPort = port;
            // The lambda copies the address, so the worker does not touch the form's members. A
            // future from std::async waits in its destructor, so destroying the form waits for a
            // running query.
            m_query = std::async(std::launch::async, [host, port] { return QueryCorvelModule(host, port, true); });
            return;
        }
        // A zero wait only asks for the state, so a slow query does not hold up the caller.
        if (m_query.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        // get() leaves m_query invalid, which is what lets a later tick start a new query.
        std::unique_ptr<TCorvel> record = m_query.get();
        if (m_queryHost != host || m_queryPort != port) {
            // Goes one level deep: Module and m_query are both empty now, so the inner call starts
            // a query and returns.
            LiveTick(); // the address changed while asking: ask the new one
            return;
        }
        Module = std::move(record);
        if (Module)
            Module->Client = &Udp;
        Udp.Host = host;
        Udp.Port = port;
    }
    if (CorvelModuleAnswered(Module.get())) {
        // A module of another type at this address is dropped and not polled.
        if (Module->VersionInfo[1] == kKelvo12Type)
            liveRequest(kLiveRequest);
        else
            Module.reset();
        return;
    }
    // Not found: asked again at the next tick, so a module switched on later is seen.
    Module.reset();
    showAbsent();
}

void TKelvo12Form::showAbsent()
{
    DisplayText.clear();
    ConnectVisible = true;
    UploadEnabled = false;
    // Keeps twelve entries, which showValues writes by index.
    ValueLines.assign(kKelvo12Physical, AnsiString());
    AlarmValueText.clear();
}

void TKelvo12Form::Toggle()
{
    AnsiString request = kLiveRequest;
    const auto has = [this](const char* s) { return DisplayText.find(s) != AnsiString::npos; };
    if (Channel >= kKelvo12Physical)
        return;
    // The new state is the opposite of the one displayed, in either language. A display with none
    // of these words, such as a name before the first reply, sends nothing. Channel 7 (C1) sets
    // character 8, behind the letter.
    if (has("OFF") || has("AUS"))
        request[std::size_t(1 + Channel)] = '1';
    else if (has("ON") || has("EIN"))
        request[std::size_t(1 + Channel)] = '0';
    else
        return;
    // The reply to the switching request also refreshes the display, so no extra poll is needed.
    liveRequest(request.c_str());
}

bool TKelvo12Form::SearchDevice()
{
    AnsiString host = HostText;
    std::int32_t port = portNumber();
    // `host` and `port` start with the current address and are taken over only after a selection;
    // the next LiveTick then notices the new address.
    if (!SelectCorvelModule(kKelvo12Type, host, port))
        return false;
    SetHostText(host);
    PortText = std::to_string(port);
    return true;
}

} // namespace mx
