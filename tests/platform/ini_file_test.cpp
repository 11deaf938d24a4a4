/*
 * Checks the INI class from parsing to saving. Most tests write raw bytes to a temporary file,
 * open it, read or change values in memory, and compare either a second reader's view or the bytes
 * on disk. Changes reach the disk through UpdateFile or the destructor, so inner blocks end an
 * object's life before the file is examined. Other tests cover a separate default file and the
 * choice of the user folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/ini_file.h"
#include "platform/paths.h"

using namespace mx;

namespace {

// Gives empty bytes when the file cannot be opened, so a missing file and an empty one look the
// same here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes unchanged, with no text mode, so each test decides on line endings and encoding
// itself.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The folder and all files in it go away with the fixture, after the objects local to a test have
// been destroyed and saved.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name = QStringLiteral("test.ini")) const { return dir.filePath(name); }
};

} // namespace

TEST_F(IniFileTest, LookUpIgnoresCaseAndKeepsValuesVerbatim)
{
    writeAll(path(), "; settings\n"
                     "[Main.AND1]\n"
                     "  Value = 12 \n"
                     "Formula=a=b;c ; not a comment\n"
                     "Path=C:\\Data\\x.txt\n"
                     "Quoted=\"x\"\n"
                     "Empty=\n"
                     "Dup=first\n"
                     "DUP=second\n");
    IniFile ini(path());
    // Blanks around the key and the value are dropped: "  Value = 12 " is read as 12.
    EXPECT_EQ(ini.ReadString("MAIN.and1", "value"), "12");
    // Only the first equals sign separates. Later ones, and semicolons, belong to the value.
    EXPECT_EQ(ini.ReadString("main.AND1", "FORMULA"), "a=b;c ; not a comment");
    EXPECT_EQ(ini.ReadString("Main.AND1", "Path"), "C:\\Data\\x.txt");
    EXPECT_EQ(ini.ReadString("Main.AND1", "Quoted"), "\"x\"");
    // A key with nothing after the equals sign exists, so its empty value wins over the default.
    EXPECT_EQ(ini.ReadString("Main.AND1", "Empty", "def"), "");
    EXPECT_EQ(ini.ReadString("Main.AND1", "Dup"), "first");
    EXPECT_EQ(ini.ReadString("Main.AND1", "missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("Other", "Value", "def"), "def");
    EXPECT_TRUE(ini.SectionExists("MAIN.AND1"));
    EXPECT_TRUE(ini.ValueExists("main.and1", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("main.and1", "; settings"));
    // The repeated key is listed once, in its first spelling, matching the look-up that returned
    // "first".
    EXPECT_EQ(ini.ReadSection("main.and1"),
              QStringList({"Value", "Formula", "Path", "Quoted", "Empty", "Dup"}));
    EXPECT_EQ(ini.ReadSectionValues("main.and1").first(), "Value=12");
    EXPECT_FALSE(ini.IsModified());
}

TEST_F(IniFileTest, KeepsOrderAndCommentsOnRewrite)
{
    writeAll(path(), "[B]\nz=1\n; keep me\na=2\n\n[A]\nk=v\n");
    {
        IniFile ini(path());
        ini.WriteString("b", "A", "3");   // existing key, other case: spelling in the file stays
        ini.WriteString("B", "new", "4"); // appended to its section, before the blank line
        ini.WriteString("C", "x", "5");   // new section at the end
        EXPECT_EQ(ini.ReadSections(), QStringList({"B", "A", "C"}));
        EXPECT_TRUE(ini.UpdateFile());
    }
    // The input had bare line feeds; the rewrite uses CR LF throughout. A blank line is put before
    // the new section [C].
    EXPECT_EQ(readAll(path()), QByteArray("[B]\r\nz=1\r\n; keep me\r\na=3\r\nnew=4\r\n\r\n[A]\r\nk=v\r\n\r\n"
                                          "[C]\r\nx=5\r\n"));
}

TEST_F(IniFileTest, TypedValues)
{
    writeAll(path(), "[S]\nhex=0x1F\ndollar=$ff\nneg=-12\nlead=12abc\ngarbage=abc\nsign=+\nbig=99999999999\n"
                     "f1=1.5\nf2=2,25\nf3=x\nb0=0\nb7=7\n");
    IniFile ini(path());
    const struct {
        const char* key;
        int expected;
    } ints[] = {{"hex", 31},     {"dollar", 255}, {"neg", -12}, {"lead", 12},
                {"garbage", -5}, {"sign", -5},    {"big", -5},  {"missing", -5}};
    // The default -5 differs from every number in the file, so a fallback cannot pass for a parsed
    // value. 12abc gives its leading 12, while text without digits and a number too big for 32
    // bits give the default.
    for (const auto& c : ints)
        EXPECT_EQ(ini.ReadInteger("S", c.key, -5), c.expected) << c.key;
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f1", 0), 1.5);
    // A decimal comma is read like a point.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f2", 0), 2.25);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f3", 9.5), 9.5);
    EXPECT_FALSE(ini.ReadBool("S", "b0", true));
    // Any number other than 0 counts as true, not just 1.
    EXPECT_TRUE(ini.ReadBool("S", "b7", false));
    EXPECT_TRUE(ini.ReadBool("S", "missing", true));

    ini.WriteInteger("T", "i", -7);
    ini.WriteBool("T", "b", true);
    ini.WriteFloat("T", "f", 0.1);
    EXPECT_EQ(ini.ReadString("T", "i"), "-7");
    EXPECT_EQ(ini.ReadString("T", "b"), "1");
    // The float is written in short form, without the digits that 0.1 gains in binary, and still
    // reads back as the same double.
    EXPECT_EQ(ini.ReadString("T", "f"), "0.1");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "f", 0), 0.1);
}

TEST_F(IniFileTest, EraseDeleteAndLineBreaksInValues)
{
    writeAll(path(), "[A]\nk=1\nK=2\nj=3\n[B]\nx=1\n[a]\nk=9\n");
    IniFile ini(path());
    EXPECT_EQ(ini.ReadSections(), QStringList({"A", "B"})); // duplicate section: look-ups see the first
    // Both k=1 and K=2 have to go. If only the first were removed, the second would come to light
    // and the key would still exist.
    ini.DeleteKey("a", "K");
    EXPECT_FALSE(ini.ValueExists("A", "k"));
    EXPECT_EQ(ini.ReadString("A", "j"), "3");
    // Erases [A] and the later [a] together, for the same reason: the hidden duplicate must not
    // take the place of the first.
    ini.EraseSection("A");
    EXPECT_FALSE(ini.SectionExists("a"));
    EXPECT_EQ(ini.ReadSections(), QStringList({"B"}));

    // A value must not break out of its line and plant keys or sections.
    ini.WriteString("B", "y", "1\r\n[Evil]\nz=2");
    EXPECT_TRUE(ini.UpdateFile());
    IniFile again(path());
    EXPECT_FALSE(again.SectionExists("Evil"));
    // CR and LF each turn into one space, so the pair leaves two spaces before [Evil] and the
    // single LF leaves one before z=2.
    EXPECT_EQ(again.ReadString("B", "y"), "1  [Evil] z=2");
}

TEST_F(IniFileTest, AnyLineEndingOnReadAndUtf8RoundTrip)
{
    writeAll(path(), "[A]\r\na=1\rb=2\nc=3\r\n[B]\nd=4");
    IniFile ini(path());
    // CR LF, a lone CR and a lone LF each end one line; the last line of the file needs no ending
    // at all.
    EXPECT_EQ(ini.ReadSectionValues("A"), QStringList({"a=1", "b=2", "c=3"}));
    EXPECT_EQ(ini.ReadString("B", "d"), "4");

    ini.WriteString("Ünïcode", "Schlüssel", "Wert € ✓");
    ASSERT_TRUE(ini.UpdateFile());
    IniFile again(path());
    EXPECT_EQ(again.ReadString("ÜNïCODE", "Schlüssel"), "Wert € ✓"); // case folding is ASCII only
    EXPECT_TRUE(readAll(path()).contains("Wert \xE2\x82\xAC"));
}

TEST_F(IniFileTest, OldWindows1252FileIsRead)
{
    // The literal is split because the e after \xDF is a hex digit and would be taken into the
    // escape. The bytes F6, DF and 80 stand for ö, ß and € in Windows-1252.
    writeAll(path(), "[Sprache]\nText=Gr\xF6\xDF"
                     "e \x80\n"); // not valid UTF-8
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString("sprache", "text"), QStringLiteral("Größe €"));
}

TEST_F(IniFileTest, SavesAtomicallyIntoNewFolderAndOnDestruction)
{
    const QString nested = dir.filePath("a/b/run_Default.set");
    {
        IniFile ini(nested);
        EXPECT_FALSE(QFileInfo::exists(nested));
        // Neither folder of the path exists yet; saving has to create a and b first.
        ini.WriteInteger("MAIN.CNT1", "Count", 3);
    } // the destructor writes
    EXPECT_EQ(IniFile(nested).ReadInteger("main.cnt1", "count", 0), 3);

    // A failed write leaves the old file intact and reports it; the destructor does not throw.
    QDir(dir.path()).mkdir("blocked");
    const QString blocked = dir.filePath("blocked/x.ini");
    {
        IniFile ini(blocked);
        ini.WriteString("S", "k", "v");
        // The folder is replaced by a file of the same name, so x.ini can neither be created nor
        // have its folder made.
        QDir(dir.filePath("blocked")).removeRecursively();
        writeAll(dir.filePath("blocked"), "a file where the folder was");
        EXPECT_FALSE(ini.UpdateFile());
        // The change stays pending after the failure, so the destructor at the end of this block
        // meets the same obstacle again.
        EXPECT_TRUE(ini.IsModified());
    }
    EXPECT_EQ(readAll(dir.filePath("blocked")), "a file where the folder was");
    // Unchanged content is not written again.
    IniFile unchanged(nested);
    const auto before = QFileInfo(nested).lastModified();
    EXPECT_TRUE(unchanged.UpdateFile());
    EXPECT_EQ(QFileInfo(nested).lastModified(), before);
}

TEST_F(IniFileTest, LoadsShippedDefaultAndWritesElsewhere)
{
    const QString shipped = path("shipped.ini");
    const QString own = dir.filePath("user/Settings/own.ini");
    writeAll(shipped, "[Speed]\nMode=1\nSteps=17\n");
    {
        // The first name is where changes go, the second is read because the first does not exist
        // yet.
        IniFile ini(own, shipped);
        EXPECT_EQ(ini.FileName(), own);
        EXPECT_EQ(ini.ReadInteger("speed", "steps", 0), 17);
        ini.WriteInteger("Speed", "Mode", 2);
    }
    EXPECT_EQ(readAll(shipped), "[Speed]\nMode=1\nSteps=17\n");
    // Now that the own file exists, its Mode=2 wins over the shipped 1.
    IniFile ini(own, shipped);
    EXPECT_EQ(ini.ReadInteger("speed", "mode", 0), 2);
    EXPECT_EQ(ini.ReadInteger("speed", "steps", 0), 17);
}

TEST_F(IniFileTest, ProgramIniGoesToUserFolderWhenProgramFolderIsUnusable)
{
    // Both folders are process-wide settings, which is why they are reset at the end of the test.
    SetProgramFolder(dir.filePath("missing-program-folder"));
    SetUserDataFolder(dir.filePath("user"));
    {
        auto ini = OpenProgramIni("Settings\\SPEED.INI");
        // The backslash in the requested name has become a folder separator, and the spelling of
        // the name is kept.
        EXPECT_EQ(ini->FileName(), dir.filePath("user/Settings/SPEED.INI"));
        ini->WriteInteger("Speed", "Mode", 2);
    }
    EXPECT_EQ(IniFile(dir.filePath("user/Settings/SPEED.INI")).ReadInteger("SPEED", "mode", 0), 2);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

TEST_F(IniFileTest, MalformedLinesAreKeptButNotKeys)
{
    IniFile ini(path());
    const char raw[] = "[unclosed\n=novalue\nnoequals\n[S]\nk=v\n[\n\0\xFF=x\n";
    // The length is passed because the text contains a zero byte; one is subtracted for the
    // literal's own terminator.
    ini.LoadFromBytes(QByteArray(raw, sizeof raw - 1));
    EXPECT_EQ(ini.ReadSections(), QStringList({"S"}));
    // The lone [ opens no section, so the last line still belongs to S. Its byte FF is not valid
    // UTF-8 and is read as ÿ, which makes the key a zero character followed by ÿ, three bytes in
    // UTF-8.
    EXPECT_EQ(ini.ReadSection("S"), QStringList({"k", QString::fromUtf8("\0\xC3\xBF", 3)}));
    EXPECT_EQ(ini.ReadString("S", "k"), "v");
    // The odd lines survive a rewrite untouched.
    EXPECT_TRUE(ini.ToBytes().startsWith("[unclosed\r\n=novalue\r\nnoequals\r\n[S]\r\n"));
}
