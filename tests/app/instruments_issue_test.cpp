// Panel instruments in the program as it starts: a compilation carries a table's templates along, and the
// slide projector's dialog offers its help while the panel is edited, never in a compiled program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include "app/gates_project.h"
#include "app/program_folders.h"
#include "app/program_runner.h"
#include "core/folders.h"
#include "core/project_file.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "instruments/projector.h"
#include "instruments/table.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/sizer.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/compile_dlg.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// The editor window in the program's folders, its help shown through the program's viewer.
class InstrumentsInTheProgram : public ProgramFoldersTest {
protected:
    void SetUp() override
    {
        ProgramFoldersTest::SetUp();
        if (HasFatalFailure())
            return;
        InstallHelpViewer([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        form = std::make_unique<TForm1>();
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        ProgramFoldersTest::TearDown();
        SetHelpViewer(nullptr);
    }
    void writeFile(const QString& name)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    std::vector<QUrl> opened;
    TFrontplatte* panel = nullptr;
};

} // namespace

// Both templates of a table go into the compiled program's folder, each with its line in the log; a template
// that is missing is marked in the log and the compilation goes on; an empty one gives no line.
TEST_F(InstrumentsInTheProgram, CompilationCarriesTheTablesTemplates)
{
    ScopedLanguage german(kGerman);
    RegisterComponentClasses();
    writeFile("work/Brief.DOT");
    writeFile("work/Messliste.XLT");
    auto* full = dynamic_cast<TTabelle*>(panel->RootDesign()->AddElement("TTabelle"));
    ASSERT_NE(full, nullptr);
    full->WordTemplate = QToAnsi(dir.filePath("work/Brief.DOT"));
    full->ExcelTemplate = QToAnsi(dir.filePath("work/Messliste.XLT"));
    auto* partial = dynamic_cast<TTabelle*>(panel->RootDesign()->AddElement("TTabelle"));
    ASSERT_NE(partial, nullptr);
    partial->WordTemplate = QToAnsi(dir.filePath("work/Fehlt.dot"));
    const QString program = compileStation();
    ASSERT_FALSE(program.isEmpty()) << compileLog().join('\n').toStdString();
    const QString folder = QFileInfo(program).absolutePath() + "/";
    const QStringList log = compileLog();
    const std::string shown = log.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + "Brief.DOT"));
    EXPECT_TRUE(QFileInfo::exists(folder + "Messliste.XLT"));
    EXPECT_TRUE(log.contains("brief.dot ... OK")) << shown;
    EXPECT_TRUE(log.contains("messliste.xlt ... OK")) << shown;
    EXPECT_TRUE(log.contains("fehlt.dot ... *** FEHLER ***")) << shown;
    EXPECT_EQ(log.filter(".xlt").size(), 1) << shown;
    EXPECT_EQ(log.last(), "Fertig.");
}

// A double click on the projector while the panel is edited opens its dialog, whose title bar has the help
// button; its help opens the program's help. In a compiled program, where a double click in the run opens the
// dialog of an element adjustable at run time, the dialog has neither.
TEST_F(InstrumentsInTheProgram, ProjectorDialogHelpWhileEditingOnly)
{
    writeFile(QString("prog/") + kHelpFileName);
    panel->show();
    TDesign* design = panel->RootDesign();
    auto* projector = dynamic_cast<TProjektor*>(design->AddElement("TProjektor"));
    ASSERT_NE(projector, nullptr);
    projector->setGeometry(40, 40, 128, 96);
    projector->SetRunTimeAdjustable(true);
    for (const bool compiled : {false, true}) {
        SCOPED_TRACE(compiled ? "compiled program" : "editor");
        SetRuntimeMode(compiled);
        opened.clear();
        bool seen = false, button = compiled;
        // The dialog is modal: looked at and cancelled from the event loop once it shows.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = dynamic_cast<TProjektor_Dlg*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            poll.stop();
            seen = QTest::qWaitForWindowExposed(dlg);
            button = dlg->windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
            QEvent help(QEvent::EnterWhatsThisMode);
            QCoreApplication::sendEvent(dlg, &help);
            // The double click's button is still down, so the mouse belongs to the frame meanwhile.
            dlg->CancelBtn->click();
        });
        poll.start(20);
        if (compiled) {
            panel->SetRunMode(true);
            QTest::mouseDClick(projector, Qt::LeftButton, Qt::NoModifier, projector->rect().center());
            panel->SetRunMode(false);
        } else {
            design->SelectElement(design->IndexOfElement(projector));
            TSizer* frame = design->FrameOf(projector);
            ASSERT_NE(frame, nullptr);
            QTest::mouseDClick(frame, Qt::LeftButton, Qt::NoModifier, frame->rect().center());
            design->DeselectByElement(projector);
        }
        poll.stop();
        ASSERT_TRUE(seen) << "no dialog";
        EXPECT_EQ(button, !compiled);
        if (compiled) {
            EXPECT_TRUE(opened.empty());
        } else {
            ASSERT_EQ(opened.size(), 1u) << messages.lastText().toStdString();
            EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).fileName(), QString(kHelpFileName));
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
