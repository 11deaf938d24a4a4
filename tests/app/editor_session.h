#pragma once
// The editor as the program shows it, over a ManualProgram: components placed from the library and clicks on
// the circuit sheet through the sheet view.

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTest>

#include "app/manual_program.h"
#include "core/folders.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/sizer.h"
#include "shell/property_dlg.h"
#include "shell/sheet_view.h"
#include "support/modal_dialog.h"

namespace mx::test {

class EditorSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir.isValid());
        previous = QDir::currentPath();
        SetRuntimeMode(false);
        SetRunActive(false);
    }
    void TearDown() override
    {
        form.reset();
        SetRuntimeMode(false);
        SetRunActive(false);
        QDir::setCurrent(previous);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    void startEditor()
    {
        form = std::make_unique<TForm1>(program.options);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->FormShow({});
    }
    TSheetView& view() const { return *form->SheetView(); }
    // A key as the user types it on the sheet: the main window has the focus (not the panel window kept above
    // it) and its view takes the key (menu shortcuts included).
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }));
        QTest::keyClick(&view(), k, mods);
        QApplication::processEvents();
    }
    // A run started with F9 and stopped with Esc, as the user does on the sheet.
    void run()
    {
        key(Qt::Key_F9);
        ASSERT_TRUE(RunActive());
    }
    void stop()
    {
        key(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, 30000));
    }
    // Device point of a sheet point of the sheet the view shows (the main sheet, or an open macro's sheet).
    QPoint dev(QPoint sheet) const { return view().Sheet()->ToDevice(sheet); }
    void click(QPoint sheet, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseMove(view().viewport(), dev(sheet));
        QTest::mouseClick(view().viewport(), button, {}, dev(sheet));
    }
    // The objects being placed (from the library or pasted) dropped with their centre at the sheet point.
    void dropAt(QPoint at)
    {
        QApplication::processEvents(); // the mouse goes to the view's centre
        QTest::mouseMove(view().viewport(), dev(at));
        click(at);
    }
    // A component from the library, dropped with its centre at the sheet point.
    template <class T> T* placeFromLibrary(const char* className, QPoint at)
    {
        std::unique_ptr<TBauteil> entry = CreateStoredObject(className);
        form->PasteNewObject(EntryPasteBlock(entry.get()));
        dropAt(at);
        return dynamic_cast<T*>(view().Sheet()->SingleSelected());
    }

    // A macro of one gate, as the user makes one: an AND gate saved as "Gatter.mak" (`fileAnswer` is what the
    // fixture's file dialog answers), a new project, "Makro importieren" and the macro dropped at `at`; null
    // when a step failed.
    TMakro* importGateMacro(QString& fileAnswer, QPoint at)
    {
        if (!placeFromLibrary<TIOBauteil>("TBTAnd", at))
            return nullptr;
        fileAnswer = program.dir.filePath(QStringLiteral("Gatter.mak"));
        if (!form->SaveMacro(fileAnswer))
            return nullptr;
        messages.answer(IDNO);
        form->DateiNeuBtnClick();
        messages.clear();
        form->Action(QStringLiteral("Makroimportieren1"))->trigger();
        dropAt(at);
        return dynamic_cast<TMakro*>(form->MainSheet()->SingleSelected());
    }
    // A component added to the main sheet at the sheet point, as a project brings it (no page opens), its
    // element on the panel; null (a failure) for a class that is no component.
    template <class T = TIOBauteil> T* addToSheet(const char* className, QPoint at)
    {
        TPlatine& sheet = *form->MainSheet();
        std::unique_ptr<TBauteil> stored = CreateStoredObject(className);
        auto* c = dynamic_cast<TIOBauteil*>(stored.get());
        EXPECT_NE(c, nullptr) << className;
        if (!c)
            return nullptr;
        c->X = at.x();
        c->Y = at.y();
        sheet.Add(std::move(stored));
        if (sheet.OnObjectLoaded)
            sheet.OnObjectLoaded(c, kCurrentFileVersion);
        c->DoLayout();
        sheet.RecreatePinStubs(c);
        return dynamic_cast<T*>(c);
    }
    // The element's dialog, opened with a double click on its frame while the panel is edited; `use` works it
    // and closes it.
    void openElementDialog(TFP_Element& element, const std::function<void(QWidget&)>& use)
    {
        TDesign* design = form->Frontplatte()->RootDesign();
        design->DeselectElement(-1);
        design->SelectElement(design->IndexOfElement(&element));
        TSizer* frame = design->FrameOf(&element);
        ASSERT_NE(frame, nullptr);
        frame->raise(); // above the elements placed after it at the same place
        bool done = false;
        AtNextModalDialog([&](QWidget& dialog) {
            use(dialog);
            done = true;
        });
        QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 30000)) << "no dialog";
        QApplication::processEvents();
        design->DeselectElement(-1);
    }

    ManualProgram program;
    MessageCapture messages;
    QString previous;
    std::unique_ptr<TForm1> form;
};

// The editor started in German, with the shared property dialog as the start-up installs it.
class GermanEditorSession : public EditorSession {
protected:
    void SetUp() override
    {
        EditorSession::SetUp();
        if (HasFatalFailure())
            return;
        SetLanguageIndex(kGerman);
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        previousServices = GetPropPageServices();
        InstallPropPageServices(&propertyDialog);
        beforeStart();
        if (HasFatalFailure())
            return;
        startEditor();
    }
    void TearDown() override
    {
        EditorSession::TearDown();
        SetPropPageServices(previousServices);
        SetLanguageIndex(kGerman);
    }
    // What a fixture installs before the main window starts.
    virtual void beforeStart() {}
    // The front panel shown (at `bounds` unless empty) and exposed; null on a failure.
    TFrontplatte* shownPanel(const QRect& bounds = {})
    {
        TFrontplatte* shown = form->Frontplatte();
        EXPECT_NE(shown, nullptr);
        if (!shown)
            return nullptr;
        if (!bounds.isEmpty())
            shown->SetBounds(bounds);
        shown->show();
        if (!QTest::qWaitForWindowExposed(shown)) {
            ADD_FAILURE() << "the front panel was never shown";
            return nullptr;
        }
        return shown;
    }

    TDefault_Dlg propertyDialog;
    PropPageServices previousServices;
};

// The German editor on a new project (Datei → Neu, its "Letzte Einstellung merken" on) with the front panel
// on screen.
class GermanNewProjectSession : public GermanEditorSession {
protected:
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        panel = shownPanel();
        ASSERT_NE(panel, nullptr);
        form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
        ASSERT_TRUE(panel->RememberLastSetting()) << "the option of a new project";
    }

    TFrontplatte* panel = nullptr;
};

} // namespace mx::test
