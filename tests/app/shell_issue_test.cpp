// The main window as the program's start-up makes it, in the language of "SPRACHE.INI": the "&Hinweistexte"
// menu item switches the tool tips of the main window and of the parts list window; the library area draws
// its glyphs; the Kelvo12 dialog opened from a device page keeps the program's language and takes a field
// without a number as the field's default, silently.

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest/QTest>

#include "app/menu_bar_clicks.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "net/corvel/kelvo12.h"
#include "net/corvel/kelvo12_config.h"
#include "platform/icons.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/kelvo12_dlg.h"
#include "shell/library_browser.h"
#include "shell/main_window.h"
#include "shell/parts_list_window.h"
#include "shell/shell_tools.h"
#include "shell/startup.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

bool waitFor(const std::function<bool()>& condition, int limitMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class ShellAtStartUp : public ::testing::Test {
protected:
    // The program's start-up steps up to its main window, with "SPRACHE.INI" naming `language`.
    void start(int language)
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
        {
            IniFile sprache(dir.path() + "/SPRACHE.INI");
            sprache.WriteInteger("Sprache", "Sprache", language);
            sprache.UpdateFile();
        }
        InitLanguage();
        ASSERT_EQ(LanguageIndex(), language);
        InstallKelvo12Dialogs();
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->FormShow({});
    }
    void TearDown() override
    {
        form.reset();
        SetKelvo12FormRunner(nullptr);
        FreeTranslationTable();
        SetLanguageIndex(kGerman);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // The menu bar's menu that holds `item` opened with a click, then the item clicked.
    void chooseFromMenuBar(QAction* item) { ChooseFromMenuBar(*form, item); }

    // The tool tip a resting mouse over the widget shows; empty when none shows.
    static QString toolTipOf(QWidget* w)
    {
        QToolTip::hideText();
        waitFor([] { return !QToolTip::isVisible(); }, 2000);
        const QPoint at = w->rect().center();
        QHelpEvent e(QEvent::ToolTip, at, w->mapToGlobal(at));
        QCoreApplication::sendEvent(w, &e);
        const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return text;
    }

    QTemporaryDir dir;
    MessageCapture messages;
    std::unique_ptr<TForm1> form;
};

TEST_F(ShellAtStartUp, HintsMenuItemSwitchesTheToolTipsOfTheMainAndThePartsListWindow)
{
    start(kEnglish);
    chooseFromMenuBar(form->Action("Stueckliste"));
    TSList& parts = form->Tools().PartsListWindow();
    ASSERT_TRUE(waitFor([&] { return parts.isVisible(); }));
    QWidget* nextPage = form->LibraryBrowser()->NextButton();
    QAction* hints = form->Action("Hinweistexte");
    ASSERT_TRUE(hints->isChecked());
    EXPECT_EQ(toolTipOf(nextPage).toStdString(), "Next page");
    EXPECT_EQ(toolTipOf(parts.SB_Print).toStdString(), "Print");

    chooseFromMenuBar(hints);
    EXPECT_FALSE(form->ToolTipsOn());
    EXPECT_FALSE(hints->isChecked());
    EXPECT_EQ(toolTipOf(nextPage).toStdString(), "");
    EXPECT_EQ(toolTipOf(parts.SB_Print).toStdString(), "");
    EXPECT_EQ(toolTipOf(parts.SB_Save).toStdString(), "");

    chooseFromMenuBar(hints);
    EXPECT_TRUE(form->ToolTipsOn());
    EXPECT_EQ(toolTipOf(nextPage).toStdString(), "Next page");
    EXPECT_EQ(toolTipOf(parts.SB_Print).toStdString(), "Print");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ShellAtStartUp, LibraryButtonAndMenuItemsDrawTheirGlyphs)
{
    start(kGerman);
    TLibraryBrowser* browser = form->LibraryBrowser();
    const auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(24, 24)).toImage(); };
    const auto named = [&](const char* name) {
        const QIcon icon = ProgramIcon(QLatin1String(name));
        EXPECT_FALSE(icon.isNull()) << name;
        return picture(icon);
    };
    // Every category item of the five groups shows the library image.
    QList<QAction*> items;
    for (QAction* group : browser->LibraryMenu()->actions())
        if (group->menu())
            for (QAction* item : group->menu()->actions())
                if (!item->isSeparator())
                    items << item;
    ASSERT_EQ(items.size(), 58); // categories 17 and 27 are not placed
    const QImage category = named("library-category");
    for (QAction* item : items) {
        ASSERT_FALSE(item->icon().isNull()) << item->text().toStdString();
        EXPECT_EQ(picture(item->icon()), category) << item->text().toStdString();
    }

    // The category button: the glyph of the chosen item's group, the macro browser its own.
    struct Case {
        int category; // -1: the macro browser
        const char* glyph;
        const char* icon;
    };
    const Case cases[] = {{2, "GATTER", "library-gates"},   {13, "ANALOG", "library-analog"},
                          {11, "DIVERSES", "library-misc"}, {12, "HARDWARE", "library-hardware"},
                          {16, "LED", "library-led"},       {-1, "MAKRO", "library-macro"}};
    QList<QImage> seen{category};
    for (const Case& c : cases) {
        QAction* item = browser->MacroBrowserAction();
        for (QAction* a : items)
            if (a->data().toInt() == c.category)
                item = a;
        item->trigger();
        const QToolButton* button = browser->CategoryButton();
        EXPECT_EQ(button->property("glyph").toString().toStdString(), c.glyph);
        ASSERT_FALSE(button->icon().isNull()) << c.glyph;
        const QImage expected = named(c.icon);
        EXPECT_EQ(picture(button->icon()), expected) << c.glyph;
        EXPECT_FALSE(seen.contains(expected)) << c.icon << " looks like another glyph";
        seen << expected;
        EXPECT_NE(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
    }
}

// The USB module's page opens the dialog; the test types into it like a user and says OK.
TEST_F(ShellAtStartUp, Kelvo12DialogKeepsTheProgramsLanguageAndFieldsWithoutANumberFallBack)
{
    start(kEnglish);
    std::unique_ptr<TBauteil> stored = CreateStoredObject("TZetrix_Kelvo12");
    auto* hw = dynamic_cast<TBTHardware*>(stored.get());
    ASSERT_TRUE(hw && hw->Device);
    form->MainSheet()->Add(std::move(stored));
    auto& dev = dynamic_cast<TZetrix_Kelvo12&>(*hw->Device);

    struct Field {
        QLineEdit* TKelvo12ConfigDlg::*edit;
        const char* number;
        double value;
        const char* noNumber; // typed over the number
        double fallback;      // of an ADC channel
        double TChannelData::*limit;
        float TChannelData::*sensor;
    };
    const Field fields[] = {
        {&TKelvo12ConfigDlg::High_Edit, "3.5", 3.5, "", 4.0, &TChannelData::HighLimit, nullptr},
        {&TKelvo12ConfigDlg::Low_Edit, "0.5", 0.5, "x", 1.0, &TChannelData::LowLimit, nullptr},
        {&TKelvo12ConfigDlg::Factor_Edit, "2.5", 2.5, "abc", 1.0, nullptr, &TChannelData::Factor},
        {&TKelvo12ConfigDlg::Offset_Edit, "0.25", 0.25, "-", 0.0, nullptr, &TChannelData::Offset},
    };
    const auto valueOf = [](const TChannelData& c, const Field& f) {
        return f.limit ? c.*f.limit : double(c.*f.sensor);
    };
    const auto retype = [](QLineEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromLatin1(text));
    };

    bool seen = false;
    PageRecorder pages;
    pages.fill = [&](TPropPage& page) {
        TDialogProp* row = PageRecorder::Find<TDialogProp>(page, Translate("Konfiguration"));
        ASSERT_NE(row, nullptr);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<TKelvo12ConfigDlg*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            poll.stop();
            seen = true;
            EXPECT_EQ(LanguageIndex(), kEnglish);
            EXPECT_EQ(dlg->cbSprache->currentText().toStdString(), "English");
            EXPECT_EQ(dlg->windowTitle().toStdString(), "Pondra /Kelvo12 - Configuration");
            dlg->channel_combo->setCurrentIndex(7);
            emit dlg->channel_combo->activated(7);
            dlg->Mode_Combo->setCurrentIndex(kModeAdc);
            emit dlg->Mode_Combo->activated(kModeAdc);
            for (const Field& f : fields) {
                QLineEdit* edit = dlg->*f.edit;
                retype(edit, f.number);
                EXPECT_EQ(valueOf(dlg->Form().Current(), f), f.value) << f.number;
                retype(edit, f.noNumber);
                EXPECT_EQ(valueOf(dlg->Form().Current(), f), f.fallback) << f.noNumber;
                EXPECT_EQ(edit->text().toStdString(), f.noNumber); // the field keeps what was typed
            }
            QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
        });
        poll.start(20);
        row->ChangeClick();
    };
    ASSERT_EQ(hw->EditProperties(), kPropOk);
    ASSERT_TRUE(seen);

    // OK took the fallbacks without a word, and the program is still English.
    for (const Field& f : fields)
        EXPECT_EQ(valueOf(dev.Config.Channels[7], f), f.fallback) << f.noNumber;
    EXPECT_EQ(dev.Config.Channels[7].Mode, kModeAdc);
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    EXPECT_EQ(LanguageIndex(), kEnglish);
    // The last configuration remembers the language the dialog showed.
    TKelvo12Config recent;
    Kelvo12FileExtras extras;
    LoadKelvo12File(dir.path() + "/Recent_Config.Kelvo12", recent, extras);
    EXPECT_EQ(extras.Language, kEnglish);
}

} // namespace
