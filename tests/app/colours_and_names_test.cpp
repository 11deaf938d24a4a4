// Small things a user leaves behind in a dialog, in the program as it starts in German: a custom colour added
// in the colour dialog that is then left with "Abbrechen" or Escape stands nowhere afterwards, neither in the
// dialog's custom colours at its next opening nor in "Settings\Colors.dat" at the next OK; and a tab or a line
// break pasted into a one-line field (the panel's title and name, an element's hint, a component's name, a
// table's caption) becomes one blank, so that no name shows its end as a menu entry's shortcut.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QClipboard>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "core/property_page.h"
#include "instruments/table.h"
#include "panel/design_commands.h"
#include "panel/panel_binding.h"
#include "platform/text.h"
#include "shell/parts_list_window.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

std::vector<QColor> CustomColours()
{
    std::vector<QColor> colours;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        colours.push_back(QColorDialog::customColor(i));
    return colours;
}

class DialogLeftovers : public GermanNewProjectSession {
protected:
    // An LED display's page opened with a double click, its "Text" colour row's button clicked: `inColours`
    // works in the colour dialog and closes it; the page is then left with OK.
    void colourDialog(const std::function<void(QColorDialog&)>& inColours)
    {
        auto* component = addToSheet("TBTNumDisplay", QPoint(1000, 1000));
        ASSERT_NE(component, nullptr);
        TFP_Element* display = ElementOf(*component);
        ASSERT_NE(display, nullptr);
        display->move(20, 40);
        bool colours = false;
        ASSERT_NO_FATAL_FAILURE(openElementDialog(*display, [&](QWidget&) {
            TPropEditor* row = PageRow(propertyDialog, TranslateU("Text"));
            ASSERT_NE(row, nullptr);
            AtNextModalDialog([&](QWidget& dialog) {
                auto* d = qobject_cast<QColorDialog*>(&dialog);
                ASSERT_NE(d, nullptr);
                inColours(*d);
                colours = true;
            });
            QTest::mouseClick(row->ChangeBtn, Qt::LeftButton);
            QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
        }));
        ASSERT_TRUE(colours) << "no colour dialog";
    }
};

// "Zu benutzerdefinierten Farben hinzufügen", the dialog's button that adds the colour shown.
QPushButton* AddCustomButton(QColorDialog& d)
{
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        const QString t = b->text();
        if (t.contains(QLatin1String("Custom"), Qt::CaseInsensitive) ||
            t.contains(QLatin1String("benutzerdefiniert"), Qt::CaseInsensitive))
            return b;
    }
    return nullptr;
}

} // namespace

// A colour (#123456) added to the custom colours, the colour dialog left with Abbrechen or with Escape: the
// custom colours are those it opened with, at its next opening and after it; OK in that next dialog writes
// Colors.dat without it.
TEST_F(DialogLeftovers, ACustomColourAddedAndCancelledIsKeptNowhere)
{
    // A colour none of the custom colours is (Qt keeps them for the desktop's user).
    QColor added(0x12, 0x34, 0x56);
    for (const std::vector<QColor> start = CustomColours();
         std::count(start.begin(), start.end(), added) > 0;)
        added = QColor(added.red(), added.green(), (added.blue() + 1) % 256);
    const QByteArray addedText = added.name().mid(1).toUpper().toLatin1();
    const struct {
        const char* how;
        std::function<void(QColorDialog&)> leave;
    } ways[] = {
        {"Abbrechen",
         [](QColorDialog& d) {
             auto* box = d.findChild<QDialogButtonBox*>();
             ASSERT_NE(box, nullptr);
             QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
         }},
        {"Escape", [](QColorDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        const std::vector<QColor> before = CustomColours();
        ASSERT_EQ(std::count(before.begin(), before.end(), added), 0);
        ASSERT_NO_FATAL_FAILURE(colourDialog([&](QColorDialog& d) {
            d.setCurrentColor(added);
            QPushButton* add = AddCustomButton(d);
            ASSERT_NE(add, nullptr) << "no button that adds a custom colour";
            QTest::mouseClick(add, Qt::LeftButton);
            const std::vector<QColor> now = CustomColours();
            ASSERT_GT(std::count(now.begin(), now.end(), added), 0) << "nothing added";
            way.leave(d);
        }));
        EXPECT_EQ(CustomColours(), before) << "the custom colours after the dialog";
        std::vector<QColor> shown;
        ASSERT_NO_FATAL_FAILURE(colourDialog([&](QColorDialog& d) {
            shown = CustomColours();
            auto* box = d.findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }));
        EXPECT_EQ(shown, before) << "the custom colours at the next opening";
        QFile file(CustomColorsSaveFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "OK wrote no Colors.dat";
        EXPECT_FALSE(file.readAll().toUpper().contains(addedText)) << "the cancelled colour went into Colors.dat";
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// "Kessel", a tab, "links", a line break and "oben" pasted with Ctrl+V into one-line fields of pages (a Tab
// typed there moves on to the next field): each keeps "Kessel links oben" after OK. The panel's name so pasted
// stands in "Auf andere Frontplatte setzen..." as it is, with no shortcut after a tab.
TEST_F(DialogLeftovers, APastedTabOrLineBreakBecomesABlankInAOneLineField)
{
    const QString pasted = QStringLiteral("Kessel\tlinks\r\noben");
    const QString kept = QStringLiteral("Kessel links oben");
    auto* led = addToSheet("TBTLed", QPoint(1000, 1000));
    ASSERT_NE(led, nullptr);
    TFP_Element* lamp = ElementOf(*led);
    ASSERT_NE(lamp, nullptr);
    lamp->move(20, 40);
    auto* tableComponent = addToSheet("TBTTabelle", QPoint(1000, 2000));
    ASSERT_NE(tableComponent, nullptr);
    auto* table = dynamic_cast<TTabelle*>(ElementOf(*tableComponent));
    ASSERT_NE(table, nullptr);
    table->move(120, 40);

    // Pasted into the row, a Tab typed after it; the page's OK.
    const auto pasteInto = [&](const AnsiString& caption) {
        TPropEditor* row = PageRow(propertyDialog, caption);
        ASSERT_NE(row, nullptr);
        propertyDialog.PropScrollbox->ensureWidgetVisible(row);
        auto* edit = qobject_cast<QLineEdit*>(row->MainControl());
        ASSERT_NE(edit, nullptr);
        QGuiApplication::clipboard()->setText(pasted);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text().toStdString(), kept.toStdString()) << caption;
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_FALSE(edit->text().contains(QLatin1Char('\t'))) << caption;
    };
    const struct {
        const char* field;
        std::function<void()> edit;
        std::function<QString()> stored;
    } fields[] = {
        {"the panel's \"Titel\" and \"Name\"",
         [&] {
             bool done = false;
             AtNextModalDialog([&](QWidget&) {
                 pasteInto(TranslateU("Titel"));
                 pasteInto(TranslateU("Name"));
                 QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
                 done = true;
             });
             key(Qt::Key_F, Qt::ControlModifier);
             ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no panel page";
         },
         [&] { return AnsiToQ(panel->Title) + QLatin1Char('|') + panel->TabName(0); }},
        {"an LED's \"Hinweistext\"",
         [&] {
             openElementDialog(*lamp, [&](QWidget&) {
                 pasteInto(TranslateU("Hinweistext"));
                 QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
             });
         },
         [&] { return AnsiToQ(lamp->Hint); }},
        {"a table's column caption",
         [&] {
             openElementDialog(*table, [&](QWidget&) {
                 pasteInto(TranslateU("Spalte") + " 1");
                 QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
             });
         },
         [&] { return AnsiToQ(table->Grid->Cell(0, 0)); }},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        ASSERT_NO_FATAL_FAILURE(f.edit());
        const QString stored = f.stored();
        EXPECT_FALSE(stored.contains(QLatin1Char('\t')) || stored.contains(QLatin1Char('\r')) ||
                     stored.contains(QLatin1Char('\n')))
            << stored.toStdString();
        for (const QString& part : stored.split(QLatin1Char('|')))
            EXPECT_EQ(part.toStdString(), kept.toStdString());
    }

    // The design's menu on the selected LED: the panel's name stands whole in the list of panels.
    TDesign* root = panel->RootDesign();
    root->DeselectElement(-1);
    QWidget* window = root->window();
    const QPoint at = lamp->geometry().center();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, root->mapTo(window, at));
    TDesignMenu* menu = DesignContextMenu(*root);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kLimitMs)) << "no menu";
    auto* move = menu->findChild<QAction*>(QStringLiteral("FPLSUB"));
    ASSERT_NE(move, nullptr);
    ASSERT_NE(move->menu(), nullptr);
    QStringList panels;
    for (QAction* a : move->menu()->actions())
        if (!a->isSeparator())
            panels << a->text();
    EXPECT_TRUE(panels.contains(kept)) << panels.join(QStringLiteral(" | ")).toStdString();
    for (const QString& p : panels)
        EXPECT_FALSE(p.contains(QLatin1Char('\t'))) << p.toStdString();
    menu->close();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// The parts list's "Öffnen" (a file dialog given no folder): a folder the user went to in it, the dialog then
// left with Escape or with Abbrechen, is not where the next file dialog opens; it opens where the first did.
TEST_F(DialogLeftovers, AFolderVisitedInACancelledFileDialogIsNotWhereTheNextOneOpens)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    form->Action(QStringLiteral("Stueckliste"))->trigger();
    TSList* partsList = form->findChild<TSList*>();
    ASSERT_NE(partsList, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(partsList));
    auto* load = partsList->findChild<QToolButton*>(QStringLiteral("SB_Load"));
    ASSERT_NE(load, nullptr);
    // Opens the dialog; `inDialog` works in it and closes it. Returns the folder it opened in.
    const auto openLoad = [&](const std::function<void(QFileDialog&)>& inDialog) {
        QString opened;
        AtNextModalDialog([&](QWidget& dialog) {
            auto* d = qobject_cast<QFileDialog*>(&dialog);
            ASSERT_NE(d, nullptr) << "no file dialog";
            opened = QDir(d->directory()).absolutePath();
            inDialog(*d);
        });
        QTest::mouseClick(load, Qt::LeftButton);
        return opened;
    };
    const auto goElsewhere = [&](QFileDialog& d) {
        // As a double click on a folder goes there.
        d.setDirectory(elsewhere.path());
        ASSERT_EQ(QDir(d.directory()).absolutePath(), QDir(elsewhere.path()).absolutePath()) << "not gone there";
    };
    const QString first = openLoad([](QFileDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(first, QDir(elsewhere.path()).absolutePath());
    const std::vector<std::pair<const char*, std::function<void(QFileDialog&)>>> ways = {
        {"Escape", [](QFileDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Abbrechen",
         [](QFileDialog& d) {
             auto* box = d.findChild<QDialogButtonBox*>();
             ASSERT_NE(box, nullptr);
             QPushButton* cancel = box->button(QDialogButtonBox::Cancel);
             ASSERT_NE(cancel, nullptr);
             QTest::mouseClick(cancel, Qt::LeftButton);
         }},
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        openLoad([&](QFileDialog& d) {
            goElsewhere(d);
            if (d.isVisible())
                leave(d);
        });
        EXPECT_EQ(openLoad([](QFileDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }), first);
    }
    partsList->close();
}
