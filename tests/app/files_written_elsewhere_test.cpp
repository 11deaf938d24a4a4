// Files another program wrote, renamed or removed while the editor had its project open, in German:
// - The project's own file that another program (a second editor on it, a copy) wrote since the editor opened
//   or saved it is written over only after "Ja" to a question naming it: on every path that writes it without
//   a file dialog naming it anew (Strg+S, "Ja" to the save question of Alt+F4, Neu and Öffnen) and on the two
//   whose dialog names it again ("Speichern unter", "Als Makro speichern" over the macro file opened as the
//   project). "Nein" keeps the other program's bytes and the edit, and the command that asked goes no further.
// - A file nobody wrote since, one another program removed, and a save under another name ask nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>

#include "app/editor_session.h"
#include "core/project_file.h"
#include "core/segment.h"
#include "platform/message.h"

using namespace mx;
using namespace mx::test;

namespace {

const QString kSaveQuestion = QStringLiteral("Möchten Sie die aktuelle Schaltung speichern?");

// The question before a file another program wrote is written over, naming the file.
QString OverwriteQuestion(const QString& file)
{
    return QStringLiteral("Die Datei %1 wurde von einem anderen Programm geändert, seit sie zuletzt geöffnet oder "
                          "gespeichert wurde.\rSoll sie überschrieben werden?")
        .arg(file);
}

const QByteArray kOthersBytes = QByteArrayLiteral("written by another program\r\n");

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

std::vector<std::string> Classes(const TPlatine& sheet)
{
    std::vector<std::string> names;
    for (const auto& object : sheet.Objects())
        if (!dynamic_cast<const TSegment*>(object.get()))
            names.emplace_back(object->ClassName());
    std::sort(names.begin(), names.end());
    return names;
}

struct SavePath {
    const char* name;
    const char* file;          // the project's file
    std::function<void()> act; // the user's command
    bool saveQuestion;         // the save question comes first (answered "Ja")
    bool keepsProject;         // with "Ja" to both, the project is still open afterwards
};

class FilesWrittenElsewhere : public GermanEditorSession {
protected:
    void beforeStart() override
    {
        program.options.fileDialog = [this](const FileDialogRequest&) { return dialogAnswer; };
    }

    QString path(const char* name) const { return program.dir.filePath(QString::fromLatin1(name)); }

    // The project as a user makes it: an AND gate and a macro pin, saved under `file` ("Als Makro speichern"
    // for a macro file), then a new project and `file` opened with Strg+L.
    void makeAndOpen(const QString& file)
    {
        form->NewProject();
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTAnd", QPoint(800, 800)), nullptr);
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTPin", QPoint(800, 1600)), nullptr);
        dialogAnswer = file;
        form->Action(IsMacroFileName(file) ? QStringLiteral("MakroSpeichern1") : QStringLiteral("Speichernals1"))
            ->trigger();
        ASSERT_TRUE(QFile::exists(file));
        form->NewProject();
        key(Qt::Key_L, Qt::ControlModifier);
        ASSERT_EQ(form->Project().FileName(), file);
        messages.clear();
    }
    // The edit the user makes: an OR gate placed.
    void edit()
    {
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTOr", QPoint(1800, 800)), nullptr);
        ASSERT_EQ(Classes(*form->MainSheet()), edited);
    }
    // The closing request as the window system hands it over (Alt+F4, the close box).
    void closeRequest()
    {
        QCloseEvent request;
        QCoreApplication::sendEvent(form->windowHandle(), &request);
    }
    int count(const QString& text) const
    {
        return int(std::count_if(messages.messages().begin(), messages.messages().end(),
                                 [&](const MessageRequest& m) { return m.text == text; }));
    }
    std::string told() const
    {
        std::string all;
        for (const MessageRequest& m : messages.messages())
            all += "\n  " + m.text.toStdString();
        return all.empty() ? " nothing" : all;
    }

    // Every path that writes the project's own file.
    std::vector<SavePath> paths()
    {
        return {
            {"Speichern (Strg+S)", "Anlage.prj", [this] { key(Qt::Key_S, Qt::ControlModifier); }, false, true},
            {"Alt+F4, Ja", "Anlage.prj", [this] { closeRequest(); }, true, false},
            {"Neu (Strg+N), Ja", "Anlage.prj", [this] { key(Qt::Key_N, Qt::ControlModifier); }, true, false},
            {"Öffnen (Strg+L), Ja", "Anlage.prj",
             [this] {
                 dialogAnswer = other;
                 key(Qt::Key_L, Qt::ControlModifier);
             },
             true, false},
            {"Speichern unter, the same file", "Anlage.prj",
             [this] {
                 dialogAnswer = form->Project().FileName();
                 form->Action(QStringLiteral("Speichernals1"))->trigger();
             },
             false, true},
            {"Als Makro speichern over the macro file opened as the project", "Anlage.mak",
             [this] {
                 dialogAnswer = form->Project().FileName();
                 form->Action(QStringLiteral("MakroSpeichern1"))->trigger();
             },
             false, true},
        };
    }

    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        other = path("Andere.prj");
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTExor", QPoint(800, 800)), nullptr);
        dialogAnswer = other;
        form->Action(QStringLiteral("Speichernals1"))->trigger();
        ASSERT_TRUE(QFile::exists(other));
    }

    const std::vector<std::string> edited{"TBTAnd", "TBTOr", "TBTPin"};
    QString dialogAnswer;
    QString other;
};

} // namespace

// Each path, answered "Nein" and "Ja": the question names the file once; "Nein" leaves the other program's
// bytes and the edit open in the editor, "Ja" writes the project with the edit, and the next Strg+S asks
// nothing.
TEST_F(FilesWrittenElsewhere, TheProjectsFileAnotherProgramWroteIsWrittenOverOnlyAfterJa)
{
    for (const SavePath& save : paths())
        for (const int answer : {IDNO, IDYES}) {
            SCOPED_TRACE(std::string(save.name) + (answer == IDYES ? ", Ja" : ", Nein"));
            const QString file = path(save.file);
            makeAndOpen(file);
            ASSERT_FALSE(HasFatalFailure());
            edit();
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(WriteBytes(file, kOthersBytes));
            if (save.saveQuestion)
                messages.answer(IDYES);
            messages.answer(answer);

            save.act();
            EXPECT_EQ(count(OverwriteQuestion(file)), 1) << "told:" << told();
            EXPECT_EQ(count(kSaveQuestion), save.saveQuestion ? 1 : 0) << "told:" << told();
            EXPECT_EQ(int(messages.messages().size()), save.saveQuestion ? 2 : 1) << "told:" << told();
            const MessageRequest& asked = messages.messages().back();
            EXPECT_EQ(asked.caption, QStringLiteral("Marlivox"));
            EXPECT_EQ(asked.flags & 0xF, unsigned(MB_YESNO));
            EXPECT_TRUE(asked.flags & MB_DEFBUTTON2) << "Enter answers Ja";
            messages.clear();

            if (answer == IDNO) {
                EXPECT_EQ(FileBytes(file), kOthersBytes);
                ASSERT_TRUE(form->isVisible());
                EXPECT_EQ(form->Project().FileName(), file);
                EXPECT_EQ(Classes(*form->MainSheet()), edited);
                continue;
            }
            EXPECT_NE(FileBytes(file), kOthersBytes);
            if (save.keepsProject) {
                key(Qt::Key_S, Qt::ControlModifier);
                EXPECT_TRUE(messages.empty()) << "told:" << told();
            }
            if (!form->isVisible()) {
                form.reset();
                startEditor();
                ASSERT_FALSE(HasFatalFailure());
            }
            form->NewProject();
            ASSERT_TRUE(form->OpenProject(file)) << messages.lastText().toStdString();
            EXPECT_EQ(Classes(*form->MainSheet()), edited);
            messages.clear();
        }
}

// Strg+S after an edit on a file nobody wrote since, on one another program removed (written anew), and
// "Speichern unter" onto another file ask nothing of the kind.
TEST_F(FilesWrittenElsewhere, AFileNobodyWroteOrThatIsGoneIsSavedWithoutTheQuestion)
{
    const QString file = path("Anlage.prj");
    makeAndOpen(file);
    ASSERT_FALSE(HasFatalFailure());
    edit();
    ASSERT_FALSE(HasFatalFailure());
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(messages.empty()) << "told:" << told();
    const QByteArray saved = FileBytes(file);

    ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTInverter", QPoint(2600, 800)), nullptr);
    ASSERT_TRUE(QFile::remove(file));
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(messages.empty()) << "told:" << told();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_NE(FileBytes(file), saved);

    // The file another program wrote stays its own when the project goes to another file.
    ASSERT_TRUE(WriteBytes(file, kOthersBytes));
    dialogAnswer = path("Kopie.prj");
    form->Action(QStringLiteral("Speichernals1"))->trigger();
    EXPECT_TRUE(messages.empty()) << "told:" << told();
    EXPECT_EQ(FileBytes(file), kOthersBytes);
    EXPECT_EQ(form->Project().FileName(), dialogAnswer);
}
