// Component pages in the editor as the program starts them, answered with clicks and keys: the memory editor
// of a RAM with an invalid cell, the DDE client's rows in each language, and a Toradex Oak sensor's device
// list after "Kein" was chosen and the project was opened again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "app/manual_program.h"
#include "app/page_rows.h"
#include "app/sheet_builder.h"
#include "components/comm/dde.h"
#include "components/memory/memory.h"
#include "core/folders.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "drivers/makers/toradex/oak.h"
#include "io/hardware_component.h"
#include "io/io_services.h"
#include "platform/hid_backend.h"
#include "platform/message.h"
#include "shell/main_window.h"
#include "shell/memory_dlg.h"
#include "shell/pin_port_dlg.h"
#include "shell/property_dlg.h"
#include "shell/startup.h"
#include "support/message_box_user.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

class EditorPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir.isValid());
        SetRuntimeMode(false);
        SetRunActive(false);
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        // The dialogs and boxes as the start-up installs them.
        previousServices = SetPropPageServices({});
        InstallPropPageServices(&propertyDialog);
        InstallPinPortDialog(propertyDialog);
        previousMemoryEditor = SetMemoryEditorHook({});
        InstallMemoryEditor();
        previousMessages = SetMessageHandler({});
        InstallMessageBoxes();
        form = std::make_unique<TForm1>(program.options);
    }
    void TearDown() override
    {
        form.reset();
        SetMessageHandler(previousMessages);
        SetMemoryEditorHook(previousMemoryEditor);
        SetPropPageServices(previousServices);
        SetLanguageIndex(kGerman);
        SetRuntimeMode(false);
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    template <class T> T* place(const char* className)
    {
        std::unique_ptr<TBauteil> stored = CreateStoredObject(className);
        T* placed = dynamic_cast<T*>(stored.get());
        EXPECT_NE(placed, nullptr) << className;
        if (!placed)
            return nullptr;
        placed->X = 200;
        placed->Y = 100;
        form->MainSheet()->Add(std::move(stored));
        SheetBuilder(*form->MainSheet()).Relayout(placed);
        return placed;
    }
    // The component's page from the main window's command, as a double click opens it.
    void openPage(TBauteil* component)
    {
        form->MainSheet()->SelectAll(false);
        form->MainSheet()->SelectObject(component, true);
        form->Action("Eigenschaften")->trigger();
    }
    // Saves and opens the project again (the question about the change answered No); the first component of
    // class T then.
    template <class T> T* saveAndReopen(const char* name)
    {
        const QString file = program.dir.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(form->SaveProject(file));
        if (!form->OpenProject(file))
            return nullptr;
        return FindFirst<T>(*form->MainSheet());
    }

    ManualProgram program;
    ScopedLanguage german{kGerman};
    TDefault_Dlg propertyDialog;
    PropPageServices previousServices;
    MemoryEditorHook previousMemoryEditor;
    MessageHandler previousMessages;
    MessageBoxUser user;
    std::unique_ptr<TForm1> form;
};

} // namespace

// A RAM's memory page: "300" typed in the decimal view and OK clicked: the message, then the page closes and
// the RAM keeps its byte; a valid byte typed then goes into the RAM and into the saved project.
TEST_F(EditorPages, MemoryPageClosesOnOkWithAnInvalidCellAndKeepsTheByte)
{
    auto* ram = place<TBTRAM>("TBTRAM");
    ASSERT_NE(ram, nullptr);
    ram->Image[9] = 7;
    ram->DisplayMode = THexEditor::kDecimal;
    const struct {
        const char* typed;
        const char* message;
        int byte;
    } cases[] = {{"300", "Kein gültiger Dezimalwert", 7}, {"45", nullptr, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        user.clear();
        bool closed = false;
        AtNextModalDialog([&](QWidget& dialog) {
            auto* dlg = dynamic_cast<THexEditor*>(&dialog);
            ASSERT_NE(dlg, nullptr);
            const QModelIndex cell = dlg->HexGrid->model()->index(1, 1); // address 9
            user.click(dlg->HexGrid->viewport(), dlg->HexGrid->visualRect(cell).center());
            QWidget* editor = QApplication::focusWidget();
            ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, c.typed);
            user.click(dlg->Button1);
            closed = QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000);
        });
        openPage(ram);
        EXPECT_TRUE(closed) << "the page stayed open";
        if (c.message) {
            ASSERT_EQ(user.boxes().size(), 1u);
            EXPECT_EQ(user.boxes()[0].title, "Fehleingabe");
            EXPECT_EQ(user.boxes()[0].text, QString::fromUtf8(c.message));
        } else {
            EXPECT_TRUE(user.boxes().empty());
        }
        EXPECT_EQ(ram->Image[9], c.byte);
    }
    auto* reopened = saveAndReopen<TBTRAM>("Memory.prj");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Image[9], 45);
}

// The DDE client's rows "Server", "Thema" and "Objekt" in the page's language.
TEST_F(EditorPages, DdeClientRowsSpeakThePagesLanguage)
{
    auto* client = place<TBT_DDE_Client>("TBT_DDE_Client");
    ASSERT_NE(client, nullptr);
    const struct {
        int language;
        const char* rows[3];
    } cases[] = {{kGerman, {"Server", "Thema", "Objekt"}},
                 {kEnglish, {"Server", "Topic", "Object"}},
                 {kFrench, {"Serveur", "Sujet", "Objet"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows[1]);
        ScopedLanguage language(c.language);
        QStringList shown;
        AtNextModalDialog([&](QWidget&) {
            for (TPropEditor* editor : propertyDialog.PropScrollbox->Editors())
                if (editor->Prop().Kind() == TPropKind::Edit)
                    shown << editor->NameLabel->text();
            QTest::keyClick(&propertyDialog, Qt::Key_Escape);
        });
        openPage(client);
        ASSERT_GE(shown.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shown[i].toStdString(), c.rows[i]);
    }
}

// A humidity sensor's device list holds humidity sensors only, also after "Kein" was chosen with OK and the
// project saved and opened again.
TEST_F(EditorPages, OakDeviceListKeepsToItsKindAfterKein)
{
    FakeHid hid;
    hid.Add(kOakVendor, 1, "/dev/hidraw0", "Humidity");
    hid.Add(kOakVendor, 2, "/dev/hidraw1", "Pressure");
    hid.Add(kOakVendor, 3, "/dev/hidraw2", "Lux");
    hid.Add(kOakVendor, 1, "/dev/hidraw3", "Humidity");
    ScopedHid useHid(&hid);
    auto* hw = place<TBTHardware>("TOak_Feuchte");
    ASSERT_NE(hw, nullptr);

    // The device list shown on the page; the entry `choose` is picked with the keys and the page closed
    // with OK.
    auto listThenChoose = [&](TBTHardware* component, int choose) {
        QStringList items;
        AtNextModalDialog([&](QWidget&) {
            TPropEditor* devices = PageRow(propertyDialog, TranslateU("Gerät"));
            auto* combo = devices ? qobject_cast<QComboBox*>(devices->MainControl()) : nullptr;
            ASSERT_NE(combo, nullptr);
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            combo->setFocus();
            while (combo->currentIndex() != choose)
                QTest::keyClick(combo, combo->currentIndex() < choose ? Qt::Key_Down : Qt::Key_Up);
            QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
        });
        openPage(component);
        return items;
    };
    const QString humidityOnly = "Kein | USB-Eingabegerät: Humidity | USB-Eingabegerät: Humidity";
    EXPECT_EQ(listThenChoose(hw, 2).join(" | "), humidityOnly);
    EXPECT_EQ(dynamic_cast<THID_OAK&>(*hw->Device).Wanted.DeviceIndex, 2);
    EXPECT_EQ(listThenChoose(hw, 0).join(" | "), humidityOnly);

    auto* reopened = saveAndReopen<TBTHardware>("Oak.prj");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(listThenChoose(reopened, 1).join(" | "), humidityOnly);
    auto* again = saveAndReopen<TBTHardware>("Oak.prj");
    ASSERT_NE(again, nullptr);
    auto& oak = dynamic_cast<THID_OAK&>(*again->Device);
    EXPECT_EQ(oak.Wanted.ProductId, 1);
    EXPECT_EQ(oak.Wanted.DeviceIndex, 1);
}
