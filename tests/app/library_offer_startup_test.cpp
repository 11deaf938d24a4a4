// The library as the program offers it after its start-up: every class a user can place is in a category the
// menu shows (and so in the quick search), the Modbus categories offer the eight fixed functions, whose devices
// placed from there read and write a slave, and a library folder from an earlier version gains the classes
// added since while a class the user took out stays out.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

#include <map>
#include <set>

#include "../net/modbus/modbus_peer.h"
#include "core/library_file.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/serial/serial_test_support.h"
#include "manual_program.h"
#include "program_runner.h"
#include "net/modbus/modbus_rtu_device.h"
#include "net/modbus/modbus_tcp_device.h"
#include "shell/library_browser.h"
#include "shell/library_panel.h"
#include "shell/shell_tools.h"
#include "support/device_harness.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// Registered classes a user does not place from a category, each with its reason. Besides these, a class
// that other registered classes derive from is their base (the registry registers the ancestors of a class):
// the abstract component and device bases, and the two Modbus bases, which placed as they are ask for no data.
const std::map<std::string, const char*> kNotOffered = {
    {"TBTHardware", "carries a device: placed through the device classes"},
    {"TMakro", "placed from the macro browser, one entry per macro file"},
};

// The categories of the library menu's items, by walking the menu the user opens.
std::vector<QAction*> categoryItems(TLibraryBrowser& browser)
{
    std::vector<QAction*> items;
    for (QAction* group : browser.LibraryMenu()->actions())
        if (group->menu())
            for (QAction* item : group->menu()->actions())
                if (!item->isSeparator())
                    items.push_back(item);
    return items;
}

QStringList panelKeys(const TLibraryBrowser& browser)
{
    QStringList keys;
    for (const auto& entry : browser.LibraryPanel()->Library().Entries())
        keys << SearchKeyOf(entry.get());
    return keys;
}

// The key a class has in a library: its name, or "Hardware" + the device class.
QString keyOf(const std::string& name)
{
    return SearchKeyOf(CreateStoredObject(name).get());
}

QPoint onName(const TLibraryPanel& panel, int i)
{
    return panel.ToDevice().map(QPoint(TLibraryPanel::kNameLeft + 30, panel.NameLine(i) - 40));
}

// Presses the entry of the shown category whose device has class D, as the user does; the device of the
// component that landed on the sheet (nullptr when none).
template <class D> D* placeFromPanel(TForm1& form)
{
    TLibraryPanel& panel = *form.LibraryBrowser()->LibraryPanel();
    const QString key = QStringLiteral("Hardware") + QString::fromLatin1(D::StaticClassInfo().name);
    const int entry = int(panelKeys(*form.LibraryBrowser()).indexOf(key));
    if (entry < 0)
        return nullptr;
    const std::size_t before = form.MainSheet()->Objects().size();
    QTest::mouseClick(&panel, Qt::LeftButton, {}, onName(panel, entry));
    form.MainSheet()->EndDrag(true); // the click on the sheet that drops it
    const auto& objects = form.MainSheet()->Objects();
    for (std::size_t i = before; i < objects.size(); ++i)
        if (auto* hw = dynamic_cast<TBTHardware*>(objects[i].get()))
            return dynamic_cast<D*>(hw->Device.get());
    return nullptr;
}

// The placed device runs in a harness of its own; its component on the sheet gets a fresh one.
std::unique_ptr<TIOInterface> takeDevice(TForm1& form, TIOInterface* device)
{
    for (const auto& obj : form.MainSheet()->Objects())
        if (auto* hw = dynamic_cast<TBTHardware*>(obj.get()); hw && hw->Device.get() == device) {
            std::unique_ptr<TIOInterface> taken = std::move(hw->Device);
            hw->SetDevice(std::unique_ptr<TIOInterface>(
                dynamic_cast<TIOInterface*>(CreateObjectByName(taken->ClassName()).release())));
            return taken;
        }
    return nullptr;
}

std::vector<int> functionCodes(const TLibraryBrowser& browser)
{
    std::vector<int> codes;
    for (const auto& entry : browser.LibraryPanel()->Library().Entries()) {
        auto* hw = dynamic_cast<TBTHardware*>(entry.get());
        TIOInterface* device = hw ? hw->Device.get() : nullptr;
        if (auto* tcp = dynamic_cast<TModbusTCP*>(device))
            codes.push_back(tcp->FunctionCode);
        if (auto* rtu = dynamic_cast<TModbusRTU*>(device))
            codes.push_back(rtu->FunctionCode);
    }
    return codes;
}

void pulseClock(DeviceHarness& h)
{
    h.SetLogic(h.InputIndex("|CLK"), true);
    h.Step();
    h.SetLogic(h.InputIndex("|CLK"), false);
    h.Step();
    h.Step();
}

bool replied(DeviceHarness& h)
{
    return WaitUntil(
        [&] {
            h.Step();
            return h.Out("BSY") == kLow;
        },
        10000);
}

} // namespace

TEST(LibraryOffer, EveryPlaceableClassIsInACategoryTheMenuShows)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    TForm1 form(program.options);
    form.FormShow({});
    TLibraryBrowser& browser = *form.LibraryBrowser();

    std::set<QString> offered;
    std::map<int, QStringList> byCategory;
    for (QAction* item : categoryItems(browser)) {
        item->trigger();
        const QStringList keys = panelKeys(browser);
        byCategory[browser.CurrentCategory()] = keys;
        offered.insert(keys.begin(), keys.end());
    }
    EXPECT_EQ(byCategory.count(17), 0u) << "\"Digitales\" is not in the menu";
    EXPECT_EQ(byCategory.count(27), 0u);

    std::set<const TClassInfo*> bases;
    for (const TClassInfo* info : RegisteredClasses())
        bases.insert(info->parent);
    for (const TClassInfo* info : RegisteredClasses()) {
        const std::string name = info->name;
        if (bases.count(info))
            continue;
        std::unique_ptr<TPersistent> object;
        try {
            object = CreateObjectByName(name);
        } catch (const EClassError&) {
            continue; // an abstract class: nothing to create
        }
        const bool component = dynamic_cast<TIOBauteil*>(object.get()) != nullptr;
        const bool device = dynamic_cast<TIOInterface*>(object.get()) != nullptr;
        if (!component && !device)
            continue;
        const bool listed = offered.count(keyOf(name)) > 0;
        if (kNotOffered.count(name))
            continue;
        EXPECT_TRUE(listed) << name << " is in no category the library menu shows";
    }

    // Where a user of the family looks: the box in "ELV", the integer operations in "Arithmetik", the
    // interface in "Conrad"; the quick search finds them.
    const QStringList search = browser.SearchIndex().Keys();
    const std::vector<std::pair<int, std::vector<const char*>>> homes = {
        {19, {"HardwareTELV_BAT"}},
        {8, {"TBTIntConv", "TBTIntOp", "TBTIntToBytes", "TBTIntFromBytes", "TBTIntBit", "TBTIntCheckBit"}},
        {40, {"HardwareT8KanalInterface", "HardwareT8KanalInterface_API"}},
    };
    for (const auto& [category, keys] : homes)
        for (const char* key : keys)
            EXPECT_TRUE(byCategory[category].contains(QString::fromLatin1(key))) << category << " " << key;
    // The search lists each name once; both Conrad variants are named "CONRAD 8-Kanal".
    for (const char* key : {"HardwareTELV_BAT", "TBTIntConv", "TBTIntOp", "TBTIntToBytes", "TBTIntFromBytes",
                            "TBTIntBit", "TBTIntCheckBit", "HardwareT8KanalInterface"})
        EXPECT_TRUE(search.contains(QString::fromLatin1(key))) << key;
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

TEST(LibraryOffer, ModbusCategoriesOfferTheEightFunctionsThatReadAndWriteASlave)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    const std::vector<int> eight = {1, 2, 3, 4, 5, 6, 15, 16};
    SteppingClock clock;
    ScopedClock useClock(&clock);
    ScopedRegistries registries;
    const auto sleep = SetSleepHook([](int) {});
    {
        TForm1 form(program.options);
        form.FormShow({});
        TLibraryBrowser& browser = *form.LibraryBrowser();

        // Modbus/TCP: a holding register written by one device placed from the category, read by another.
        browser.SelectLibraryCategory(51);
        EXPECT_EQ(functionCodes(browser), eight);
        EXPECT_FALSE(panelKeys(browser).contains("HardwareTModbusTCP"));
        ModbusSlave tcpSlave;
        ASSERT_TRUE(tcpSlave.StartTcp());
        auto* writeTcp = placeFromPanel<TModbus_WriteSingleReg>(form);
        auto* readTcp = placeFromPanel<TModbus_ReadRegs>(form);
        ASSERT_NE(writeTcp, nullptr);
        ASSERT_NE(readTcp, nullptr);
        for (TModbusTCP* d : {static_cast<TModbusTCP*>(writeTcp), static_cast<TModbusTCP*>(readTcp)}) {
            d->TcpPort = tcpSlave.port;
            d->StartAddress = 41;
        }
        DeviceHarness write(takeDevice(form, writeTcp));
        DeviceHarness read(takeDevice(form, readTcp));
        for (DeviceHarness* h : {&write, &read}) {
            h->SetLogic(h->InputIndex("|CLK"), false);
            for (int o = 0; o < h->Component().OutputCount; ++o)
                h->WireOutput(o);
        }
        write.Set(write.InputIndex("REG"), 4711);
        write.Start();
        read.Start();
        ASSERT_TRUE(WaitUntil([&] {
            write.Step();
            read.Step();
            return write.Out("CN") == kHigh && read.Out("CN") == kHigh;
        }));
        pulseClock(write);
        ASSERT_TRUE(replied(write));
        EXPECT_EQ(write.Out("ERR"), 0);
        pulseClock(read);
        ASSERT_TRUE(replied(read));
        EXPECT_EQ(read.Out("ERR"), 0);
        EXPECT_EQ(read.Out("REG1"), 4711);
        write.Stop();
        read.Stop();
        DeactivateAndClearTcpRegistries();

        // Modbus/RTU: the input registers 100, 101 read over the serial line.
        browser.SelectLibraryCategory(52);
        EXPECT_EQ(functionCodes(browser), eight);
        EXPECT_FALSE(panelKeys(browser).contains("HardwareTModbusRTU"));
        auto* readRtu = placeFromPanel<TModbusRTU_ReadInputRegs>(form);
        ASSERT_NE(readRtu, nullptr);
        ModbusSlave rtuSlave;
        ASSERT_TRUE(rtuSlave.StartSerial("rtu", 93));
        readRtu->ChannelCount = 2;
        readRtu->ResponseTimeout = 1000;
        readRtu->ApplyConfig();
        readRtu->SelectComPort(93);
        DeviceHarness rtu(takeDevice(form, readRtu));
        rtu.Set(rtu.InputIndex("UID"), 1);
        rtu.SetLogic(rtu.InputIndex("|CLK"), false);
        for (int o = 0; o < rtu.Component().OutputCount; ++o)
            rtu.WireOutput(o);
        rtu.Start();
        pulseClock(rtu);
        ASSERT_TRUE(replied(rtu));
        EXPECT_EQ(rtu.Out("ERR"), 0);
        EXPECT_EQ(rtu.Out("REG1"), 100);
        EXPECT_EQ(rtu.Out("REG2"), 101);
        rtu.Stop();
        ClearSharedComPorts();
    }
    SetSleepHook(sleep);
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

TEST(LibraryOffer, AnOlderFolderGainsNewClassesAndKeepsWhatTheUserTookOut)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    RegisterComponentClasses();
    const QString folder = program.dir.filePath("EXP_BIBO");
    const QString modbus = folder + "/ModbusTCP.bib";
    const QString elv = folder + "/elv.bib";
    const QString record = folder + "/LibrarySeeds.ini";
    // The files the earlier seed list wrote: Modbus/TCP with the base class and the client, ELV without the
    // USB-BAT box (and arranged by the user: the converter box first).
    auto writeLibrary = [](const QString& path, std::initializer_list<const char*> classes) {
        TPlatine sheet;
        for (const char* name : classes)
            sheet.Add(CreateStoredObject(name));
        sheet.SelectAll(false);
        WriteLibraryFile(path, sheet);
    };
    ASSERT_TRUE(QDir().mkpath(folder));
    writeLibrary(modbus, {"TModbusTCP", "TModbusList"});
    writeLibrary(elv, {"TUAD8", "TIO88", "TUIO88"});
    const QByteArray olderModbus = FileBytes(modbus);
    ASSERT_FALSE(QFileInfo::exists(record));
    // A damaged category file is left as it is: opening the category shows the reader's error.
    const QString rtu = folder + "/ModbusRTU.bib";
    const QByteArray damaged = QByteArray::fromHex("0200002E0002050613");
    {
        QFile f(rtu);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }

    // The entries in file order (the panel shows unavailable hardware last).
    auto keys = [](const QString& path) {
        TLibrary lib;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        lib.ReadLibrary(file);
        QStringList k;
        for (const auto& e : lib.Entries())
            k << SearchKeyOf(e.get());
        return k.join(' ').toStdString();
    };
    {
        TForm1 form(program.options);
        EXPECT_EQ(form.LibraryBrowser()->LibraryFolder(), folder + "/");
    }
    EXPECT_EQ(keys(modbus), "HardwareTModbusTCP HardwareTModbusList HardwareTModbus_ReadCoils "
                            "HardwareTModbus_ReadDiscreteInputs HardwareTModbus_ReadRegs "
                            "HardwareTModbus_ReadInputRegs HardwareTModbus_WriteSingleCoil "
                            "HardwareTModbus_WriteSingleReg HardwareTModbus_WriteCoils HardwareTModbus_WriteRegs");
    // The user's entries keep their bytes, the new ones follow them, the print settings stay last. A count
    // below 128 takes two bytes, after the five of the header.
    const QString emptyPath = program.dir.filePath("empty.bib");
    {
        TPlatine empty;
        WriteLibraryFile(emptyPath, empty);
    }
    const int trailer = int(FileBytes(emptyPath).size()) - 7;
    const QByteArray now = FileBytes(modbus);
    EXPECT_EQ(now.left(5), olderModbus.left(5));
    EXPECT_EQ(now.mid(5, 2), QByteArray::fromHex("020A"));
    EXPECT_TRUE(now.mid(7).startsWith(olderModbus.mid(7, olderModbus.size() - 7 - trailer)));
    EXPECT_TRUE(now.endsWith(olderModbus.right(trailer)));
    const std::string elvKeys = keys(elv);
    EXPECT_EQ(elvKeys.rfind("HardwareTUAD8 HardwareTIO88 HardwareTUIO88 ", 0), 0u) << elvKeys;
    EXPECT_NE(elvKeys.find(" HardwareTELV_BAT"), std::string::npos) << elvKeys;
    EXPECT_EQ(elvKeys.find("HardwareTUAD8", 1), std::string::npos) << elvKeys;
    EXPECT_TRUE(QFileInfo::exists(record));
    EXPECT_EQ(FileBytes(rtu), damaged);

    // The user takes the multiple-register write and the USB-BAT box out; the next start leaves them out and
    // changes no byte.
    {
        TLibrary lib;
        lib.LoadFromFile(modbus);
        TPlatine sheet;
        for (int i = 0; i < lib.Count(); ++i)
            if (SearchKeyOf(lib.Entry(i)) != "HardwareTModbus_WriteRegs")
                sheet.Add(CreateStoredObject(SearchKeyOf(lib.Entry(i)).mid(8).toStdString()));
        sheet.SelectAll(false);
        WriteLibraryFile(modbus, sheet);
    }
    writeLibrary(elv, {"TUAD8", "TIO88", "TUIO88"});
    const QByteArray arrangedModbus = FileBytes(modbus);
    const QByteArray arrangedElv = FileBytes(elv);
    {
        TForm1 form(program.options);
    }
    EXPECT_EQ(FileBytes(modbus), arrangedModbus);
    EXPECT_EQ(FileBytes(elv), arrangedElv);
    EXPECT_EQ(keys(modbus).find("HardwareTModbus_WriteRegs"), std::string::npos);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

// The build puts each language's example projects beside the program, where "&Beispiele...", "&Examples..."
// and "&Exemples..." look.
TEST(LibraryOffer, TheExamplesOfEachLanguageLieInItsFolderBesideTheProgram)
{
    SetProgramFolder(QString()); // the folder of the binaries, as in the program
    const struct {
        int language;
        const char* folder;
        const char* source;
    } languages[] = {{kGerman, "Beispiele", "examples"},
                     {kEnglish, "Examples", "examples/Examples"},
                     {kFrench, "Exemples", "examples/Exemples"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.folder);
        ScopedLanguage language(l.language);
        const QString folder = TShellTools::ExamplesFolder();
        EXPECT_EQ(QDir::cleanPath(folder),
                  QDir::cleanPath(QFileInfo(ProgramBinary()).absolutePath() + "/" + l.folder));
        const QDir examples(QString::fromUtf8(mx::test::SourcePath(l.source)));
        const QStringList projects = examples.entryList({"*.prj"}, QDir::Files);
        EXPECT_EQ(projects.size(), 6);
        EXPECT_EQ(QDir(folder).entryList({"*.prj"}, QDir::Files), projects);
        for (const QString& name : projects)
            EXPECT_EQ(FileBytes(folder + "/" + name), FileBytes(examples.filePath(name)))
                << name.toStdString();
    }
}
