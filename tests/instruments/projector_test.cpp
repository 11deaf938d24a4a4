// The slide projector: picture number rules, the width following the picture, missing files, the element
// record, the picture-list dialog and the files a compiled program takes along.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "core/compiler.h"
#include "core/folders.h"
#include "core/stream.h"
#include "instruments/bt_projector.h"
#include "instruments/chart_dialogs.h"
#include "instruments/file_chooser.h"
#include "instruments/register_instruments.h"
#include "panel/design.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "platform/text.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// Fixture with a bound projector and three picture files on disk. The directory is declared first
// and so destroyed last, which keeps the files in place while the component and its element exist.
class ProjectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterInstrumentClasses();
        Panel() = PanelSettings{};
        design.resize(800, 400);
        design.show();
        comp = NewObject<TBTProjektor>();
        pj = dynamic_cast<TProjektor*>(BindFrontElement(design, *comp));
        ASSERT_NE(pj, nullptr);
        // Three slides of different shapes: 2:1, 1:1, 1:2.
        const QSize sizes[] = {{200, 100}, {50, 50}, {40, 80}};
        for (int i = 0; i < 3; ++i) {
            QImage img(sizes[i], QImage::Format_RGB32);
            // The files differ in shape and in the red part of their colour, so the pictures can
            // be told apart by more than their names.
            img.fill(QColor(50 * i, 100, 200));
            const QString path = dir.filePath(QStringLiteral("slide%1.png").arg(i + 1));
            ASSERT_TRUE(img.save(path));
            // The names go straight into the list without loading anything; a picture is read once
            // a number is selected by a step or by SetPictureIndex.
            pj->Pictures.push_back(QToAnsi(path));
        }
        runner = std::make_unique<StepRunner>(*comp);
        runner->Reset();
    }

    QTemporaryDir dir;
    TDesign design;
    std::unique_ptr<TBTProjektor> comp;
    TProjektor* pj = nullptr;
    std::unique_ptr<StepRunner> runner;
};

// Gives the bytes of an element's record, or of the base class part alone. Since the base part
// comes first, cutting its length off the full record leaves what the projector adds.
QByteArray elementBytes(TFP_Element& el, bool baseOnly)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The writer is buffered and must be gone before the bytes are returned, hence the inner
        // block.
        TWriter w(buf, kFileBufferSize);
        if (baseOnly)
            el.TFP_Element::SaveElementData(w);
        else
            el.SaveElementData(w);
    }
    return buf.data();
}

} // namespace

// The input is cut, not rounded: 2.9 selects slide 2. Above the list the last slide stays, so 5
// gives 3, and below 1 the index is 0 and nothing is shown.
TEST_F(ProjectorTest, InputSelectsThePictureByItsIntegerPart)
{
    const struct {
        Extended input;
        int index;
        bool shown;
    } cases[] = {{2.9L, 2, true}, {2.5L, 2, true}, {7, 3, true}, {5, 3, true}, {1, 1, true},
                 {0.99L, 0, false}, {-4, 0, false}, {2000, 3, true}};
    for (const auto& c : cases) {
        runner->Set(0, c.input);
        runner->Step();
        EXPECT_EQ(pj->PictureIndex(), c.index) << double(c.input);
        EXPECT_EQ(pj->Slide->isVisibleTo(pj), c.shown) << double(c.input);
    }
    // The last case put 2000 on the input, so the stored value is capped at 1000, independently of
    // the three pictures in the list.
    EXPECT_EQ(comp->LastValue, 1000);
    // An open input reads 5 V: the last picture of a shorter list.
    runner->Reset();
    // Reset takes the number back to 0, so the 3 found after the next step comes from the open
    // input and not from the case before.
    EXPECT_EQ(pj->PictureIndex(), 0);
    runner->Open(0);
    runner->Step();
    EXPECT_EQ(pj->PictureIndex(), 3);
}

TEST_F(ProjectorTest, WidthFollowsThePictureAndMissingFilesHide)
{
    // Only the height of 96 matters afterwards. The width becomes height times picture width over
    // picture height: 96 * 200 / 100 = 192, 96 * 50 / 50 = 96 and 96 * 40 / 80 = 48.
    pj->resize(128, 96);
    const struct {
        int n;
        int width;
    } cases[] = {{1, 192}, {2, 96}, {3, 48}};
    for (const auto& c : cases) {
        pj->SetPictureIndex(c.n);
        EXPECT_EQ(pj->height(), 96);
        EXPECT_EQ(pj->width(), c.width) << c.n;
    }
    // The name is replaced while slide 3 is selected, so choosing number 1 is a real change and
    // tries to load the missing file.
    pj->Pictures[0] = QToAnsi(dir.filePath(QStringLiteral("gone.png")));
    pj->SetPictureIndex(1);
    // The number is kept although the file is missing; only the slide is hidden.
    EXPECT_EQ(pj->PictureIndex(), 1);
    EXPECT_FALSE(pj->Slide->isVisibleTo(pj));
}

TEST_F(ProjectorTest, ElementRecord)
{
    TProjektor empty;
    empty.resize(100, 80);
    const QByteArray emptyOwn = elementBytes(empty, false).mid(elementBytes(empty, true).size());
    // Width, height, -1 and no names.
    EXPECT_EQ(emptyOwn.toHex(), QByteArray("0264025002ff"));

    const QByteArray bytes = elementBytes(*pj, false);
    TProjektor copy;
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    {
        TReader r(in, kFileBufferSize);
        copy.LoadElementData(r, 46);
        // Reading must end exactly at the last byte, or data after this record would be read from
        // the wrong place.
        EXPECT_EQ(r.GetPosition(), bytes.size());
    }
    EXPECT_EQ(copy.Pictures, pj->Pictures);
    EXPECT_EQ(copy.size(), pj->size());

    TProjektor back;
    QByteArray e = elementBytes(empty, false);
    QBuffer in2(&e);
    in2.open(QIODevice::ReadOnly);
    TReader r2(in2, kFileBufferSize);
    // A name is put in beforehand to show that loading replaces the list; a loader that only added
    // names would leave "x" behind.
    back.Pictures = {"x"};
    back.LoadElementData(r2, 46);
    EXPECT_TRUE(back.Pictures.empty());

    // A count below an empty list is no list at all.
    QByteArray bad = elementBytes(empty, true) + QByteArray::fromHex("0264025002fe");
    // The final fe is -2, one below the value for an empty list, and must end in a stream error
    // instead of a loop over a negative count.
    QBuffer in3(&bad);
    in3.open(QIODevice::ReadOnly);
    TReader r3(in3, kFileBufferSize);
    EXPECT_THROW(back.LoadElementData(r3, 46), EStreamError);
}

TEST_F(ProjectorTest, PictureListDialog)
{
    // The upper-case name makes the lower-case display in the grid visible.
    const QString added = dir.filePath(QStringLiteral("Added.PNG"));
    QImage(10, 30, QImage::Format_RGB32).save(added, "PNG");
    // The chooser answers only when asked for a file to open; a request to save would get an empty
    // name, as if cancelled.
    FileChooser previous = SetFileChooser([&](QWidget*, const QString&, const QString&, bool save) {
        return save ? QString() : added;
    });
    QStringList names;
    bool downDisabledOnLast = false;
    DialogRunner old = SetDialogRunner([&](QDialog& d) {
        auto& dlg = dynamic_cast<TProjektor_Dlg&>(d);
        // The replaced runner doesn't show the dialog, so the code that fills the grid is called
        // by hand.
        dlg.FormShow();
        EXPECT_EQ(dlg.Grid->rowCount(), 3);
        EXPECT_EQ(dlg.Grid->item(0, 1)->text(), QStringLiteral("slide1.png"));
        EXPECT_FALSE(dlg.UpBtn->isEnabled());
        dlg.AddBtn->click();
        // The new picture is appended and selected, which is why moving it down is impossible and
        // moving it up is the next step.
        EXPECT_EQ(dlg.CurrentRow(), 3);
        EXPECT_EQ(dlg.Grid->item(3, 1)->text(), QStringLiteral("added.png")); // shown in lower case
        downDisabledOnLast = !dlg.DownBtn->isEnabled();
        // The order goes from 1, 2, 3, added to 1, 2, added, 3; removing the first row then leaves
        // 2, added, 3.
        dlg.UpBtn->click(); // added moves to third place
        dlg.SetCurrentRow(0);
        dlg.DelBtn->click(); // slide1 goes
        // The names are collected while the dialog is still open, since the grid can't be reached
        // after the runner returns.
        for (int i = 0; i < dlg.Grid->rowCount(); ++i)
            names << dlg.Grid->item(i, 1)->text();
        dlg.HintEdit->setText(QStringLiteral("Tray"));
        return kResultOk;
    });
    // Number 2 is slide2.png, 50 by 50, before the edit. Afterwards the second entry is the added
    // picture, so a size of 10 by 30 proves that it was loaded again though the number stayed the
    // same.
    pj->SetPictureIndex(2);
    EXPECT_EQ(pj->EditElementProperties(), kResultOk);
    SetDialogRunner(old);
    SetFileChooser(previous);
    EXPECT_TRUE(downDisabledOnLast);
    EXPECT_EQ(names, (QStringList{"slide2.png", "added.png", "slide3.png"}));
    ASSERT_EQ(pj->Pictures.size(), 3u);
    EXPECT_EQ(pj->Hint, "Tray");
    // The shown number is loaded again from the new list.
    EXPECT_EQ(pj->PictureIndex(), 2);
    EXPECT_EQ(pj->SlideImage.size(), QSize(10, 30));

    // An emptied list says so.
    TProjektor_Dlg dlg;
    dlg.FormShow();
    // The single row of an empty list is the message and not a picture, so it can't be deleted.
    EXPECT_EQ(dlg.Grid->rowCount(), 1);
    EXPECT_FALSE(dlg.DelBtn->isEnabled());
}

TEST_F(ProjectorTest, CompiledProgramsTakeTheSlides)
{
    // The files come in list order and under the names stored in the list, so the first entry can
    // be compared directly.
    const QStringList files = CompileFilesOf(*comp);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0], AnsiToQ(pj->Pictures[0]));
}

// The dialog's title bar offers help on the projector, topic 18085, while the panel is edited; a compiled
// program has no help to offer: no button, no topic.
TEST_F(ProjectorTest, DialogHelpOnlyInTheEditor)
{
    std::vector<int> topics;
    // Replaces the help window and records the topics asked for; returning from here keeps a real
    // viewer from opening.
    HelpViewer previousViewer = SetHelpViewer([&](const QString&, int, int topic) {
        topics.push_back(topic);
        return 1;
    });
    for (const bool compiled : {false, true}) {
        SCOPED_TRACE(compiled ? "compiled program" : "editor");
        SetRuntimeMode(compiled);
        topics.clear();
        // Starts with the value that the check below rejects, so the test fails if the dialog is
        // never run.
        bool button = compiled;
        DialogRunner old = SetDialogRunner([&](QDialog& d) {
            button = d.windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
            // Qt sends this event when the title bar's help button is pressed. Sending it directly
            // also tests the compiled case, in which there is no button to press.
            QEvent help(QEvent::EnterWhatsThisMode);
            QCoreApplication::sendEvent(&d, &help);
            return kResultCancel;
        });
        EXPECT_EQ(pj->EditElementProperties(), kResultCancel);
        SetDialogRunner(old);
        EXPECT_EQ(button, !compiled);
        EXPECT_EQ(topics, compiled ? std::vector<int>{} : std::vector<int>{18085});
    }
    // Run mode and help viewer are global; both go back to their earlier state for the tests that
    // follow.
    SetRuntimeMode(false);
    SetHelpViewer(previousViewer);
}
