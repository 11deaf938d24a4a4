/*
 * Keeps a working copy of one Dravo18 module in step with the module and prepares what a window
 * shows of it. An edit handler changes the table and the matching selection and writes the changed
 * item out, over the COM port or the UDP client the table points to. Choosing a channel reads its
 * settings afresh and rebuilds the lists, whose contents depend on the mode. A periodic tick
 * refreshes the parameters and restores a lost connection. The table borrows the port by plain
 * pointer, so freeing the port always goes with clearing that pointer.
 */
#include "net/corvel/dravo18_config.h"

#include <exception>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/folders.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/serial/cate.h"
#include "net/corvel/corvel_link.h"
#include "net/net_helpers.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace mx {

namespace {

Dravo18ConfigForm& configForm()
{
    // A function-local static is built at the first call, so a form can be installed even during
    // static initialisation.
    static Dravo18ConfigForm form;
    return form;
}

bool isPwmOrServo(int mode)
{
    return mode == 5 || mode == 6;
}

} // namespace

Dravo18ConfigForm SetDravo18ConfigForm(Dravo18ConfigForm form)
{
    Dravo18ConfigForm previous = std::move(configForm());
    configForm() = std::move(form);
    return previous;
}

int ShowDravo18ConfigForm(Dravo18Connection& connection)
{
    // The copy keeps the callable alive if the form is replaced while its dialog is still running.
    const Dravo18ConfigForm form = configForm();
    return form ? form(connection) : 2;
}

QString Dravo18SettingsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return ProgramFolder();
    const QString folder = IncludeBackslash(documents) + QStringLiteral("DRAVO18_CONFIG/");
    QDir().mkpath(folder);
    return folder;
}

const int Dravo18ConfigModel::kColumnWidths[kColumns] = {25, 35, 160, 70, 65, 200};

Dravo18ConfigModel::Dravo18ConfigModel(IDravo18View& view, bool standAlone) : StandAlone(standAlone), m_view(view)
{
    Udp.ReceiveTimeout = kDravo18DialogReceiveTimeoutMs;
    Table.Progress = [this](int position) { m_view.ShowProgress(position); };
    SettingsFolder = Dravo18SettingsFolder();
}

Dravo18ConfigModel::~Dravo18ConfigModel()
{
    // Table is declared before Udp and ComPort and so is destroyed after them; both pointers are
    // dropped here so that it never holds one to a destroyed object.
    CloseComPort();
    Table.Client = nullptr;
}

// ---- lists ------------------------------------------------------------------------------------------------

std::vector<AnsiString> Dravo18ConfigModel::ComItems()
{
    // The placeholder takes index 0, so a list index equals the COM number: index 7 is COM7.
    std::vector<AnsiString> items{"---"};
    for (int n = 1; n <= kDravo18ComNumbers; ++n)
        items.push_back("COM" + std::to_string(n));
    return items;
}

std::vector<AnsiString> Dravo18ConfigModel::ChannelItems()
{
    std::vector<AnsiString> items;
    for (int wire = 1; wire <= kDravo18Channels; ++wire)
        items.push_back(TDravo18::ChannelId(wire));
    return items;
}

std::vector<AnsiString> Dravo18ConfigModel::VrefItems()
{
    return {"Vref ext.", "Vref 5V", "Vref 1.1V"};
}

AnsiString Dravo18ConfigModel::Cell(int row, int column) const
{
    // Columns 2 and 3 are null in the header table because their words depend on the language;
    // they must be answered before the table is indexed.
    if (row == 0) {
        const bool german = UiLanguage() == kGerman;
        static const char* const header[kColumns] = {"ID", "I/O", nullptr, nullptr, "TRIGGER", "NAME"};
        if (column == 2)
            return german ? "MODUS" : "MODE";
        if (column == 3)
            return german ? "WERT" : "VALUE";
        return column >= 0 && column < kColumns ? header[column] : "";
    }
    if (row < 1 || row > kDravo18Channels)
        return {};
    if (column == 0)
        return TDravo18::ChannelId(row);
    // Channel ids stay visible without a connection; the other columns go blank.
    if (Table.NoResponse)
        return {};
    const std::size_t i = std::size_t(row - 1);
    const int mode = Table.Modes[i];
    switch (column) {
    case 1:
        return mode == 2 || mode == 3 ? "IN" : "OUT";
    case 2:
        return TDravo18::ModeName(row, mode, true, UiLanguage());
    case 3:
        return TDravo18::ValueText(mode, Table.Params[i]);
    case 4:
        return TDravo18::TriggerText(mode, Table.Sources[i], UiLanguage());
    case 5:
        return Table.ChannelName(row);
    default:
        return {};
    }
}

// ---- handlers ---------------------------------------------------------------------------------------------

void Dravo18ConfigModel::fillParams(int mode)
{
    // Mode 1 fills the list although it stays hidden, since only modes from 4 up show it; modes 0,
    // 2 and 3 leave it empty. With 256 entries the list index is the parameter byte itself.
    VrefVisible = mode == 1;
    ParamItems.clear();
    if (mode == 1 || mode >= 5) {
        for (int p = 0; p < 256; ++p)
            ParamItems.push_back(TDravo18::ValueText(mode, p));
    } else if (mode == 4) {
        ParamItems = {"LOW", "HIGH"};
    }
    ParamVisible = mode >= 4 && !ParamItems.empty();
}

void Dravo18ConfigModel::fillSources(int mode)
{
    SourceItems.clear();
    // The first empty text ends the list, so a mode without triggers gets an empty, hidden one.
    // Outside modes 5 and 6, source 1 becomes B0 and source 6 becomes B5.
    for (int s = 0; s <= 6; ++s) {
        AnsiString text = TDravo18::TriggerText(mode, s, UiLanguage());
        if (text.empty())
            break;
        // The list names the lines without the edge the grid adds.
        if (s > 0 && !isPwmOrServo(mode))
            text = "B" + std::to_string(s - 1);
        SourceItems.push_back(text);
    }
    SourceVisible = !SourceItems.empty();
}

void Dravo18ConfigModel::fillSuggestions()
{
    const int wire = channelWire();
    const AnsiString id = TDravo18::ChannelId(wire);
    const AnsiString mode = TDravo18::ModeName(wire, Table.Modes[std::size_t(wire - 1)], true, UiLanguage());
    NameSuggestions = {id, mode, id + ": " + mode};
}

void Dravo18ConfigModel::ChannelChanged(int index)
{
    if (index < 0 || index >= kDravo18Channels)
        return;
    // channelWire works from Channel, so this must be set before the wire number is taken.
    Channel = index;
    const int wire = channelWire();
    const std::size_t i = std::size_t(index);
    GridRow = wire;
    ModeItems.clear();
    for (int m = 0; m <= kDravo18MaxMode; ++m)
        ModeItems.push_back(TDravo18::ModeName(wire, m, false, UiLanguage()));
    NameText = Table.ChannelName(wire);
    // The mode is read before the lists are built because it decides what they contain; each index
    // is set only once its list exists.
    Table.ReadModes();
    const int mode = Table.Modes[i];
    ModeIndex = mode <= kDravo18MaxMode ? mode : -1;
    Table.ReadParams();
    fillParams(mode);
    // A stored value beyond the list selects nothing: mode 4 has two entries, so a parameter of 7
    // gives -1.
    ParamIndex = Table.Params[i] < ParamItems.size() ? int(Table.Params[i]) : -1;
    Table.ReadSources();
    fillSources(mode);
    SourceIndex = Table.Sources[i] < SourceItems.size() ? int(Table.Sources[i]) : -1;
    fillSuggestions();
}

void Dravo18ConfigModel::ModeChanged(int index)
{
    const int wire = channelWire();
    const std::size_t i = std::size_t(Channel);
    // An index out of range, or a mode this channel names "-", becomes mode 0. Only the mode is
    // sent from here; parameter and source go to 0 in the table and in the rebuilt lists.
    int mode = index < 0 || index > kDravo18MaxMode ? 0 : index;
    if (TDravo18::ModeName(wire, mode, false, UiLanguage()) == "-")
        mode = 0;
    Table.Modes[i] = std::uint8_t(mode);
    ModeIndex = mode;
    Table.WriteModes(wire);
    fillParams(mode);
    Table.Params[i] = 0;
    ParamIndex = ParamItems.empty() ? -1 : 0;
    fillSources(mode);
    Table.Sources[i] = 0;
    SourceIndex = SourceItems.empty() ? -1 : 0;
    fillSuggestions();
}

void Dravo18ConfigModel::ParamChanged(int index)
{
    if (index < 0 || index > 255)
        return;
    Table.Params[std::size_t(Channel)] = std::uint8_t(index);
    ParamIndex = index;
    Table.WriteParams(channelWire());
}

void Dravo18ConfigModel::SourceChanged(int index)
{
    if (index < 0 || index > 255)
        return;
    const std::size_t i = std::size_t(Channel);
    Table.Sources[i] = std::uint8_t(index);
    SourceIndex = index;
    Table.WriteSources(channelWire());
    // The parameter selection is taken from the table again after the write; a value outside the
    // list leaves it as it was.
    if (Table.Params[i] < ParamItems.size())
        ParamIndex = Table.Params[i];
}

void Dravo18ConfigModel::NameEntered(const AnsiString& text)
{
    // Longer text is cut to one character less than kDravo18NameSize. NameText shows the cut form
    // even when the name turns out unchanged and nothing is written.
    const AnsiString name = text.substr(0, kDravo18NameSize - 1);
    NameText = name;
    const int wire = channelWire();
    if (name == Table.ChannelName(wire))
        return;
    Table.SetChannelName(wire, name);
    Table.WriteName(wire);
}

void Dravo18ConfigModel::VrefSelected(int index)
{
    if (index < 0 || index > 2)
        return;
    Table.Vref = std::uint8_t(index);
    VrefIndex = index;
    Table.WriteVref();
}

void Dravo18ConfigModel::GridClicked(int row)
{
    if (row >= 1 && row <= kDravo18Channels)
        ChannelChanged(row - 1);
}

void Dravo18ConfigModel::readAllAndVref()
{
    // ReadAll lets window events through: neither the window's tick nor a run's step may run inside it.
    m_view.SetTimerActive(false);
    {
        const ScopedRunTimerHold hold;
        Table.ReadAll();
    }
    Table.ReadVref();
    VrefIndex = Table.Vref <= 2 ? Table.Vref : -1;
    // The tick is running after this call, whatever its state was before.
    m_view.SetTimerActive(true);
}

void Dravo18ConfigModel::ComChanged()
{
    // Returns at once on the network, which lets TimerTick call this after a failure without
    // asking for the transport.
    if (!Usb || !ComPort)
        return;
    try {
        ComPort->SetPort(ComIndex);
    } catch (const std::exception&) {
        // A port that refuses its settings stays as it is; the exchanges below then fail.
    }
    SleepMs(kDravo18OpenPauseMs);
    readAllAndVref();
}

void Dravo18ConfigModel::SelectUsb()
{
    Usb = true;
    // The table lets go of UDP before the port takes over, and dropping Module makes a later
    // return to the network query it afresh.
    Table.Client = nullptr;
    Module.reset();
    if (!ComPort) {
        ComPort = std::make_unique<TCate>();
        ConfigurePondraLine(*ComPort);
        Table.ComPort = ComPort.get();
        SleepMs(kDravo18OpenPauseMs);
    }
    ComChanged();
}

void Dravo18ConfigModel::SelectNet()
{
    Usb = false;
    // Only the COM port is taken away here. After SelectUsb there is no Module, so the next tick
    // queries the network and attaches the client.
    if (ComPort) {
        ComPort->Close();
        SleepMs(kDravo18OpenPauseMs);
        Table.ComPort = nullptr;
        ComPort.reset();
    }
}

void Dravo18ConfigModel::CloseComPort()
{
    if (!ComPort)
        return;
    // The order is close, detach, free, so the table never points to a deleted port.
    ComPort->Close();
    Table.ComPort = nullptr;
    ComPort.reset();
}

int Dravo18ConfigModel::Port() const
{
    std::int32_t port = 0;
    // Text that is no whole number falls back to the default port.
    return ParseIntText(PortText, port) ? port : kCorvelPort;
}

void Dravo18ConfigModel::TimerTick()
{
    if (!Usb) {
        const AnsiString host = Host;
        const std::int32_t port = Port();
        // An edited host or port drops Module, which forces a new query below. Module is kept even
        // when nothing answered, so the query is not repeated on every tick.
        if (Module && (CorvelModuleHost(*Module) != host || CorvelModulePort(*Module) != port))
            Module.reset();
        if (!Module) {
            Module = QueryCorvelModule(host, port, true);
            Module->Client = &Udp;
            Udp.Host = host;
            Udp.Port = port;
            if (CorvelModuleAnswered(Module.get()) && Module->VersionInfo[1] == kDravo18Type) {
                Table.Client = &Udp;
                readAllAndVref();
            }
        }
        if (!Table.NoResponse) {
            Table.ReadParams();
        } else if (FailedTicks == kDravo18FailedTicksLimit) {
            // Counted from 0, ten failing ticks bring the count to 10 and the eleventh drops
            // Module; the tick after that queries again.
            FailedTicks = 0;
            Module.reset();
        } else {
            ++FailedTicks;
        }
    } else {
        Table.ReadParams();
    }
    if (Table.NoResponse)
        ComChanged();
    // In modes 5 and 6 the parameter list shows only while source 0, or no source, is selected.
    if (ModeIndex == 5 || ModeIndex == 6)
        ParamVisible = SourceIndex <= 0;
}

bool Dravo18ConfigModel::SelectModule()
{
    AnsiString host = Host;
    std::int32_t port = Port();
    // The selection works on copies, so cancelling leaves both fields untouched.
    if (!SelectCorvelModule(kDravo18Type, host, port))
        return false;
    Host = host;
    PortText = std::to_string(port);
    return true;
}

void Dravo18ConfigModel::SaveAndExit()
{
    Table.SaveAndExit();
    if (StandAlone)
        SaveRecent(LanguageIndex());
}

void Dravo18ConfigModel::Exit()
{
    // Stopping the timer first keeps a tick from starting an exchange during the exit.
    m_view.SetTimerActive(false);
    Table.Exit();
}

// ---- the tool's last connection ---------------------------------------------------------------------------

bool Dravo18ConfigModel::LoadRecent(int& language)
{
    QFile file(ResolveCaseInsensitive(SettingsFolder + QLatin1String(kDravo18RecentFile)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    try {
        TReader r(file, kFileBufferSize);
        // This integer is read and dropped; SaveRecent writes 0 in its place. The values after it
        // must keep the order SaveRecent uses.
        r.ReadInteger();
        const int lang = r.ReadInteger();
        const int com = r.ReadInteger();
        const AnsiString host = r.ReadString();
        const AnsiString port = r.ReadString();
        const bool usb = r.ReadBoolean();
        // Taken over only when the whole file was read.
        language = lang;
        // A COM number outside the list becomes 0, so 120 selects "---".
        ComIndex = com >= 0 && com <= kDravo18ComNumbers ? com : 0;
        Host = host;
        PortText = port;
        Usb = usb;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Dravo18ConfigModel::SaveRecent(int language) const
{
    QByteArray bytes;
    {
        // The block destroys the writer and then the buffer before bytes is used, so the file gets
        // the finished data.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter w(buffer, kFileBufferSize);
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(language));
        w.WriteInteger(std::int32_t(ComIndex));
        w.WriteString(Host);
        w.WriteString(PortText);
        w.WriteBoolean(Usb);
    }
    return WriteFileAtomically(SettingsFolder + QLatin1String(kDravo18RecentFile), bytes);
}

} // namespace mx
