// A user of each language, in the program as it starts with "SPRACHE.INI" naming the language: the desktop's
// dialogs the program opens speak it (the file dialog's folder rows, the print dialog's duplex choices), the
// file dialogs show their filters as the program words them, the menu item of the serial ports is in the
// language, and a text file the user wrote on this desktop (UTF-8, in a folder and under a name with
// accents), chosen on a page through the file dialog, shows its line on the panel as written.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QTest>

#include "app/menu_bar_clicks.h"
#include "app/sheet_builder.h"
#include "components/files/file_components.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "panel/frontplatte.h"
#include "panel/num_display.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "shell/parts_list_window.h"
#include "shell/property_dlg.h"
#include "shell/sheet_view.h"
#include "shell/shell_tools.h"
#include "shell/startup.h"
#include "support/message_capture.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

// What the user of one language reads. The file and print dialogs' words are those of the system's Qt
// catalogue of the language.
struct Language {
    int index;
    const char* name;
    const char* folderType;     // the type column of a folder in the file dialog
    const char* openFilters[2]; // "Öffnen"'s filters
    const char* fileFilter;     // the filter of the line reader's file row
    const char* duplex[4];      // the print dialog's duplex group and its three choices
    const char* comPorts;       // the menu item of the serial ports' dialog
    const char* fileName;       // the user's text file, in the folder "Übung"
    const char* line;           // its first line
};
// clang-format off
const Language kLanguages[] = {
    {kGerman, "German", "Verzeichnis", {"Projektdatei", "Makro"}, "Datei (*.*)",
     {"Beidseitiger Druck", "Aus", "Lange Seite", "Kurze Seite"}, "&COM-Ports...", "Zählerstand.txt",
     "Zählerstand: 42 °C – Grüße"},
    {kEnglish, "English", "Folder", {"Project", "Macro"}, "File (*.*)",
     {"Double Sided Printing", "Off", "Long side binding", "Short side binding"}, "&COM ports...",
     "Meter reading.txt", "Meter reading: 42 °C – “fine”"},
    {kFrench, "French", "Dossier", {"Projet", "Macro"}, "Fichier (*.*)",
     {"Impression recto-verso", "Non", "Côté long", "Côté court"}, "&Ports COM...", "Température.txt",
     "Température : « Cœur à l’œuvre » 5 €"},
};
// clang-format on

std::string Utf8(const QString& s)
{
    return s.toStdString();
}

std::vector<std::string> Filters(QFileDialog& dialog)
{
    std::vector<std::string> shown;
    if (auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < combo->count(); ++i)
            shown.push_back(Utf8(combo->itemText(i)));
    return shown;
}

// The text of the file dialog's column `column` in the row of the entry `name`; empty when the dialog does
// not list it within the limit.
QString ListedAs(QFileDialog& dialog, const QString& name, int column)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model())
        return QString();
    QString text;
    QTest::qWaitFor(
        [&] {
            const QAbstractItemModel& m = *view->model();
            for (int r = 0; r < m.rowCount(view->rootIndex()); ++r)
                if (m.index(r, 0, view->rootIndex()).data().toString() == name)
                    text = m.index(r, column, view->rootIndex()).data().toString();
            return !text.isEmpty();
        },
        kLimitMs);
    return text;
}

// Keys typed one at a time into the focused field of the dialog; a letter beyond ASCII ("Ü", "é") comes as
// the keyboard sends it, with its text.
void Type(QWidget& dialog, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(&KeysOf(dialog), QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, &KeysOf(dialog), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class DesktopLanguage : public ::testing::TestWithParam<Language> {
protected:
    // The program's start-up up to its main window, with "SPRACHE.INI" naming the language, the shared
    // property dialog installed as the start-up installs it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
        {
            IniFile sprache(dir.path() + "/SPRACHE.INI");
            sprache.WriteInteger("Sprache", "Sprache", GetParam().index);
            ASSERT_TRUE(sprache.UpdateFile());
        }
        InitLanguage();
        ASSERT_EQ(LanguageIndex(), GetParam().index);
        previousServices = SetPropPageServices({});
        propertyDialog = std::make_unique<TDefault_Dlg>();
        InstallPropPageServices(propertyDialog.get());
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->FormShow({});
    }
    void TearDown() override
    {
        form.reset();
        SetPropPageServices(previousServices);
        propertyDialog.reset();
        FreeTranslationTable();
        SetLanguageIndex(kGerman);
        InstallQtTranslations(kGerman);
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    QTemporaryDir dir;
    MessageCapture messages;
    PropPageServices previousServices;
    std::unique_ptr<TDefault_Dlg> propertyDialog;
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_P(DesktopLanguage, DesktopDialogsSpeakTheLanguageAndAUsersTextFileShowsAsWritten)
{
    const Language& l = GetParam();
    const QString folder = QStringLiteral("Übung");
    ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
    EXPECT_EQ(Utf8(form->Action(QStringLiteral("ComPorts1"))->text()), l.comPorts);

    // "Öffnen": the filters as the program words them; the folder listed under its name, of the folder type
    // of the language; Escape.
    std::vector<std::string> openFilters;
    std::string shownName, shownType;
    AtNextModalDialog([&](QWidget& w) {
        auto* dialog = qobject_cast<QFileDialog*>(&w);
        ASSERT_NE(dialog, nullptr);
        openFilters = Filters(*dialog);
        dialog->setDirectory(dir.path());
        shownType = Utf8(ListedAs(*dialog, folder, 2));
        shownName = Utf8(ListedAs(*dialog, folder, 0));
        QTest::keyClick(&KeysOf(*dialog), Qt::Key_Escape);
    });
    ChooseFromMenuBar(*form, form->Action(QStringLiteral("ffnen2")));
    EXPECT_EQ(openFilters, (std::vector<std::string>(std::begin(l.openFilters), std::end(l.openFilters))));
    EXPECT_EQ(shownType, l.folderType);
    EXPECT_EQ(shownName, "Übung");

    // The parts list's print dialog: the duplex group and its choices; Escape.
    ChooseFromMenuBar(*form, form->Action(QStringLiteral("Stueckliste")));
    TSList& parts = form->Tools().PartsListWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts.isVisible(); }, kLimitMs));
    std::vector<std::string> duplex;
    AtNextModalDialog([&](QWidget& w) {
        auto* dialog = qobject_cast<QPrintDialog*>(&w);
        ASSERT_NE(dialog, nullptr);
        auto* group = dialog->findChild<QGroupBox*>(QStringLiteral("duplex"));
        ASSERT_NE(group, nullptr);
        duplex.push_back(Utf8(group->title()));
        for (const char* name : {"noDuplex", "duplexLong", "duplexShort"}) {
            auto* choice = dialog->findChild<QAbstractButton*>(QLatin1String(name));
            duplex.push_back(choice ? Utf8(choice->text()) : std::string("(missing)"));
        }
        QTest::keyClick(&KeysOf(*dialog), Qt::Key_Escape);
    });
    QTest::mouseClick(parts.SB_Print, Qt::LeftButton);
    EXPECT_EQ(duplex, (std::vector<std::string>(std::begin(l.duplex), std::end(l.duplex))));
    parts.close();

    // The user's text file, written on this desktop in UTF-8, chosen on the line reader's page through its
    // file row's dialog (the name typed), OK; a run shows its first line on a $Display.
    const QString path = dir.path() + "/" + folder + "/" + QString::fromUtf8(l.fileName);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(l.line) + "\nsecond line\n");
    }
    SheetBuilder b(*form->MainSheet());
    auto* reader = dynamic_cast<TBTFileReadLine*>(b.Place("TBTFileReadLine", 0, 0));
    ASSERT_NE(reader, nullptr);
    TIOBauteil* display = b.Attach("TBTStrDisplay", 300, reader, TBTFileReadLine::kLine);
    ASSERT_NE(display, nullptr);
    form->MainSheet()->SelectAllObjects(false);
    form->MainSheet()->SelectObject(reader, true);
    std::vector<std::string> fileFilters;
    AtNextModalDialog([&](QWidget& page) {
        auto* browse = [&]() -> QToolButton* {
            for (auto* b : page.findChildren<QToolButton*>())
                if (b->text() == QStringLiteral("…"))
                    return b;
            return nullptr;
        }();
        ASSERT_NE(browse, nullptr);
        WhenShown<QFileDialog>([&](QFileDialog& dialog) {
            fileFilters = Filters(dialog);
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // The folder with the accent, as a double click on it goes there; the file's name typed.
            dialog.setDirectory(dir.path() + "/" + folder);
            name->setFocus();
            Type(dialog, QString::fromUtf8(l.fileName));
            EXPECT_EQ(name->text(), QString::fromUtf8(l.fileName));
            // The dialog's open button once it offers the file, as the user clicks it (Return would pick from
            // the completer's list).
            auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(box, nullptr);
            QPushButton* open = box->button(QDialogButtonBox::Open);
            ASSERT_NE(open, nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return open->isEnabled(); }, kLimitMs));
            QTest::mouseClick(open, Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return !dialog.isVisible(); }, kLimitMs)) {
                ADD_FAILURE() << "the file dialog did not take " << Utf8(path);
                dialog.reject();
            }
        });
        QTest::mouseClick(browse, Qt::LeftButton);
        QTest::keyClick(&KeysOf(page), Qt::Key_Return); // OK
    });
    form->Action(QStringLiteral("Eigenschaften"))->trigger();
    EXPECT_EQ(fileFilters, std::vector<std::string>{l.fileFilter});
    EXPECT_EQ(AnsiToQ(reader->FileName), path);

    auto* shown = dynamic_cast<TNumDisplay*>(BindFrontElement(*form->Frontplatte()->RootDesign(), *display));
    ASSERT_NE(shown, nullptr);
    shown->resize(520, shown->height()); // room for the whole line
    form->activateWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }, kLimitMs));
    // The run's loop holds the F9 until the run stops: while it runs, the display is watched from a timer,
    // and Escape stops the run once the line shows (or the limit has passed).
    std::string drawn;
    bool ran = false;
    QElapsedTimer since;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, form.get(), [&] {
        if (!RunActive())
            return;
        ran = true;
        drawn = Utf8(shown->DrawnText());
        if (drawn != l.line && since.elapsed() < kLimitMs)
            return;
        watch.stop();
        QTest::keyClick(form->SheetView(), Qt::Key_Escape);
    });
    bool returned = false;
    QTimer::singleShot(0, form.get(), [&] {
        since.start();
        watch.start();
        QTest::keyClick(form->SheetView(), Qt::Key_F9);
        returned = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned; }, 2 * kLimitMs));
    EXPECT_TRUE(ran);
    EXPECT_EQ(drawn, l.line);
    EXPECT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs));
    EXPECT_TRUE(messages.empty()) << Utf8(messages.lastText());
}

INSTANTIATE_TEST_SUITE_P(EachLanguage, DesktopLanguage, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) { return info.param.name; });
