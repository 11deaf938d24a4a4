/*
 * Starts a real shell script through the components and reads back what it received. The script
 * writes its working folder and then each argument in brackets to a marker file. A test drives the
 * trigger input HIGH, then LOW, through the step runner and waits for that marker, because the
 * script runs as a process of its own. The last test starts nothing and instead checks how current
 * and older records are read.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include "components/files/files_fixture.h"
#include "components/files/program_start.h"
#include "core/registry.h"
#include "core/stream.h"
#include "platform/text.h"
#include "support/message_capture.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

class ProgramStart : public FilesFixture {
protected:
    void SetUp() override
    {
        FilesFixture::SetUp();
        script = ProjectPath("argv.sh");
        marker = ProjectPath("marker.txt");
        // The output goes to a temporary name and is renamed when complete, so a waiting test that
        // sees the marker can read it whole. The braces put the working folder and all arguments
        // into one file, and arg() fills in every %1.
        WriteFile(script,
                  QStringLiteral("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > '%1.tmp'\n"
                                 "mv '%1.tmp' '%1'\n")
                      .arg(marker)
                      .toUtf8());
        // The script is started as a program, which the system refuses without the execute bit.
        QFile::setPermissions(script,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The marker the script writes, waited for up to 60 s (a busy machine starts processes slowly); empty
    // when it never came.
    QByteArray WaitForMarker() const
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (QFile::exists(marker))
                return ReadFile(marker);
            QThread::msleep(20);
        }
        return {};
    }
    // Two steps are needed: the component sees an edge only as a difference between one step and
    // the next.
    static void Pulse(StepRunner& run, int input)
    {
        run.SetLogic(input, true);
        run.Step();
        run.SetLogic(input, false);
        run.Step();
    }

    QString script;
    QString marker;
};

} // namespace

TEST_F(ProgramStart, FallingEdgeStartsTheProgramOnceWithQuotedParameters)
{
    auto c = NewObject<TBTEXE>();
    c->FileName = QToAnsi(script);
    c->Parameters = "one \"two words\" $HOME";
    StepRunner run(*c);
    run.Reset();
    // LOW at the start starts nothing; an open input reads HIGH and never falls.
    run.SetLogic(0, false);
    run.Step();
    run.Open(0);
    run.Step();
    // Gives a wrongly started script time to leave its marker; checking at once could pass merely
    // because the process was slow.
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(marker));
    // The open input counted as HIGH in the last step, so this LOW is the falling edge.
    run.SetLogic(0, false);
    run.Step();
    const QByteArray out = WaitForMarker();
    // Quotes group words and are dropped, while $HOME arrives literally because no shell expands
    // it. The comparison looks at the end only, since the working folder comes first.
    const QByteArray expected = "[one]\n[two words]\n[$HOME]\n";
    EXPECT_TRUE(out.endsWith(expected)) << out.toStdString();
}

// A file not there when the project is read (a drive not mounted) keeps its name; the run starts the copy the
// data-file look-up finds, here the one beside the project.
TEST_F(ProgramStart, AnAbsentFileKeepsItsNameAndTheRunStartsTheCopyFound)
{
    auto c = NewObject<TBTEXE>();
    // Only the last part of this path, argv.sh, matches the script that SetUp put in the project
    // folder.
    c->FileName = "/mnt/usb/Messung/argv.sh";
    c->Parameters = "eins";
    auto back = LoadRecordBytes<TBTEXE>(RecordBytes(*c));
    EXPECT_EQ(back->FileName, "/mnt/usb/Messung/argv.sh");
    StepRunner run(*back);
    run.Reset();
    run.SetLogic(0, true);
    run.Step();
    run.SetLogic(0, false);
    run.Step();
    const QByteArray out = WaitForMarker();
    EXPECT_TRUE(out.endsWith("[eins]\n")) << out.toStdString();
    // The copy that was found is used for the start alone and is not written back to the property.
    EXPECT_EQ(back->FileName, "/mnt/usb/Messung/argv.sh");
}

TEST_F(ProgramStart, PinSettingsPassFolderAndEmptyTextsAsNothing)
{
    auto c = NewObject<TBTEXEPARAM>();
    StepRunner run(*c);
    run.Reset();
    run.SetText(TBTEXEPARAM::kProgram, QToAnsi(script));
    run.SetText(TBTEXEPARAM::kParameters, "\"a b\" c");
    run.SetText(TBTEXEPARAM::kFolder, QToAnsi(m_program.path()));
    run.SetText(TBTEXEPARAM::kVerb, "");
    Pulse(run, TBTEXEPARAM::kEnable);
    // Here the whole output is compared, so the first line also proves that the folder pin set the
    // working folder.
    EXPECT_EQ(WaitForMarker(), (m_program.path() + "\n[a b]\n[c]\n").toUtf8());
}

TEST_F(ProgramStart, MissingProgramIsToldAndTheRunGoesOn)
{
    MessageCapture messages;
    auto c = NewObject<TBTEXEPARAM>();
    StepRunner run(*c);
    run.Reset();
    run.SetText(TBTEXEPARAM::kProgram, QToAnsi(ProjectPath("no-such-program")));
    Pulse(run, TBTEXEPARAM::kEnable);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.lastText().contains("Das Programm konnte nicht gestartet werden:") &&
                messages.lastText().contains(ProjectPath("no-such-program")))
        << messages.lastText().toStdString();
}

TEST_F(ProgramStart, RecordsByVersion)
{
    auto c = NewObject<TBTEXE>();
    c->FileName = QToAnsi(script);
    c->Parameters = "/S";
    c->WindowState = 1;
    c->Verb = "PRINT";
    QByteArray bytes = RecordBytes(*c);
    auto back = LoadRecordBytes<TBTEXE>(bytes);
    EXPECT_EQ(back->Tag, 6);
    EXPECT_EQ(AnsiToQ(back->FileName), script);
    EXPECT_EQ(back->Parameters, "/S");
    EXPECT_EQ(back->WindowState, 1);
    EXPECT_EQ(back->Verb, "PRINT");

    // An old record: Tag below 5 and one quoted command line.
    WriteFile(DataPath("setup.exe"), "x");
    auto old = NewObject<TBTEXE>();
    old->Tag = 4;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        // The qualified call writes the base class part alone, so the command line that follows
        // takes the place of the newer fields.
        old->TIOBauteil::SaveToStream(w);
        w.WriteString("\"C:\\Programme\\setup.exe\" /S");
    }
    // The writer is buffered and has ended with its block, so the buffer is complete here. Loading
    // splits the command line after the closing quote, fills the absent fields with window state 2
    // and an empty verb, and raises Tag from 4 to 6.
    auto parsed = LoadRecordBytes<TBTEXE>(buf.data());
    EXPECT_EQ(parsed->FileName, "C:\\Programme\\setup.exe");
    EXPECT_EQ(parsed->Parameters, "/S");
    EXPECT_EQ(parsed->WindowState, 2);
    EXPECT_EQ(parsed->Verb, "");
    EXPECT_EQ(parsed->Tag, 6);
}
