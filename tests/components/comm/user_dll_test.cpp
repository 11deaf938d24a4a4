// The user library component against a small library built with the tests (fake_userlib.c).

#include "components/comm/user_dll.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "components/comm/register_comm.h"
#include "core/persistent.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"
#include "support/test_paths.h"

namespace mx {
namespace {

const QString kLibrary = QString::fromUtf8(mx::test::FakeLibPath("mx_fake_userlib"));

// A private program folder (the confirmed paths live there) and a question that records what it was asked.
struct UserLibraryFixture : ::testing::Test {
    void SetUp() override
    {
        RegisterCommComponents();
        ASSERT_TRUE(dir.isValid());
        previousFolder = ProgramFolder();
        SetProgramFolder(dir.path());
        SetUserDataFolder(dir.path());
        previousAsk = SetUserLibraryConfirmHook([this](const QString& path) {
            asked << path;
            return answer;
        });
    }
    void TearDown() override
    {
        SetUserLibraryConfirmHook(previousAsk);
        SetProgramFolder(previousFolder);
    }
    std::unique_ptr<TBTDLL> bound()
    {
        auto c = NewObject<TBTDLL>();
        c->Number = 3;
        c->LoadUserDll(kLibrary);
        return c;
    }

    QTemporaryDir dir;
    QString previousFolder;
    UserLibraryConfirmHook previousAsk;
    QStringList asked;
    bool answer = false;
};

TEST_F(UserLibraryFixture, BindsPinsFromTheLibraryWithCountsAndNamesCapped)
{
    auto c = bound();
    ASSERT_TRUE(c->Bound());
    // CNumInputsEx (150) beats NumInputs (3) and is capped at 101; only the low byte of 258 counts.
    EXPECT_EQ(c->InputCount, 101);
    EXPECT_EQ(c->OutputCount, 2);
    EXPECT_EQ(c->Inputs[0]->Name, "$IN");
    EXPECT_EQ(c->Inputs[1]->Name, "X1_with_a_"); // first 10 characters
    // Library output 0 is the topmost output pin, which is the last of the pin list.
    EXPECT_EQ(c->Outputs[1]->Name, "$OUT");
    EXPECT_EQ(c->Outputs[0]->Name, "CNT");
    EXPECT_NE(c->Entries().Calculate, nullptr) << "found under \"_Calculate\"";
    EXPECT_EQ(c->Entries().InitValues, nullptr);
}

TEST_F(UserLibraryFixture, StepHandsValuesAndTextsBothWaysInBothConventions)
{
    auto c = bound();
    test::StepRunner r(*c);
    r.Reset();
    r.SetText(0, "hello");
    r.Set(1, 21);
    r.Step();
    EXPECT_EQ(r.Out(1), 42);          // output 0: doubled
    EXPECT_EQ(r.OutText(1), "hello"); // and the echoed text
    EXPECT_EQ(r.Out(0), 1);           // output 1: steps counted in the C user array
    r.Step(2);
    EXPECT_EQ(r.Out(0), 3);
    // The plain entry point saw the packed extended arrays and the designator number in element 100.
    EXPECT_EQ(c->UserValues.Get(1), 63);
    EXPECT_EQ(c->UserValues.Get(2), 3);
    EXPECT_EQ(c->UserValues.Get(0), 3);
}

TEST_F(UserLibraryFixture, LongInputTextsAreCutToTheBuffer)
{
    auto c = bound();
    test::StepRunner r(*c);
    r.Reset();
    r.SetText(0, AnsiString(5000, 'a'));
    r.Step();
    EXPECT_EQ(r.OutText(1).size(), 1000u);
}

// The designator number is the library's value 100 from the moment the component is numbered: the import
// dialog, which sets that value, opened and left without a change keeps the record as it was.
TEST_F(UserLibraryFixture, TheNumberIsValueHundredFromTheStart)
{
    auto c = NewObject<TBTDLL>();
    c->SetNumber(3);
    EXPECT_EQ(c->UserValues.Get(100), 3);
    const QByteArray bytes = test::RecordBytes(*c);
    EXPECT_EQ(c->EditProperties(), 2); // no dialog installed: cancelled
    EXPECT_EQ(test::RecordBytes(*c), bytes);
}

TEST_F(UserLibraryFixture, UserValuesSurviveSaveAndLoadOfAConfirmedLibrary)
{
    auto c = bound();
    test::StepRunner r(*c);
    r.Reset();
    r.Step(5);
    ConfirmUserLibrary(kLibrary);
    const QByteArray bytes = test::RecordBytes(*c);
    auto back = test::LoadRecordBytes<TBTDLL>(bytes);
    EXPECT_TRUE(asked.isEmpty()) << "a confirmed path is not asked again";
    ASSERT_TRUE(back->Bound());
    EXPECT_EQ(back->UserValues.Get(0), 5);
    EXPECT_EQ(back->CUserValues[0], 5);
    EXPECT_EQ(back->InputCount, 101);
    EXPECT_EQ(test::RecordBytes(*back), bytes);
}

TEST_F(UserLibraryFixture, AnUnconfirmedLibraryIsNotBoundAndItsRecordStaysAsRead)
{
    auto c = bound();
    const QByteArray bytes = test::RecordBytes(*c);
    answer = false;
    auto back = test::LoadRecordBytes<TBTDLL>(bytes);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(back->Bound());
    EXPECT_EQ(back->InputCount, 101) << "the pins of the record stay";
    EXPECT_EQ(test::RecordBytes(*back), bytes);
    EXPECT_FALSE(UserLibraryConfirmed(kLibrary));

    // Agreeing once binds it and is remembered.
    answer = true;
    auto agreed = test::LoadRecordBytes<TBTDLL>(bytes);
    EXPECT_TRUE(agreed->Bound());
    EXPECT_TRUE(UserLibraryConfirmed(kLibrary));
    asked.clear();
    EXPECT_TRUE(test::LoadRecordBytes<TBTDLL>(bytes)->Bound());
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(UserLibraryFixture, AMissingLibraryOpensWithoutAQuestionAndWithoutPins)
{
    auto c = bound();
    c->DllFileName = QToAnsi(dir.filePath("gone.so"));
    const QByteArray bytes = test::RecordBytes(*c);
    auto back = test::LoadRecordBytes<TBTDLL>(bytes);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(back->Bound());
    EXPECT_EQ(back->InputCount, 0);
    EXPECT_EQ(back->OutputCount, 0);
    EXPECT_EQ(back->DllFileName, c->DllFileName);
}

TEST_F(UserLibraryFixture, ARecordWithTagBelowFiveHasNoUserValues)
{
    auto c = NewObject<TBTDLL>();
    c->DllFileName = "none.so";
    c->Tag = 4;
    // Written by hand: the base record and the name only.
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        c->TIOBauteil::SaveToStream(w);
        w.WriteString(c->DllFileName);
    }
    auto back = test::LoadRecordBytes<TBTDLL>(buf.data());
    EXPECT_EQ(back->Tag, 5);
    EXPECT_EQ(back->UserValues.Get(0), 0);
}

} // namespace
} // namespace mx
