/*
 * Holds the table of component library categories with their menu order, seeds the library files
 * from it, builds a temporary macro library and searches the libraries by display name. A category
 * number indexes the table and leads to caption, group, file path and seed classes. Seeding
 * creates missing files and appends newly known classes to existing ones, guided by a record of
 * what was offered. The macro build runs Write, loading, Apply and Finish in that order, since
 * Apply reads pins from sheets that Finish frees. Seeding and searching share one key per entry,
 * which tells hardware components apart by device.
 */
#include "core/library_categories.h"

#include <QCoreApplication>

#include <stdexcept>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include "core/folders.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/project_tables.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

QString MacroBrowserFilePath()
{
    // One file per process: two instances building their macro browsers at once must not share it.
    return GetTempFolder() + QStringLiteral("Temp-%1.bib").arg(QCoreApplication::applicationPid());
}

namespace {

// clang-format off
const TLibraryCategory kCategories[kLibraryCategoryCount] = {
    {"bedien_d.bib", 0, {"Bedienung digital", "Digital controls", "Commandes digitales"}},
    {"bedien_a.bib", 0, {"Bedienung analog", "Analogue controls", "Commandes analogiques"}},
    {"gatter.bib", 1, {"Gatter", "Gates", "Portes"}},
    {"flipflop.bib", 1, {"Flipflops", "Flip-flops", "Flip-flops"}},
    {"zaehler.bib", 1, {"Z\u00e4hler", "Counter", "Compteurs"}},
    {"register.bib", 1, {"Register", "Register", "Registres"}},
    {"schieber.bib", 1, {"Schieberegister", "Shift register", "Reg. \u00e0 d\u00e9calage"}},
    {"mux.bib", 1, {"Multiplexer", "Multiplexer", "Multiplexeurs"}},
    {"arithm.bib", 1, {"Arithmetik", "Arithmetic", "Arithm\u00e9tique"}},
    {"ramrom.bib", 1, {"Ram && Rom", "RAM && ROM", "RAM && ROM"}},
    {"timer.bib", 1, {"Zeitgeber", "Timer", "Timers"}},
    {"diverses.bib", 3, {"Diverses", "Miscellaneous", "Divers"}},
    {"hardware.bib", 4, {"Allgemein, PC", "Miscellaneous", "PC g\u00e9n\u00e9ral"}},
    {"Math.bib", 2, {"Berechnung", "Calculation", "Calcul"}},
    {"wandler.bib", 1, {"AD/DA-Wandler", "AD/DA", "AN/NA"}},
    {"analog.bib", 2, {"Sonstige", "Miscellaneous", "Divers"}},
    {"anzeigen.bib", 0, {"Anzeigen", "Displays", "Afficheurs"}},
    {"digital.bib", 1, {"Digitales", "Logic", "Logique"}},
    {"kolter.bib", 4, {"Kolter", "Kolter", "Kolter"}},
    {"elv.bib", 4, {"ELV", "ELV", "ELV"}},
    {"modulbus.bib", 4, {"ModulBus", "ModulBus", "ModulBus"}},
    {"com.bib", 4, {"RS-232", "RS-232", "RS-232"}},
    {"uhren.bib", 0, {"Uhren", "Clocks", "Horloges"}},
    {"dekoder.bib", 1, {"Dekoder", "Decoder", "D\u00e9codeur"}},
    {"dmm.bib", 4, {"Multimeter", "Multimeter", "Multim\u00e8tres"}},
    {"relais.bib", 4, {"Relaiskarten", "Relay cards", "Cartes Relais"}},
    {"ports.bib", 4, {"Portzugriffe", "Port access", "Port d\u00b4acc\u00e8s"}},
    {"digital.bib", 1, {"Digitales", "Logic", "Logique"}},
    {"bmc.bib", 4, {"BMC", "BMC", "BMC"}},
    {"meilhaus.bib", 4, {"Meilhaus", "Meilhaus", "Meilhaus"}},
    {"phidgets.bib", 4, {"Phidgets", "Phidgets", "Phidgets"}},
    {"labjack.bib", 4, {"LabJack", "LabJack", "LabJack"}},
    {"Hygrosens.bib", 4, {"Hygrosens", "Hygrosens", "Hygrosens"}},
    {"fischertechnik.bib", 4, {"fischertechnik", "fischertechnik", "fischertechnik"}},
    {"Regler.bib", 2, {"Regler", "Controllers", "Controlleurs"}},
    {"Strings.bib", 3, {"Strings", "Strings", "Cha\u00eene"}},
    {"Schreiber.bib", 0, {"Schreiber", "Plots", "Plots"}},
    {"Files.bib", 3, {"Dateizugriff", "File access", "Fichers"}},
    {"DDE.bib", 3, {"DDE", "DDE", "DDE"}},
    {"Hotkeys.bib", 3, {"Hotkeys", "Hotkeys", "Hotkeys"}},
    {"Conrad.bib", 4, {"Conrad", "Conrad", "Conrad"}},
    {"Velleman.bib", 4, {"Velleman", "Velleman", "Velleman"}},
    {"OPC.bib", 4, {"OPC", "OPC", "OPC"}},
    {"MIDI.bib", 4, {"MIDI", "MIDI", "MIDI"}},
    {"Vergleicher.bib", 2, {"Vergleicher", "Comparators", "Comparateurs"}},
    {"Verstaerker.bib", 2, {"Verst\u00e4rker", "Amplifiers", "Amplificateurs"}},
    {"AMUX.bib", 2, {"Multiplexer", "Multiplexer", "Multiplexeurs"}},
    {"Quellen.bib", 2, {"Quellen", "Sources", "Sources"}},
    {"Masse.bib", 3, {"Plus,Masse,Test", "Vcc,Ground,Test", "Vcc,Ground,Test"}},
    {"HW_Andere.bib", 4, {"Andere Hersteller", "Other manufacturers", "Autres fabricants"}},
    {"DataTranslation.bib", 4, {"Data Translation", "Data Translation", "Data Translation"}},
    {"ModbusTCP.bib", 4, {"Modbus/TCP", "Modbus/TCP", "Modbus/TCP"}},
    {"ModbusRTU.bib", 4, {"Modbus/RTU", "Modbus/RTU", "Modbus/RTU"}},
    {"Zetrix.bib", 4, {"Zetrix", "Zetrix", "Zetrix"}},
    {"CodeMercs.bib", 4, {"Code Mercenaries", "Code Mercenaries", "Code Mercenaries"}},
    {"Toradex.bib", 4, {"Toradex", "Toradex", "Toradex"}},
    {"Htronic.bib", 4, {"H-TRONIC", "H-TRONIC", "H-TRONIC"}},
    {"Quancom.bib", 4, {"Quancom", "Quancom", "Quancom"}},
    {"Deditec.bib", 4, {"Deditec", "Deditec", "Deditec"}},
    {"Teracom.bib", 4, {"Teracom", "Teracom", "Teracom"}},
};

// Negative numbers are separators in group -n.
const std::vector<int> kMenuOrder = {
    16, 1, 0, 36, 22,
    14, 8, 23, 3, 2, 7, 9, 5, 6, 10, 4, 48, 37, 38, 39, 35, -3, 11, 13, 46, 47, 34, 44, 45, -2, 15, 12, 43,
    52, 51, 24, 42, 26, 25, 21, -4, 53, 28, 54, 40, 50, 58, 19, 33, 56, 32, 18, 31, 29, 20, 30, 57, 59, 55, 41,
    -4, 49};
// clang-format on

constexpr int kHotkeyCategory = 39;

// Rows are indexed by the Group number of a category, columns by language in the order Lang3Q
// takes them: German, English, French. A new group needs a row here and a glyph below at the same
// index.
const char* const kGroupCaptions[kLibraryGroupCount][3] = {
    {"Frontplattenelemente", "Control elements", "El\u00e9ments de commande"},
    {"Logikbauteile", "Logic components", "Composants logiques"},
    {"Analoges", "Analogue components", "Composants analogiques"},
    {"Diverses", "Miscellaneous", "Divers"},
    {"Hardware", "Hardware components", "Composants Hardware"},
};

const char* const kGroupGlyphs[kLibraryGroupCount] = {"LED", "GATTER", "ANALOG", "DIVERSES", "HARDWARE"};

std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

// False for a directory of that name as well, so such a path counts as a missing library.
bool fileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

} // namespace

// ---- categories
// ----------------------------------------------------------------------------------------------

const TLibraryCategory& LibraryCategory(int n)
{
    // The range check for the whole category table: LibraryCategoryCaption and LibraryFilePath
    // index through this function and so throw for a bad number too.
    if (n < 0 || n >= kLibraryCategoryCount)
        throw std::out_of_range("library category " + std::to_string(n));
    return kCategories[n];
}

QString LibraryCategoryCaption(int n)
{
    const TLibraryCategory& c = LibraryCategory(n);
    // This caption goes through the translation table by its key; the three captions stored in the
    // category row are not used for it.
    if (n == kHotkeyCategory)
        return TranslateQ("Hotkeys");
    return Lang3Q(c.Caption[0], c.Caption[1], c.Caption[2]);
}

QString LibraryGroupCaption(int group)
{
    // Unlike LibraryCategory, a bad group number gives an empty caption here instead of an
    // exception.
    if (group < 0 || group >= kLibraryGroupCount)
        return QString();
    return Lang3Q(kGroupCaptions[group][0], kGroupCaptions[group][1], kGroupCaptions[group][2]);
}

const char* LibraryGroupGlyph(int group)
{
    // A number outside the groups stands for the macro browser here, so a caller can pass its
    // index without a case of its own.
    return group >= 0 && group < kLibraryGroupCount ? kGroupGlyphs[group] : kMacroBrowserGlyph;
}

QString MacroBrowserCaption()
{
    return Lang3Q("Makros", "Macros", "Macros");
}

const std::vector<int>& LibraryMenuOrder()
{
    return kMenuOrder;
}

TLibraryMenu::TLibraryMenu() : m_groups(kLibraryGroupCount)
{
    // A category is filed under its own Group, not by its position between separators: 16 lands in
    // group 0, 14 in group 1. Only separators name their group, so -3 puts a separator into group
    // 3 after 35 and before 11. Group 0 cannot have one this way, since -0 is category 0.
    // Categories 17 and 27 are not in the order and therefore in no menu.
    for (int n : kMenuOrder) {
        if (n >= 0)
            m_groups[std::size_t(kCategories[n].Group)].push_back(n);
        else
            m_groups[std::size_t(-n)].push_back(kMenuSeparatorTag);
    }
}

std::pair<int, int> TLibraryMenu::FindLibraryItem(int tag) const
{
    // The first match wins. A category appears once, but the separator tag appears in several
    // groups, so a search for it finds just the first one. {-1, -1} is an answer that NextCategory
    // and PreviousCategory build on.
    for (int g = 0; g < GroupCount(); ++g)
        for (int i = 0; i < int(m_groups[std::size_t(g)].size()); ++i)
            if (m_groups[std::size_t(g)][std::size_t(i)] == tag)
                return {g, i};
    return {-1, -1};
}

int TLibraryMenu::NextCategory(int tag) const
{
    // An unknown tag leaves item at -1 and moves to group 0, so the step below lands on item 0:
    // NextCategory(17) gives 16, the first entry of the menu.
    auto [group, item] = FindLibraryItem(tag);
    if (group < 0)
        group = 0;
    const int count = int(Group(group).size());
    if (item < count - 1) {
        ++item;
        // One extra step is enough because kMenuOrder has no two separators side by side and none
        // at the end of a group. From 35 in group 3 the next item is the separator, and the step
        // after it reaches 11.
        if (Tag(group, item) == kMenuSeparatorTag)
            ++item;
    } else {
        // Bounded: every group may be empty only in theory.
        for (int tries = 0; tries < GroupCount(); ++tries) {
            // Past the end of a group the walk continues with the first item of the next one that
            // has items, and wraps from the last group to group 0: after 22 comes 14, after 49
            // comes 16.
            group = (group + 1) % GroupCount();
            if (!Group(group).empty())
                break;
        }
        item = 0;
    }
    // Holds when the group reached has no item at this index, as when all groups are empty; Tag
    // would otherwise index past the end.
    if (item >= int(Group(group).size()))
        return kDefaultLibraryCategory;
    return Tag(group, item);
}

int TLibraryMenu::PreviousCategory(int tag) const
{
    auto [group, item] = FindLibraryItem(tag);
    if (group < 0)
        group = 0;
    // Covers the first item of a group and also the unknown tag, whose item is -1. With group set
    // to 0 above, both 16 and an unknown tag step back to the last group and give 49.
    if (item < 1) {
        for (int tries = 0; tries < GroupCount(); ++tries) {
            // Adding GroupCount() before subtracting keeps the left side of % from going negative:
            // with five groups, 0 becomes (0 + 5 - 1) % 5 = 4.
            group = (group + GroupCount() - 1) % GroupCount();
            if (!Group(group).empty())
                break;
        }
        item = int(Group(group).size()) - 1;
    } else {
        --item;
        // The mirror of the step in NextCategory: back from 11 the separator is skipped and 35 is
        // returned. It relies on no group starting with a separator.
        if (Tag(group, item) == kMenuSeparatorTag)
            --item;
    }
    if (item < 0 || item >= int(Group(group).size()))
        return kDefaultLibraryCategory;
    return Tag(group, item);
}

QString LibraryFilePath(const QString& libraryFolder, int n)
{
    // The table spells its names in mixed case, such as "Math.bib" beside "mux.bib", so the name
    // is matched against the folder without regard to case. Categories 17 and 27 both name
    // "digital.bib" and therefore give the same path.
    return ResolveCaseInsensitive(IncludeBackslash(libraryFolder) +
                                  QString::fromLatin1(LibraryCategory(n).FileName));
}

const std::vector<const char*>& DefaultLibraryClasses(int n)
{
    // Only the categories whose components the program has; other categories come from the library maker.
    static const std::vector<const char*> none;
    // The lists hold names, not classes, and a name may be unknown to the class registry;
    // WriteMissingLibraries drops those with FindClass. The order in a list is the order in which
    // the entries are written to the library. Being static, the lists outlive the call, so
    // returning them by reference is valid.
    static const std::vector<const char*> gates = {"TBTInverter", "TBTAnd", "TBTOr",
                                                   "TBTNand",     "TBTNor", "TBTExor"};
    static const std::vector<const char*> flipFlops = {"TBTRSFF", "TBTRSFFZ", "TBTRSFFF",
                                                       "TBTJKFF", "TBTDFFZ",  "TBTDFFF"};
    static const std::vector<const char*> counters = {"TBTCNT4", "TBTCNT8",  "TBTCNT16",  "TBTCNT4D",
                                                      "TBTCNTL", "TBTCNTL8", "TBTCNTL16", "TBTCNTLD"};
    static const std::vector<const char*> registers = {"TBTREG2",   "TBTREG4",   "TBTREG8",   "TBTREG16",
                                                       "TBTREG2_T", "TBTREG4_T", "TBTREG8_T", "TBTREG16_T"};
    static const std::vector<const char*> shifters = {"TBTSREG",  "TBTSREG8",  "TBTSREG16",
                                                      "TBTSREGL", "TBTSREGL8", "TBTSREGL16"};
    static const std::vector<const char*> mux = {"TBTMUX2",  "TBTMUX4",  "TBTMUX8",  "TBTMUX16",
                                                 "TBTDMUX2", "TBTDMUX4", "TBTDMUX8", "TBTDMUX16"};
    // The integer operations also here: the menu does not show "Digitales".
    static const std::vector<const char*> arithmetic = {"TBTADD2",    "TBTADD4",         "TBTADD8",
                                                        "TBTVGL4",    "TBTVGL8",         "TBTIntConv",
                                                        "TBTIntOp",   "TBTIntToBytes",   "TBTIntFromBytes",
                                                        "TBTIntBit",  "TBTIntCheckBit"};
    static const std::vector<const char*> memories = {"TBTRAM", "TBTROM"};
    static const std::vector<const char*> timers = {"TBTTaktgeber",  "TBTHiTakt",       "TBTTaktgeber_ES",
                                                    "TBTVCO",        "TBTMonoFlop",     "TBTMonoFlopDyn",
                                                    "TBTOnOffDelay", "TBTVerzoegerung", "TBTPowerOnReset"};
    static const std::vector<const char*> decoders = {"TBTBCDDekoder", "TBTSeg7Decoder", "TBTBustreiber",
                                                      "TBTAdressdekoder"};
    static const std::vector<const char*> misc = {"TBTPin", "TBT_I2C_Master", "TBTSound", "TBTDLL",
                                                  "TBTEmailSenden", "TBtSendMessage", "TBTFPActivate"};
    static const std::vector<const char*> dde = {"TBT_DDE_Server", "TBT_DDE_Client", "TBT_DDE_Client_Poke"};
    static const std::vector<const char*> supply = {"TBTVcc",  "TBTMasse", "TBTTestpunkt",
                                                    "TBTStop", "TBTJump",  "TBTJumpTarget"};
    static const std::vector<const char*> digitalControls = {"TBTSchalter", "TBTTaster",  "TBTDPoti",
                                                             "TBTDSlider",  "TBTHexInput", "TBTRaendel",
                                                             "TBTTastatur", "TBTAuswahlliste", "TBTSetliste"};
    static const std::vector<const char*> analogControls = {"TBTAnalogSchalter", "TBTAnalogTaster",
                                                            "TBTAnalogSchalter2", "TBTAnalogTaster2",
                                                            "TBTPoti", "TBTSlider", "TBTJoyst", "TBTNumEingabe"};
    static const std::vector<const char*> hotkeys = {"TBTHotkey_Empfangen", "TBTHotkey_Senden"};
    static const std::vector<const char*> displays = {"TBTLed", "TBTDuoLED", "TBTRGB_LED", "TBTLampe",
                                                      "TBTNumDisplay", "TBTLEDDisplay", "TBTStrDisplay",
                                                      "TBTTextDisplay", "TBT7Segment", "TBTHexDisplay",
                                                      "TBTCounter", "TBTASCII_Display", "TBTLedBar",
                                                      "TBTLeuchtbalken", "TBTZeiger", "TBTProjektor",
                                                      "TBTMediaPlayer", "TBTBrowser"};
    static const std::vector<const char*> plots = {"TBTGraf", "TBTXY", "TBT_Scope", "TBT_Analyser", "TBTTabelle",
                                                   "TBTStiftplotter"};
    static const std::vector<const char*> network = {"TTCP", "TPureTCP", "TBTAudioTrigger", "TLPTInterface",
                                                     "T8255Interface", "TLCD",
                                                     "TJoystick", "TGamePad"};
    static const std::vector<const char*> kolter = {"TAD12LC", "TOpto3", "TADGVT", "TDAC4", "TPCIAnalogkarte", "TPCIDigitalkarte", "TCounter1", "TDAC416", "TVModul", "TVModulUSB", "TxcomUSB", "TVModulAD", "TVModulADUSB", "TMini_AD", "TMini_Counter", "TMini_DAC", "TMini_IO", "TMini_Proto", "TOpto4Out", "TOpto4In"};
    static const std::vector<const char*> relayCards = {"TRelaiskarte", "TSerRelais"};
    static const std::vector<const char*> rs232 = {"TComByteSenden",      "TComBytefolgeSenden", "TComZahlSenden",
                                                   "TComStringSenden",    "TComByteEmpfangen",   "TComZahlEmpfangen",
                                                   "TComStringEmpfangen", "TComRequestResponse", "TComControl",
                                                   "TCOM_D",              "TUserInterface"};
    static const std::vector<const char*> portAccess = {"TwPort", "TrPort", "TwPort16", "TrPort16"};
    static const std::vector<const char*> multimeters = {"TDMMInterface", "TDMMStringInterface",
                                                         "THygrotecInterface", "TSartoriusInterface",
                                                         "TPCEInterface", "TTrumeter", "THID_DMM",
                                                         "TMotech_LPS305", "TVoltcraft_Digi35CPU", "TPSVC",
                                                         "TIBP", "TBK1856D",
                                                         "TLCR4080", "TAN80", "TIR365RF", "TP500",
                                                         "TVoltcraft_MXG9810A", "TWettersensor", "THT_Temp16",
                                                         "THT_Feuchte", "THT_Wetter"};
    static const std::vector<const char*> velleman = {"TK8055", "TK8056", "TK8000", "TK8000N", "TK8061"};
    static const std::vector<const char*> fischertechnik = {"TFT_Intelligent", "TFT_IntelligentExtension", "TRoboInterface"};
    static const std::vector<const char*> quancom = {"TQuancom_USBREL8", "TQuancom_ReadDI", "TQuancom_WriteDO", "TQuancom_WriteDA", "TQuancom_ReadAD", "TQuancom_SpecialFunc"};
    static const std::vector<const char*> deditec = {"TDEDITEC_ReadDI", "TDEDITEC_WriteDO", "TDEDITEC_WriteDA", "TDEDITEC_ReadAD", "TDEDITEC_Timeout", "TDEDITEC_SpecialCmd", "TDEDITEC_GetCounter"};
    static const std::vector<const char*> codeMercs = {"TWarrior", "TWarrior56"};
    static const std::vector<const char*> dataTranslation = {"TOpenLayer_AD", "TOpenLayer_DA", "TOpenLayer_DOUT", "TOpenLayer_DIN", "TOpenLayer_CT"};
    static const std::vector<const char*> hygrosens = {"TWatchdogRel", "THT_USB_REL", "THT_USB_32In32Out", "THT_USB_8841"};
    static const std::vector<const char*> midi = {"TMIDIInterface", "TMIDIReceiveInterface", "TMIDIThruInterface"};
    static const std::vector<const char*> labjack = {"TLabJack_UE9", "TLabJack_UE9_Timer_Counter", "TLabJack_U3", "TLabJack_U6", "TLabJack_U12"};
    static const std::vector<const char*> bmc = {"TBMCMEMPIO", "TBMCUSBPIO", "TBMC_PC20", "TBMCMEMADFO", "TBMCMEMADDA", "TBMC_USB_AD12", "TBMC_AD25A", "TBMC_LIBADX", "TAD16f"};
    static const std::vector<const char*> phidgets = {"TPhidgets_IFK", "TPhidgets_ACCEL", "TPhidgets_TEMP", "TPhidgets_Servo", "TPhidgets_AdvancedServo", "TPhidgets_Encoder", "TPhidgets_Spatial", "TPhidgets_Motor"};
    static const std::vector<const char*> toradex = {"TOak_Feuchte", "TOak_Pressure", "TOak_Lux", "TOak_Distance", "TOak_Motion", "TOak_420mA", "TOak_Tilt", "TOak_MagR", "TOak_Relais", "TOak_10V", "TOak_OptoIn", "TOak_DIO", "TOak_Acc"};
    static const std::vector<const char*> meilhaus = {"TME4600", "TME630", "TME94", "TME95", "TME96", "TME1400", "TME8100", "TME1000", "TME8254", "TIDSInterface",
                                                      "TPMD1008", "TPMD1208LS", "TPMD1208FS", "TPMD1408FS", "TPMD1608", "TPMD1024", "TPMD_Temp", "TPMD_RL5201", "TPMD_RL5203", "TPMD_RLTempAI", "TPMD_31xx", "TULInterface"};
    static const std::vector<const char*> modulBus = {"TAD210", "TWR64", "TRD30", "TRelInt"};
    static const std::vector<const char*> htronic = {"THTronic_BT_Modul", "THTronic_HB627", "THTronic_HB628"};
    static const std::vector<const char*> elv = {"TIO88", "TUIO88", "TUAD8", "TUDA7", "TELV_CSI8", "TELVInterface", "TCSI7002", "TM232", "TADS12", "TADS12_API", "TLTC2400", "TELV_SLA1", "TELVAnalyser", "TCSI7001", "TPIO32", "TADA8", "TADA162", "TELV_BAT"};
    static const std::vector<const char*> otherMakers = {"TSuper4Rel", "TTop16", "TCH341A", "TCompuLab", "TSios", "THTronic_USB_Modul", "TSerai18", "TSerai18_API", "TSerai610", "TSerai610_API", "TSerai812", "TSerai812_API", "T8KanalInterface", "T8KanalInterface_API", "TNetAVRTCP", "TRavar_USB_IO24", "TVoltcraft_AD_USB3", "TVoltcraft_AD_USB4", "TETDL_ReadDI", "TETDL_WriteDO", "TETDL_ReadAI", "TDLP_IO8", "TDLP_IOR4", "TChromoFlex", "TEasyBus", "TWasco", "TCompulab_USB", "TSerai812_USB"};
    static const std::vector<const char*> zetrix = {"TUSBVanta9", "TZetrix_DAC", "TZetrix_ADC", "TZetrix_ADC_PT100", "TZetrix_Tresk", "TZetrixRelais",
                                                    "TZetrix_Multi", "TZetrix_Portix18_NET", "TZetrix_Rotan",
                                                    "TZetrix_Rotan3_NET", "TZetrixFreq", "TZetrixFreqNet",
                                                    "TZetrix_AUX_NET",
                                                    "TZetrix_Kelvo12", "TZetrix_Kelvo12NET",
                                                    "TZetrix_Dravo18"};
    // Both classes also appear in the list for category 49. That is allowed: offers are recorded
    // per library file, so each of the two files keeps its own copy and its own record.
    static const std::vector<const char*> conrad = {"T8KanalInterface", "T8KanalInterface_API"};
    // The fixed-function devices, not their base: placed as it is, the base asks for no data at all.
    static const std::vector<const char*> modbusTcp = {
        "TModbus_ReadCoils",       "TModbus_ReadDiscreteInputs", "TModbus_ReadRegs",   "TModbus_ReadInputRegs",
        "TModbus_WriteSingleCoil", "TModbus_WriteSingleReg",     "TModbus_WriteCoils", "TModbus_WriteRegs",
        "TModbusList"};
    static const std::vector<const char*> modbusRtu = {
        "TModbusRTU_ReadCoils",       "TModbusRTU_ReadDiscreteInputs", "TModbusRTU_ReadRegs",
        "TModbusRTU_ReadInputRegs",   "TModbusRTU_WriteSingleCoil",    "TModbusRTU_WriteSingleReg",
        "TModbusRTU_WriteCoils",      "TModbusRTU_WriteRegs"};
    static const std::vector<const char*> teracom = {"TCW100", "TCW110", "TCW112", "TCW121", "TCW122", "TCW180", "TCW181", "TCW240B"};
    static const std::vector<const char*> opc = {"TOPC_DA2_ReadClient", "TOPC_DA2_WriteClient"};
    static const std::vector<const char*> calculation = {"TBTFormel", "TBTAdd",     "TBTSub", "TBTMul",
                                                         "TBTDiv",    "TBTPolynom", "TBTMath"};
    static const std::vector<const char*> analogMisc = {"TBTSample", "TBTKorrekturtabelle"};
    static const std::vector<const char*> comparators = {"TBTAnalogVgl", "TBTTrigger", "TBTRangeCheck"};
    static const std::vector<const char*> amplifiers = {"TBTVerstaerker", "TBTGain", "TBTOffset", "TBTLimiter"};
    static const std::vector<const char*> analogMux = {"TBTAnalogMux", "TBTAnalogDemux", "TBTRelais",
                                                       "TBTRelais_2"};
    static const std::vector<const char*> controllers = {
        "TBT_P_Regler",       "TBT_PI_Regler", "TBT_PD_Regler", "TBT_PID_Regler", "TBTIntegrierer",
        "TBTDifferenzierer",  "TBTPT1",        "TBTPT2",        "TBTDT1",         "TBT_2_Punkt_Regler",
        "TBT_Spiel",          "TBT_Totzone",   "TBT_Inkretment", "TBT_AnalogDelay", "TBTMittelwert"};
    static const std::vector<const char*> converters = {"TBTADC", "TBTDAC", "TBTFreqCount"};
    static const std::vector<const char*> sources = {"TBTFest", "TBTFktGenerator", "TBTPulse", "TBTRampenGenerator",
                                                     "TBTRandom"};
    // Repeats the integer classes of the arithmetic list for "digital.bib". A change to the
    // integer classes has to be made in both lists.
    static const std::vector<const char*> integers = {"TBTIntConv",      "TBTIntOp",  "TBTIntToBytes",
                                                      "TBTIntFromBytes", "TBTIntBit", "TBTIntCheckBit"};
    static const std::vector<const char*> strings = {
        "TBT_Str_Fest", "TBT_Str_Value", "TBTStrFormat",  "TBTStrChr",   "TBTStrASCII", "TBTStrPlus",
        "TBTStrCopy",   "TBTStrReplace", "TBTStrCompare", "TBTStrInsert", "TBTStrLength", "TBTStrPos",
        "TBTStrTrim",   "TBTStrUpper",   "TBTStrIndex",   "TBTStrDelete", "TBTStrBuffer", "TBTStrMux",
        "TBTStrHold",   "TBTStrInfo",    "TBTStrParts",   "TBTStrCSV",    "TBTStrBytes",  "TBTStrCRC",
        "TBTStrEdit"};
    static const std::vector<const char*> fileAccess = {"TBTFileRead", "TBTFileReadLine", "TBTFileWrite",
                                                        "TBTMesswertRecorder", "TBTSampler", "TBTEXE",
                                                        "TBTEXEPARAM"};
    static const std::vector<const char*> clocks = {"TBTSysTime", "TBTSysDate", "TBTWochenSchaltuhr",
                                                    "TBTTagesSchaltuhr", "TBTSchaltUhr", "TBTStopUhr"};
    // The labels are indexes into kCategories, so inserting a row in the middle of that table
    // would shift them all; new categories belong at its end. 27 has no case and gets the empty
    // list: it shares "digital.bib" with 17, which already seeds that file.
    switch (n) {
    case 38:
        return dde;
    case 13:
        return calculation;
    case 15:
        return analogMisc;
    case 44:
        return comparators;
    case 45:
        return amplifiers;
    case 46:
        return analogMux;
    case 47:
        return sources;
    case 37:
        return fileAccess;
    case 22:
        return clocks;
    case 0:
        return digitalControls;
    case 1:
        return analogControls;
    case 39:
        return hotkeys;
    case 16:
        return displays;
    case 36:
        return plots;
    case 12:
        return network;
    case 24:
        return multimeters;
    case 41:
        return velleman;
    case 57:
        return quancom;
    case 58:
        return deditec;
    case 32:
        return hygrosens;
    case 33:
        return fischertechnik;
    case 43:
        return midi;
    case 31:
        return labjack;
    case 28:
        return bmc;
    case 29:
        return meilhaus;
    case 18:
        return kolter;
    case 19:
        return elv;
    case 20:
        return modulBus;
    case 56:
        return htronic;
    case 49:
        return otherMakers;
    case 53:
        return zetrix;
    case 25:
        return relayCards;
    case 21:
        return rs232;
    case 26:
        return portAccess;
    case 40:
        return conrad;
    case 51:
        return modbusTcp;
    case 52:
        return modbusRtu;
    case 55:
        return toradex;
    case 30:
        return phidgets;
    case 59:
        return teracom;
    case 42:
        return opc;
    case 2:
        return gates;
    case 3:
        return flipFlops;
    case 4:
        return counters;
    case 5:
        return registers;
    case 6:
        return shifters;
    case 7:
        return mux;
    case 8:
        return arithmetic;
    case 9:
        return memories;
    case 10:
        return timers;
    case 11:
        return misc;
    case 23:
        return decoders;
    case 48:
        return supply;
    case 14:
        return converters;
    case 34:
        return controllers;
    case 35:
        return strings;
    case 17:
        return integers;
    case 54:
        return codeMercs;
    case 50:
        return dataTranslation;
    default:
        return none;
    }
}

namespace {

// Per library file, the seed classes it was offered: a class the user took out of a category stays out.
constexpr const char* kOfferedSeedsFileName = "LibrarySeeds.ini";

// An existing library file as bytes, with the places of its entry count and records and the search keys of
// its entries. Read from the file itself: a macro entry's inner sheet carries the trailer of file streams.
struct LibraryRecords {
    // The offsets cut the bytes into pieces: header up to countAt, entry count up to recordsAt,
    // records up to recordsEnd, and the trailer after that. appendLibraryRecords copies each piece
    // except the count unchanged.
    QByteArray bytes;
    // The defaults describe a file too short to hold a header: no entries, all offsets 0, and the
    // current version, so that the version check in WriteMissingLibraries does not reject it.
    int version = kCurrentFileVersion;
    int count = 0;
    qint64 countAt = 0, recordsAt = 0, recordsEnd = 0;
    // One key per record, in record order, as SearchKeyOf builds them.
    QStringList keys;
};

// Goes over the file twice: first it loads the entries to learn where the records end and which
// keys they have, then it rereads the file as raw bytes. A read failure or a damaged record
// throws, so a result that is returned has consistent offsets.
LibraryRecords readLibraryRecords(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(EStreamError::ReadError, kStreamReadError);
    LibraryRecords lib;
    if (file.size() > 1) {
        TReader reader(file, kFileBufferSize);
        lib.version = ReadLibraryHeader(reader);
        lib.countAt = reader.GetPosition();
        lib.count = reader.ReadInteger();
        lib.recordsAt = reader.GetPosition();
        // Rejects a damaged count before the loop trusts it. The limit allows two bytes per record
        // as the minimum: with 100 bytes left, a count of 51 is refused.
        if (lib.count < 0 || lib.count > (file.size() - lib.recordsAt) / 2)
            throw EStreamError(EStreamError::ReadError, kStreamReadError);
        // Both scopes must last as long as the loop. The entries are loaded just to be measured
        // and named, and the tables of the open project must not take up anything from them.
        LibraryReadScope libraryReading;
        ProjectTablesAside preview(ProjectTablesAside::Reading::Preview);
        for (int i = 0; i < lib.count; ++i) {
            // A record starts with its class name and goes on with data that only the class can
            // parse, so the object has to be created and loaded to reach the next record. It is
            // dropped at the end of each round.
            std::unique_ptr<TBauteil> obj = CreateStoredObject(reader.ReadString());
            obj->LoadFromStream(reader, lib.version);
            lib.keys << SearchKeyOf(obj.get());
        }
        // Asked from the reader, not from the file: the reader works through a buffer, so the file
        // itself may already stand further on.
        lib.recordsEnd = reader.GetPosition();
    }
    // The reader has moved the file position, so the raw read has to start from the beginning
    // again.
    if (!file.seek(0))
        throw EStreamError(EStreamError::ReadError, kStreamReadError);
    lib.bytes = file.readAll();
    // readAll reports an error just by returning less data. Without this comparison a short read
    // would go unnoticed and the library would be written back truncated.
    if (lib.bytes.size() != file.size())
        throw EStreamError(EStreamError::ReadError, kStreamReadError);
    return lib;
}

void throwNotCreated(const QString& path, const QString& error)
{
    // Does not return. The exception text names the path as well as the system's reason, because
    // the caller may be handling any one of many library files.
    throw EStreamError(EStreamError::WriteError, FileNotCreatedText(path, error));
}

// Rewrites the library with the records of `added` after its own; its own records and its trailer keep their
// bytes.
void appendLibraryRecords(const QString& path, const LibraryRecords& lib, TPlatine& added, int addedCount)
{
    // The new components are first written to memory as a complete library, so that they get the
    // same record format as in a file. Of that block just the records are used further on.
    QByteArray block;
    QBuffer out(&block);
    out.open(QIODevice::WriteOnly);
    WriteLibrary(out, added); // header, count and records: a memory stream gets no trailer
    out.close();
    QBuffer in(&block);
    in.open(QIODevice::ReadOnly);
    qint64 newRecordsAt = 0;
    {
        TReader reader(in, kFileBufferSize);
        // Header and count are read back to find where the records begin, so the offset does not
        // depend on how long these two are.
        ReadLibraryHeader(reader);
        reader.ReadInteger();
        newRecordsAt = reader.GetPosition();
    }
    // From here on the library is replaced. Its old content is already complete in lib.bytes, so
    // nothing has to be read from the path while it is written.
    AtomicFile file(path);
    if (!file.Open())
        throwNotCreated(path, file.ErrorString());
    {
        TWriter writer(file.Device(), kFileBufferSize);
        // The parts go out in file order: old header, new count, old records, new records, old
        // trailer. With 6 entries and 2 added the count written is 8. Because the old header is
        // kept, the new records will be read at the version it names.
        writer.Write(lib.bytes.constData(), std::size_t(lib.countAt));
        writer.WriteInteger(std::int32_t(lib.count + addedCount));
        writer.Write(lib.bytes.constData() + lib.recordsAt, std::size_t(lib.recordsEnd - lib.recordsAt));
        writer.Write(block.constData() + newRecordsAt, std::size_t(block.size() - newRecordsAt));
        writer.Write(lib.bytes.constData() + lib.recordsEnd, std::size_t(lib.bytes.size() - lib.recordsEnd));
        // Buffered bytes have to reach the device before Commit, and the block ends the writer's
        // life before the file it writes to is committed.
        writer.FlushBuffer();
    }
    if (!file.Commit())
        throwNotCreated(path, file.ErrorString());
}

} // namespace

// Returns the number of library files created or extended, not the number of entries: two classes
// added to one file count as 1. Existing files keep their own records, and a class is offered to a
// file once. A file that cannot be written ends the run with an exception.
int WriteMissingLibraries(const QString& libraryFolder)
{
    const QString folder = IncludeBackslash(libraryFolder);
    QDir().mkpath(folder);
    // Sections are library file names as spelled in the category table, keys are class names.
    // Whether a key exists is what counts; the value "1" is never read here.
    IniFile offered(ResolveCaseInsensitive(folder + QLatin1String(kOfferedSeedsFileName)));
    int written = 0;
    for (int n = 0; n < kLibraryCategoryCount; ++n) {
        std::vector<const char*> seeds;
        // Classes that the registry does not know are neither written nor recorded as offered.
        // When a later program registers one of them, it is still new to the file and gets added
        // then.
        for (const char* name : DefaultLibraryClasses(n))
            if (FindClass(name))
                seeds.push_back(name);
        // Leaves a category without known classes alone: no empty library file and no section in
        // the record.
        if (seeds.empty())
            continue;
        const QString fileName = QString::fromLatin1(LibraryCategory(n).FileName);
        const QString path = LibraryFilePath(folder, n);
        TPlatine sheet;
        int added = 0;
        // A missing file gets the full seed list whatever the record says. Deleting a library file
        // therefore brings its default entries back, while deleting single entries from it does
        // not.
        if (!fileExists(path)) {
            for (const char* name : seeds)
                sheet.Add(CreateStoredObject(name));
            added = int(seeds.size());
            sheet.SelectAll(false);
            // No file was found under this name, so the new one takes the spelling of the category
            // table.
            WriteLibraryFile(folder + fileName, sheet);
        } else {
            LibraryRecords lib;
            // On an error the loop moves on before the recording step, so the seeds of this file
            // count as not yet offered and are tried again on the next run, once the file is
            // readable.
            try {
                lib = readLibraryRecords(path);
            } catch (const std::exception&) {
                // Left as it is: opening the category shows the reader's error.
                continue;
            }
            // Records are read at their file's version: newer ones cannot join those of an older file.
            if (lib.count > 0 && lib.version != kCurrentFileVersion)
                continue;
            // A folder from before the record: what its file holds counts as offered.
            const bool recorded = offered.SectionExists(fileName);
            for (const char* name : seeds) {
                // With a section present, a recorded class is skipped without looking into the
                // file: if it is missing there, the user removed it. Without a section the test is
                // passed over and the keys in the file decide alone.
                if (recorded && offered.ValueExists(fileName, QString::fromLatin1(name)))
                    continue;
                // The object is created before the comparison because the key of a hardware entry
                // depends on its device, not just on the class name. If the key is already in the
                // file, the object is dropped and nothing is added.
                std::unique_ptr<TBauteil> obj = CreateStoredObject(name);
                if (lib.keys.contains(SearchKeyOf(obj.get()), Qt::CaseInsensitive))
                    continue;
                sheet.Add(std::move(obj));
                ++added;
            }
            if (added > 0) {
                sheet.SelectAll(false);
                // The same limit as in readLibraryRecords: a file of at most one byte has no
                // header or offsets to build on and is written anew as a whole.
                if (lib.bytes.size() > 1)
                    appendLibraryRecords(path, lib, sheet, added);
                else
                    WriteLibraryFile(path, sheet);
            }
        }
        // Runs after the file was written, so a failed write does not mark anything. Seeds already
        // present are recorded too; otherwise removing one later would bring it back at the next
        // start.
        for (const char* name : seeds)
            offered.WriteString(fileName, QString::fromLatin1(name), QStringLiteral("1"));
        // The comparison adds 1 for a file that was changed and 0 for one left as it was.
        written += added > 0;
    }
    // The record is saved once, after the last category, and just when it changed. Failing to save
    // it is an error, because entries the user removes later could then return.
    if (offered.IsModified() && !offered.UpdateFile())
        throwNotCreated(offered.FileName(), offered.ErrorString());
    return written;
}

// ---- macro browser
// -------------------------------------------------------------------------------------------

QString EffectiveMacroFolder(const QString& folder)
{
    // Tries three places in turn: the given folder, MAKROS in the program folder, and the program
    // folder itself. The result ends with a separator in each case, so callers can append a file
    // name directly. A folder that no longer exists is treated like an empty setting.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return IncludeBackslash(folder);
    const QString program = IncludeBackslash(ProgramFolder());
    const QString macros = ResolveCaseInsensitive(program + QStringLiteral("MAKROS"));
    if (QFileInfo(macros).isDir())
        return IncludeBackslash(macros);
    return program;
}

QStringList ListMacroFiles(const QString& folder)
{
    // Without QDir::CaseSensitive the pattern matches the ending in any case.
    QDir dir(folder);
    // Gives bare file names, sorted without regard to case. This order becomes the order of the
    // entries in the macro library, and TMacroBrowserBuild::Apply matches them by index. A folder
    // that does not exist gives an empty list.
    QStringList files =
        dir.entryList({QStringLiteral("*.mak")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    return files;
}

// Loads one macro file into a new macro that the caller owns. The inner sheet is linked and
// prepared before its content is read, and the macro's pins are refreshed afterwards. Throws
// EFileError if the file cannot be opened; errors from reading pass through.
std::unique_ptr<TMakro> ReadMacroFile(const QString& path, TPlatine* parent,
                                      const std::function<void(TPlatine&)>& prepare)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(utf8(QStringLiteral("Datei %1 kann nicht ge\u00f6ffnet werden. %2")
                                  .arg(QDir::toNativeSeparators(path), file.errorString())));
    TReader reader(file, kFileBufferSize);
    const int version = ReadFileHeader(reader);
    auto macro = NewObject<TMakro>();
    // Just the last ending is removed, so "a.b.mak" becomes "a.b". The cut keeps the name within
    // the length an entry name may have; Apply shortens it the same way.
    macro->Name = QToAnsi(QFileInfo(path).completeBaseName()).substr(0, kMacroEntryNameLength);
    TPlatine* inner = macro->InnerSheet();
    // Parent, owner and the prepare callback have to be in place before ReadSheet, because
    // components may be created and loaded during that call and would otherwise meet an
    // unconnected sheet.
    inner->Parent = parent;
    inner->OwnerMacro = macro.get();
    if (prepare)
        prepare(*inner);
    inner->ReadSheet(file, reader, version);
    inner->SelectAll(false);
    // Has to follow ReadSheet: before it the inner sheet has no pin components from the file.
    macro->RefreshMacroPins();
    return macro;
}

namespace {

// Written without design blocks, the macros inside it too: the library holds the circuits only, and its reader
// reads no macro's design block at any depth.
void withoutDesignRecords(TMakro& macro)
{
    // Clears the callbacks in the copy held in memory; the macro file on disk is not touched.
    macro.OnLoad = nullptr;
    macro.OnSave = nullptr;
    // The sheet would bind its macros to the design record again as it writes them.
    macro.InnerSheet()->OnWriteMacro = nullptr;
    // Goes down through macros within macros, so the callbacks are cleared at each depth before
    // the outermost one is written.
    for (const auto& obj : macro.InnerSheet()->Objects())
        if (auto* inner = dynamic_cast<TMakro*>(obj.get()))
            withoutDesignRecords(*inner);
}

} // namespace

// The folder gets its trailing separator here, because Write and Apply form paths by plain
// concatenation. The root sheet is just referred to, not owned, and has to outlive the build.
TMacroBrowserBuild::TMacroBrowserBuild(const QString& folder, TPlatine* root, MacroBrowserHooks hooks)
    : m_folder(IncludeBackslash(folder)), m_root(root), m_hooks(std::move(hooks))
{
}

TMacroBrowserBuild::~TMacroBrowserBuild()
{
    // Cleans up a build that was left early, for example when ReadMacroFile threw within Write.
    // After an explicit Finish there is nothing left to do.
    try {
        Finish();
    } catch (...) {
        // A hook failing while the sheet is freed must not escape a destructor.
    }
}

QString TMacroBrowserBuild::Write()
{
    // Lets Write be called again on the same object: the sheet, macros and temporary file of an
    // earlier run go first, while their own preview is still in force.
    Finish();
    // The macros read are only looked at: the project's tables stay as they are until Finish freed them.
    m_preview = std::make_unique<ProjectTablesAside>(ProjectTablesAside::Reading::Preview);
    m_files = ListMacroFiles(m_folder);
    m_sheet = std::make_unique<TPlatine>();
    m_sheet->Parent = m_root;
    m_sheet->OnComponentDeleted = m_hooks.componentDeleted;
    if (m_hooks.progress)
        m_hooks.progress(0);
    const int count = int(m_files.size());
    for (int i = 0; i < count; ++i) {
        // An unreadable macro file ends Write with an exception. The macros read so far are
        // already on m_sheet and are freed by Finish, at the latest from the destructor.
        std::unique_ptr<TMakro> read =
            ReadMacroFile(m_folder + m_files[i], m_sheet.get(), m_hooks.prepareSheet);
        // The sheet takes ownership; m_macros just keeps pointers, in the order of m_files. They
        // stay usable until Finish removes the macros from the sheet.
        auto* macro = static_cast<TMakro*>(m_sheet->Add(std::move(read)));
        m_macros.push_back(macro);
        // Runs before withoutDesignRecords, so load and save callbacks that the hook puts on the
        // macro are cleared again before the library is written.
        if (m_hooks.macroImported)
            m_hooks.macroImported(macro);
        macro->InnerSheet()->OnComponentDeleted = m_hooks.componentDeleted;
        withoutDesignRecords(*macro);
        // Percent of files done, with halves going to the even number: the first of 8 files gives
        // 12.5 and reports 12, the third gives 37.5 and reports 38. With no files the loop does
        // not run, so there is no division by zero.
        if (m_hooks.progress)
            m_hooks.progress(int(RoundEven(Extended(i + 1) / count * 100)));
    }
    m_sheet->SelectAll(false);
    // Stored before the file is written, so that Finish also removes a file left behind by a
    // failed write.
    m_libraryPath = MacroBrowserFilePath();
    WriteLibraryFile(m_libraryPath, *m_sheet);
    return m_libraryPath;
}

// Gives the entries what the temporary file cannot: the name and path of the macro file they came
// from, and pin names. Entry i belongs to file i, so the library must be the one loaded from the
// path that Write returned.
void TMacroBrowserBuild::Apply(TLibrary& library) const
{
    // The smaller count protects both lists when the library holds fewer entries than there were
    // files.
    const int n = std::min(library.Count(), int(m_files.size()));
    for (int i = 0; i < n; ++i) {
        auto* entry = dynamic_cast<TMakro*>(library.Entry(i));
        if (!entry)
            continue;
        entry->Name = QToAnsi(QFileInfo(m_files[i]).completeBaseName()).substr(0, kMacroEntryNameLength);
        entry->FileName = QToAnsi(m_folder + m_files[i]);
        // After Finish m_macros is empty while m_files is kept, so a late call would still set
        // names and paths but no pins. This is why Apply comes before Finish.
        if (i < int(m_macros.size())) {
            TPlatine* sheet = m_macros[std::size_t(i)]->InnerSheet();
            // Collects the pins lying directly on the macro's sheet; those of macros nested inside
            // it belong to the nested macros.
            std::vector<TBTPin*> pins;
            for (const auto& obj : sheet->Objects())
                if (auto* pin = dynamic_cast<TBTPin*>(obj.get()))
                    pins.push_back(pin);
            entry->SetMacroPinCount(int(pins.size()));
            // Pin numbers start at 1 and need not follow the order on the sheet: pins stored with
            // numbers 2 and 1 still give their names to pins 2 and 1. If two share a number the
            // first one found names the pin, and a number without a pin gets an empty name.
            for (int k = 1; k <= entry->PinTotal; ++k) {
                AnsiString name;
                for (TBTPin* pin : pins)
                    if (pin->Number == k) {
                        name = pin->Name;
                        break;
                    }
                entry->SetMacroPinName(k, name);
            }
        }
    }
}

// Undoes Write in a fixed order: macros, sheet, preview, temporary file. Each part is emptied as
// it goes, so a second call does nothing. A hook that throws passes its exception on to the
// caller.
void TMacroBrowserBuild::Finish()
{
    if (m_sheet) {
        // Moving the sheet into a local variable empties m_sheet at once. If a hook throws during
        // the removal, the sheet is still freed on the way out and a second Finish does not walk
        // through the macros again.
        std::unique_ptr<TPlatine> sheet = std::move(m_sheet);
        // Through the hooks, so the panel frees the designs and elements of the macros read. Removing a
        // macro takes its pin stubs with it.
        for (auto it = m_macros.rbegin(); it != m_macros.rend(); ++it)
            sheet->Remove(*it);
    }
    m_macros.clear();
    // The sheet was freed at the end of the block above. Ending the preview earlier would let the
    // removal of the macros act on the project's own tables.
    m_preview.reset();
    if (!m_libraryPath.isEmpty()) {
        QFile::remove(m_libraryPath);
        m_libraryPath.clear();
    }
}

// The whole sequence in one call, for callers that need no step in between. The library keeps its
// loaded entries after the temporary file is gone.
void BuildMacroLibrary(const QString& folder, TPlatine* root, TLibrary& library, MacroBrowserHooks hooks)
{
    TMacroBrowserBuild build(folder, root, std::move(hooks));
    library.LoadFromFile(build.Write());
    build.Apply(library);
    // Called here although the destructor would do it, because an exception from a hook reaches
    // the caller this way; the destructor swallows it.
    build.Finish();
}

QString DeleteMacroItemCaption(const QString& displayName)
{
    return Lang3Q("Makro l\u00f6schen: ", "Delete macro: ", "Effacer macro: ") + displayName;
}

QString DeleteMacroQuestionCaption()
{
    return Lang3Q("Makro l\u00f6schen", "Delete macro", "Effacer macro");
}

QString DeleteMacroQuestion(const QString& name)
{
    // The name stands between two translated parts because the German verb follows it: 'Möchten
    // Sie das Makro "X" wirklich löschen?' against 'OK to delete macro "X" ?'.
    return Lang3Q("M\u00f6chten Sie das Makro ", "OK to delete macro ", "OK pour effacer la macro ") +
           QLatin1Char('"') + name + QLatin1Char('"') + Lang3Q(" wirklich l\u00f6schen?", " ?", " ?");
}

// ---- quick search
// --------------------------------------------------------------------------------------------

std::function<std::string(const TBauteil*)>& HardwareDeviceClassName()
{
    // Handed out by reference so that another module can assign the function. Until then it is
    // empty, and SearchKeyOf has to test it before calling. As a local static it exists from the
    // first call on, whatever the order of static initialization.
    static std::function<std::string(const TBauteil*)> hook;
    return hook;
}

QString SearchKeyOf(const TBauteil* entry)
{
    // Hardware entries share their component class, so the class name alone could not tell a relay
    // card from a port. With the device added, the key for TRelaiskarte is "HardwareTRelaiskarte".
    // Without a hook or a device name the plain class name is used. CreateComponent depends on
    // this prefix.
    if (IsHardwareComponent(entry) && HardwareDeviceClassName()) {
        const std::string device = HardwareDeviceClassName()(entry);
        if (!device.empty())
            return QStringLiteral("Hardware") + QString::fromStdString(device);
    }
    return QString::fromStdString(entry->ClassName());
}

QStringList SearchWords(const QString& text)
{
    // Several spaces in a row give no empty words: "led  bar" becomes "LED" and "BAR". Text of
    // spaces alone gives an empty list.
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& w : words)
        w = w.toUpper();
    return words;
}

bool MatchesSearch(const QString& name, const QStringList& upperWords)
{
    const QString upper = name.toUpper();
    // Each word has to occur somewhere in the name, in any order and also inside a longer word.
    // "BAR" and "LED" both match "Led bar display". An empty list matches every name. The words
    // must already be in upper case, as SearchWords returns them.
    for (const QString& w : upperWords)
        if (!upper.contains(w))
            return false;
    return true;
}

void TSearchIndex::Clear()
{
    // The two lists belong together by index and have to be emptied and filled together.
    m_names.clear();
    m_keys.clear();
}

void TSearchIndex::AddLibrary(const TLibrary& library)
{
    for (const auto& entry : library.Entries()) {
        auto* comp = dynamic_cast<const TIOBauteil*>(entry.get());
        // Leaves out entries that have no connection at all, neither input nor output, as well as
        // those that are not TIOBauteil.
        if (!comp || comp->InputCount + comp->OutputCount == 0)
            continue;
        const QString name = AnsiToQ(DisplayNameOneLine(comp));
        // Names are unique in the index because PasteBlockFor finds an entry by its name. When two
        // libraries contain the same name, the one read first supplies the key.
        if (m_names.contains(name))
            continue;
        m_names << name;
        m_keys << SearchKeyOf(comp);
    }
}

// Rebuilds the index from the library files in category order and returns one message for each
// file that failed; a failure does not stop the others. Missing files are passed over without a
// message. "digital.bib" comes up twice, for 17 and 27, but its names are already known the second
// time.
QStringList TSearchIndex::Build(const QString& libraryFolder)
{
    Clear();
    QStringList errors;
    for (int n = 0; n < kLibraryCategoryCount; ++n) {
        const QString path = LibraryFilePath(libraryFolder, n);
        if (!fileExists(path))
            continue;
        // Lives for one round. The index keeps names and keys as text, so nothing in it refers to
        // the entries freed here.
        TLibrary library;
        try {
            library.LoadFromFile(path);
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
        // The entries read before an error are listed as well.
        AddLibrary(library);
    }
    return errors;
}

QStringList TSearchIndex::Search(const QString& text) const
{
    // Empty text gives no words and therefore returns the whole index, in the order in which it
    // was built.
    const QStringList words = SearchWords(text);
    QStringList result;
    for (const QString& name : m_names)
        if (MatchesSearch(name, words))
            result << name;
    return result;
}

std::unique_ptr<TBauteil> TSearchIndex::CreateComponent(int i) const
{
    // at() requires a valid index, so callers check it first, as PasteBlockFor does.
    const QString key = m_keys.at(i);
    static const QString hardware = QStringLiteral("Hardware");
    // Undoes the prefix from SearchKeyOf: "HardwareTRelaiskarte" becomes "TRelaiskarte", while a
    // key such as "TBTAnd" is used unchanged.
    const QString name = key.startsWith(hardware) ? key.mid(hardware.size()) : key;
    // A device class comes back wrapped into a hardware component.
    return CreateStoredObject(name.toStdString());
}

QByteArray TSearchIndex::PasteBlockFor(const QString& name) const
{
    // A name that is not in the index gives an empty block, which the caller has to tell apart
    // from a real one.
    const int i = IndexOf(name);
    if (i < 0)
        return QByteArray();
    // A new component with default settings, not the entry stored in the library; it exists just
    // until its paste block has been written.
    std::unique_ptr<TBauteil> component = CreateComponent(i);
    return EntryPasteBlock(component.get());
}

} // namespace mx
