// The class registry after start-up: every class the program knows is registered under exactly the name that
// files store, and can be created by that name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "core/component.h"
#include "core/library_categories.h"
#include "core/registry.h"
#include "shell/main_window.h"

using namespace mx;

namespace {

// The start-up list in its order (two device classes appear twice). Classes not built yet are absent from the
// registry; every class that is registered must carry exactly the listed spelling.
// clang-format off
const std::vector<std::string> kStartUpList = {
    "TBT_DDE_Server", "TBT_DDE_Client", "TBT_DDE_Client_Poke", "TBTLed", "TBTDuoLED", "TBTRGB_LED",
    "TBTLampe", "TBTLedBar", "TBTLeuchtbalken", "TBTNumDisplay", "TBTLEDDisplay", "TBTTextDisplay",
    "TBTHexDisplay", "TBT7Segment", "TBTCounter", "TBTZeiger", "TBTTabelle", "TBTGraf", "TBTXY", "TBT_Scope",
    "TBTProjektor", "TBTMediaPlayer", "TBTStiftplotter", "TBTBrowser", "TBTTaster", "TBTSchalter", "TBTDPoti",
    "TBTDSlider", "TBTHexInput", "TBTAuswahlliste", "TBTTastatur", "TBTRaendel", "TBTSetliste", "TBTPoti",
    "TBTSlider", "TBTNumEingabe", "TBTAnalogSchalter", "TBTAnalogSchalter2", "TBTAnalogTaster",
    "TBTAnalogTaster2", "TBTJoyst", "TBTStopUhr", "TBTSchaltUhr", "TBTTagesSchaltuhr", "TBTWochenSchaltuhr",
    "TBTSysTime", "TBTSysDate", "TBTInverter", "TBTAnd", "TBTOr", "TBTNand", "TBTNor", "TBTExor",
    "TBTTaktgeber", "TBTHiTakt", "TBTTaktgeber_ES", "TBTVCO", "TBTMonoFlop", "TBTMonoFlopDyn",
    "TBTOnOffDelay", "TBTPulse", "TBTVerzoegerung", "TBTRSFF", "TBTRSFFZ", "TBTRSFFF", "TBTJKFF", "TBTDFFZ",
    "TBTDFFF", "TBTADC", "TBTDAC", "TBTMasse", "TBTVcc", "TBTPowerOnReset", "TBTRandom", "TBTSound",
    "TBtSendMessage", "TBTStop", "TBTFPActivate", "TBTTestpunkt", "TBTJump", "TBTJumpTarget", "TBTRangeCheck",
    "TBTFest", "TRelaiskarte", "TSerRelais", "TLPTInterface", "TK8056", "THT_USB_REL", "TQuancom_USBREL8",
    "TSuper4Rel", "TText", "TLCD", "TTCP", "TPureTCP", "TCW100", "TCW110", "TCW180", "TCW181", "TCW121",
    "TCW112", "TCW122", "TCW240B", "TJoystick", "TGamePad", "T8255Interface", "TCOM_D", "TEasyBus",
    "TZetrixRelais", "TZetrix_Tresk", "TZetrixFreq", "TZetrixFreqNet", "TZetrix_Multi",
    "TZetrix_Portix18_NET", "TZetrix_Rotan", "TZetrix_Rotan3_NET", "TZetrix_AUX_NET", "TCH341A",
    "TBTStrDisplay", "TBTStrPlus", "TBTStrCopy", "TBTStrReplace", "TBTStrCompare", "TBTStrChr", "TBTStrASCII",
    "TBTStrInsert", "TBTStrLength", "TBTStrPos", "TBTStrTrim", "TBTStrUpper", "TBTStrIndex", "TBTStrDelete",
    "TBTStrBuffer", "TBTStrMux", "TBTStrHold", "TBTStrEdit", "TBTStrInfo", "TBTStrFormat", "TBTStrParts",
    "TBTStrBytes", "TBTStrCSV", "TBT_Str_Fest", "TBT_Str_Value", "TBTStrCRC", "TBTHotkey_Senden",
    "TBTHotkey_Empfangen", "TBT_I2C_Master", "TELV_BAT", "THID_OAK", "TOak_OptoIn", "TOak_Relais",
    "TOak_Pressure", "TOak_Feuchte", "TOak_Lux", "TOak_Distance", "TOak_Motion", "TOak_Tilt", "TOak_Acc",
    "TOak_MagR", "TOak_420mA", "TOak_10V", "TOak_DIO", "TDLP_IOR4", "TUserInterface", "TBMC_LIBADX",
    "TELV_CSI8", "TBTVerstaerker", "TBTGain", "TBTOffset", "TBTKorrekturtabelle", "TBTTrigger", "TBTRelais",
    "TBTRelais_2", "TBTSample", "TBTAnalogVgl", "TBTMittelwert", "TBTFktGenerator", "TBTRampenGenerator",
    "TBTLimiter", "TBTAnalogMux", "TBTAnalogDemux", "TBTFormel", "TBTAdd", "TBTSub", "TBTMul", "TBTDiv",
    "TBTIntegrierer", "TBTDifferenzierer", "TBTPT1", "TBTPT2", "TBTDT1", "TBT_P_Regler", "TBT_PI_Regler",
    "TBT_PID_Regler", "TBT_PD_Regler", "TBT_2_Punkt_Regler", "TBT_Spiel", "TBT_Totzone", "TBT_Inkretment",
    "TBT_AnalogDelay", "TBTMath", "TBTPolynom", "TBTMesswertRecorder", "TBTSampler", "TDMMInterface",
    "TPCEInterface", "TTrumeter", "THID_DMM", "TLCR4080", "TAN80", "TIR365RF", "TMakro", "TBT_Analyser",
    "TBTASCII_Display", "TBTCNT4", "TBTCNT8", "TBTCNT16", "TBTCNT4D", "TBTCNTL", "TBTCNTL8", "TBTCNTL16",
    "TBTCNTLD", "TBTSREG", "TBTSREG8", "TBTSREG16", "TBTSREGL", "TBTSREGL8", "TBTSREGL16", "TBTMUX2",
    "TBTMUX4", "TBTMUX8", "TBTMUX16", "TBTDMUX2", "TBTDMUX4", "TBTDMUX8", "TBTDMUX16", "TBTBCDDekoder",
    "TBTSeg7Decoder", "TBTBustreiber", "TBTAdressdekoder", "TBTREG2", "TBTREG4", "TBTREG8", "TBTREG16",
    "TBTREG2_T", "TBTREG4_T", "TBTREG8_T", "TBTREG16_T", "TBTADD2", "TBTADD4", "TBTADD8", "TBTVGL4",
    "TBTVGL8", "TBTRAM", "TBTROM", "TBTPin", "TBTFileRead", "TBTFileReadLine", "TBTFileWrite", "TTop16",
    "TCompuLab", "TCompulab_USB", "TSios", "TWR64", "TRD30", "TRelInt", "TPIO32", "TELVAnalyser",
    "TELVInterface", "TCSI7001", "TCSI7002", "TIO88", "TUIO88", "TELV_CSI8", "TBMCMEMPIO", "TBMCUSBPIO",
    "TWasco", "TRavar_USB_IO24", "TWarrior", "TWarrior56", "TUSBVanta9", "THT_USB_32In32Out", "TPMD1024",
    "TME1000", "TFT_Intelligent", "TFT_IntelligentExtension", "TRoboInterface", "TQuancom_ReadDI",
    "TQuancom_WriteDO", "TQuancom_SpecialFunc", "TDEDITEC_ReadDI", "TDEDITEC_WriteDO", "TDEDITEC_Timeout",
    "TDEDITEC_SpecialCmd", "TDEDITEC_GetCounter", "TBTIntConv", "TBTIntOp", "TBTIntToBytes",
    "TBTIntFromBytes", "TBTIntCheckBit", "TBTIntBit", "TBTFreqCount", "TBTEmailSenden", "TBTDLL", "TBTEXE",
    "TBTEXEPARAM", "TOPC_DA2_ReadClient", "TOPC_DA2_WriteClient", "TDLP_IO8", "TModbusList", "TModbusTCP",
    "TModbusTCP", "TModbus_WriteSingleCoil", "TModbus_ReadCoils", "TModbus_ReadDiscreteInputs",
    "TModbus_ReadInputRegs", "TModbus_ReadRegs", "TModbus_WriteSingleReg", "TModbus_WriteRegs",
    "TModbus_WriteCoils", "TModbusRTU", "TModbusRTU_WriteSingleCoil", "TModbusRTU_ReadCoils",
    "TModbusRTU_ReadDiscreteInputs", "TModbusRTU_ReadInputRegs", "TModbusRTU_ReadRegs",
    "TModbusRTU_WriteSingleReg", "TModbusRTU_WriteRegs", "TModbusRTU_WriteCoils", "TIBP", "TOpenLayer_AD",
    "TOpenLayer_DA", "TOpenLayer_DOUT", "TOpenLayer_DIN", "TOpenLayer_CT", "TMIDIInterface",
    "TMIDIReceiveInterface", "TMIDIThruInterface", "TBTAudioTrigger", "TwPort", "TrPort", "TrPort16",
    "TwPort16", "TComByteSenden", "TComBytefolgeSenden", "TComZahlSenden", "TComStringSenden",
    "TComStringEmpfangen", "TComByteEmpfangen", "TComZahlEmpfangen", "TComControl", "TComRequestResponse",
    "THygrotecInterface", "THT_Feuchte", "THT_Wetter", "THT_Temp16", "TWatchdogRel", "TBMC_PC20",
    "TBMCMEMADFO", "TBMC_AD25A", "TAD16f", "TM232", "TADS12", "TADS12_API", "TADA8", "TADA162",
    "TWettersensor", "TUAD8", "TUDA7", "TLTC2400", "TELV_SLA1", "TSerai18", "TSerai18_API", "TSerai610",
    "TSerai610_API", "TSerai812", "TSerai812_API", "TSerai812_USB", "TAD210", "TSartoriusInterface",
    "T8KanalInterface", "T8KanalInterface_API", "TP500", "TMotech_LPS305", "TVoltcraft_MXG9810A",
    "TVoltcraft_Digi35CPU", "TVoltcraft_AD_USB3", "TVoltcraft_AD_USB4", "TPSVC", "THTronic_USB_Modul",
    "THTronic_BT_Modul", "THTronic_HB627", "THTronic_HB628", "TChromoFlex", "TLabJack_U12", "TLabJack_UE9",
    "TLabJack_UE9_Timer_Counter", "TLabJack_U3", "TLabJack_U6", "TK8000", "TK8000N", "TK8055", "TK8061",
    "THT_USB_8841", "TAD12LC", "TOpto3", "TDAC4", "TADGVT", "TPCIAnalogkarte", "TPCIDigitalkarte", "TVModul",
    "TVModulUSB", "TVModulAD", "TVModulADUSB", "TCounter1", "TDAC416", "TxcomUSB", "TMini_Counter",
    "TMini_DAC", "TMini_IO", "TMini_Proto", "TMini_AD", "TOpto4Out", "TOpto4In", "TPMD1008", "TPMD1208LS",
    "TPMD1208FS", "TPMD1408FS", "TPMD1608", "TPMD_Temp", "TPMD_RLTempAI", "TPMD_RL5201", "TPMD_RL5203",
    "TPMD_31xx", "TME94", "TME95", "TME96", "TME630", "TME1400", "TME8100", "TME8254", "TME4600",
    "TBMCMEMADDA", "TBMC_USB_AD12", "TIDSInterface", "TULInterface", "TBK1856D", "TPhidgets_IFK",
    "TPhidgets_TEMP", "TPhidgets_ACCEL", "TPhidgets_Servo", "TPhidgets_AdvancedServo", "TPhidgets_Encoder",
    "TPhidgets_Spatial", "TPhidgets_Motor", "TNetAVRTCP", "TZetrix_DAC", "TZetrix_ADC", "TZetrix_ADC_PT100",
    "TZetrix_Kelvo12", "TZetrix_Kelvo12NET", "TZetrix_Dravo18", "TQuancom_WriteDA", "TQuancom_ReadAD",
    "TDEDITEC_WriteDA", "TDEDITEC_ReadAD", "TETDL_ReadDI", "TETDL_WriteDO", "TETDL_ReadAI"
};
// clang-format on

// The digital-logic families: gates, supply, ground, stop, test point, jumps, multiplexers, decoders, adders,
// comparators, bus driver, address decoder, clocks, flip-flops, monoflops, delays, power-on reset, counters,
// registers, shift registers and the I2C master. All of them must be there.
const std::vector<std::string> kDigitalLogic = {
    "TBTInverter",   "TBTAnd",         "TBTOr",           "TBTNand",          "TBTNor",
    "TBTExor",       "TBTTaktgeber",   "TBTHiTakt",       "TBTTaktgeber_ES",  "TBTVCO",
    "TBTMonoFlop",   "TBTMonoFlopDyn", "TBTOnOffDelay",   "TBTVerzoegerung",  "TBTRSFF",
    "TBTRSFFZ",      "TBTRSFFF",       "TBTJKFF",         "TBTDFFZ",          "TBTDFFF",
    "TBTMasse",      "TBTVcc",         "TBTPowerOnReset", "TBTStop",          "TBTTestpunkt",
    "TBTJump",       "TBTJumpTarget",  "TBT_I2C_Master",  "TBTCNT4",          "TBTCNT8",
    "TBTCNT16",      "TBTCNT4D",       "TBTCNTL",         "TBTCNTL8",         "TBTCNTL16",
    "TBTCNTLD",      "TBTSREG",        "TBTSREG8",        "TBTSREG16",        "TBTSREGL",
    "TBTSREGL8",     "TBTSREGL16",     "TBTMUX2",         "TBTMUX4",          "TBTMUX8",
    "TBTMUX16",      "TBTDMUX2",       "TBTDMUX4",        "TBTDMUX8",         "TBTDMUX16",
    "TBTBCDDekoder", "TBTSeg7Decoder", "TBTBustreiber",   "TBTAdressdekoder", "TBTREG2",
    "TBTREG4",       "TBTREG8",        "TBTREG16",        "TBTREG2_T",        "TBTREG4_T",
    "TBTREG8_T",     "TBTREG16_T",     "TBTADD2",         "TBTADD4",          "TBTADD8",
    "TBTVGL4",       "TBTVGL8"};

// Gives a lower-case copy of a name for Distance. The argument is taken by value, so the caller's
// string stays as it is.
std::string Lower(std::string s)
{
    // std::tolower is undefined for negative values, which a plain char can have, so each
    // character goes in as unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Edit distance with adjacent transpositions, ignoring case.
int Distance(const std::string& a0, const std::string& b0)
{
    // Lowering both names first makes a difference in case cost nothing: "TBTAnd" and "TBTAND"
    // have distance 0.
    const std::string a = Lower(a0), b = Lower(b0);
    // d[i][j] is the least number of edits that turns the first i characters of a into the first j
    // characters of b. The extra row and column stand for the empty beginning, so empty names need
    // no special case.
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    // Getting from i characters to none takes i deletions, so d[3][0] is 3.
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = int(i);
    // In the same way, building j characters from nothing takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = int(j);
    // Going row by row from the top left, the cells above, to the left and diagonally before the
    // current one are already final when they are read.
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Matching last characters cost nothing, so the diagonal step below stands for either
            // a match or a replacement.
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three candidates are deleting from a, inserting from b, and keeping or replacing
            // the last character.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two swapped neighbours count as one edit. For "ra" against "ar" the line above gives
            // 2, and this step lowers it to d[0][0] + 1 = 1. Both indices must be above 1, as the
            // swap needs two characters on each side and reads d[i - 2][j - 2].
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    // The last cell covers both names in full length.
    return d[a.size()][b.size()];
}

// Registers the classes before each test that looks into the registry. With several tests in one
// process this runs again each time, so RegisterComponentClasses has to bear repeated calls.
class Registration : public ::testing::Test {
protected:
    void SetUp() override { RegisterComponentClasses(); }
};

} // namespace

// Guards the tools of the other tests, the list and the distance measure. It needs no registry and
// therefore does without the fixture.
TEST(RegistrationList, HoldsTheStartUpListAsGiven)
{
    // "TELV_CSI8" and "TModbusTCP" are entered twice, so 468 entries give 468 - 2 = 466 different
    // names. A new name in the list raises both numbers by one.
    EXPECT_EQ(kStartUpList.size(), 468u);
    EXPECT_EQ(std::set<std::string>(kStartUpList.begin(), kStartUpList.end()).size(), 466u);
    // The misspelling check below counts these as one edit.
    EXPECT_EQ(Distance("TBTSeg7Dekoder", "TBTSeg7Decoder"), 1);
    // The swapped "ra" is one transposition, and the small "t" is free because case is ignored.
    EXPECT_EQ(Distance("TBTJumptraget", "TBTJumpTarget"), 1);
    // The missing underscore is a single insertion.
    EXPECT_EQ(Distance("TBT_I2CMaster", "TBT_I2C_Master"), 1);
    // One letter has to go and another be replaced, which makes 2. The misspelling check reports
    // distances up to 1, so a pair like this passes it.
    EXPECT_EQ(Distance("TIOPort", "TrPort"), 2);
}

// A registered name is found whatever its case; what it finds must be spelled as listed, and creating by the
// listed name gives an object of exactly that class.
TEST_F(Registration, EveryRegisteredListedNameIsExactAndCreatable)
{
    // Counts list entries and not classes, so a registered name that is listed twice counts twice.
    int found = 0;
    for (const std::string& name : kStartUpList) {
        const TClassInfo* info = FindClass(name);
        // An absent class is passed over here. The tests for the digital-logic and control
        // families are the ones that insist on their names being registered.
        if (!info)
            continue;
        ++found;
        // FindClass accepts any case, so a hit alone proves little. Comparing the stored name as a
        // string is what finds a wrong capital letter, which Distance would not count either.
        EXPECT_EQ(std::string(info->name), name) << "registered under another spelling";
        std::unique_ptr<TPersistent> obj;
        // The assertions end the test at the first name that throws or yields null, because the
        // checks after them use the object.
        ASSERT_NO_THROW(obj = CreateObjectByName(name)) << name;
        ASSERT_NE(obj, nullptr) << name;
        // The registry's name was compared above; this asks the object itself, so a name tied to
        // the creation of another class fails here.
        EXPECT_EQ(obj->ClassName(), name);
        // Circuit components (and the text label) live on sheets.
        if (name.rfind("TBT", 0) == 0 || name.rfind("TBt", 0) == 0 || name == "TMakro" || name == "TText") {
            // rfind with start position 0 can match only at the beginning, so the condition tests
            // for a prefix. "TBt" is there for "TBtSendMessage", which is listed with a small t.
            EXPECT_NE(dynamic_cast<TBauteil*>(obj.get()), nullptr) << name << " is not a sheet object";
        }
    }
    // With an empty registry the loop would skip every entry and pass without testing anything. At
    // least as many hits as kDigitalLogic has names, 67, are therefore required.
    EXPECT_GE(found, int(kDigitalLogic.size()));
}

// Here an absent class is a failure. Each name has to be in the start-up list, registered in
// exactly that spelling, and lead to a component with at least one pin.
TEST_F(Registration, TheDigitalLogicFamiliesAreComplete)
{
    for (const std::string& name : kDigitalLogic) {
        // Checks kDigitalLogic against the start-up list, so a typing error in the shorter list is
        // reported as such and not just as a missing class.
        EXPECT_NE(std::find(kStartUpList.begin(), kStartUpList.end(), name), kStartUpList.end()) << name;
        const TClassInfo* info = FindClass(name);
        ASSERT_NE(info, nullptr) << name << " is not registered";
        EXPECT_EQ(std::string(info->name), name);
        auto obj = CreateObjectByName(name);
        // dynamic_cast gives null for an object of another class and also for a null pointer, so
        // the one assertion below covers a failed creation as well.
        auto* component = dynamic_cast<TIOBauteil*>(obj.get());
        ASSERT_NE(component, nullptr) << name;
        // A component that files can name has pins or a purpose on the sheet: at least one pin.
        EXPECT_GT(component->Inputs.size() + component->Outputs.size(), 0u) << name;
    }
}

// A class registered under a name that is not listed but is one edit away from a listed, unregistered name is
// a misspelling: files written with the listed name would not load.
TEST_F(Registration, NoRegisteredNameMisspellsAListedOne)
{
    // As a set the names are quick to look up, and the two doubled entries are compared only once.
    const std::set<std::string> listed(kStartUpList.begin(), kStartUpList.end());
    // Panel element classes named by their components, close to a device name by chance.
    const std::set<std::string> elements = {"TCounter"};
    // Goes the other way round, from the registry to the list, so it also meets classes that the
    // list does not name.
    for (const TClassInfo* info : RegisteredClasses()) {
        const std::string name = info->name;
        // Names spelled as listed are right by definition. "TCounter" needs its exemption because
        // it is one edit away from the listed "TCounter1".
        if (listed.count(name) || elements.count(name))
            continue;
        for (const std::string& wanted : listed) {
            // A listed name that is registered has its class, so a similar name beside it is taken
            // as a class of its own. A name that differs in case only is skipped here too, because
            // FindClass finds it; EveryRegisteredListedNameIsExactAndCreatable reports that one.
            if (FindClass(wanted))
                continue;
            // A class registered as "TBTJumptraget" while "TBTJumpTarget" is missing has distance
            // 1 and fails. The message names both spellings.
            EXPECT_GT(Distance(name, wanted), 1) << "registered " << name << ", listed " << wanted;
        }
    }
}

// The control family: transfer elements, controllers, non-linear elements, converters, generators, mean value
// and frequency counter, all registered at start-up and seeded into their library categories.
TEST_F(Registration, TheControlFamilyIsCompleteAndSeeded)
{
    const std::vector<std::string> control = {
        "TBTPulse",          "TBTADC",         "TBTDAC",          "TBTRandom",          "TBTMittelwert",
        "TBTFktGenerator",   "TBTRampenGenerator", "TBTIntegrierer", "TBTDifferenzierer", "TBTPT1",
        "TBTPT2",            "TBTDT1",         "TBT_P_Regler",    "TBT_PI_Regler",      "TBT_PID_Regler",
        "TBT_PD_Regler",     "TBT_2_Punkt_Regler", "TBT_Spiel",   "TBT_Totzone",        "TBT_Inkretment",
        "TBT_AnalogDelay",   "TBTFreqCount"};
    // Gathers the class names of all library categories, numbered from 0 to kLibraryCategoryCount
    // - 1. The test asks only whether a class is offered somewhere, not in which category.
    std::set<std::string> seeded;
    for (int n = 0; n < kLibraryCategoryCount; ++n)
        for (const char* name : DefaultLibraryClasses(n))
            seeded.insert(name);
    for (const std::string& name : control) {
        EXPECT_NE(std::find(kStartUpList.begin(), kStartUpList.end(), name), kStartUpList.end()) << name;
        // Only presence is asked for here. The spelling is covered by the test over the whole
        // start-up list, to which each of these names belongs according to the line above.
        ASSERT_NE(FindClass(name), nullptr) << name << " is not registered";
        auto obj = CreateObjectByName(name);
        auto* component = dynamic_cast<TIOBauteil*>(obj.get());
        // Stops before the pins are counted if creation failed or gave an object that is no
        // TIOBauteil.
        ASSERT_NE(component, nullptr) << name;
        EXPECT_GT(component->Inputs.size() + component->Outputs.size(), 0u) << name;
        // A set holds a name at most once, so the count is 1 for a class in one category or in
        // several, and 0 for a class that a user would not find in the library.
        EXPECT_EQ(seeded.count(name), 1u) << name << " is in no library category";
    }
}
