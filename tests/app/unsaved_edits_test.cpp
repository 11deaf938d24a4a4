// Edits that reach the saved project through dialogs, sub-dialogs and panel buttons: after each one, closing
// the main window asks to save, and a save writes other bytes. Cancelled dialogs that changed nothing, the
// panel window's place and the hints switched in a run leave closing silent.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/editor_session.h"
#include "app/example_projects.h"
#include "app/page_rows.h"
#include "app/sheet_builder.h"
#include "core/translation.h"
#include "instruments/bt_graf.h"
#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"
#include "instruments/table.h"
#include "instruments/yt_recorder.h"
#include "io/hardware_component.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "panel/switch_dlg.h"
#include "platform/text.h"
#include "shell/format_dlg.h"
#include "shell/hardware_dlg.h"
#include "shell/object_list.h"
#include "shell/property_dlg.h"
#include "support/modal_dialog.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

const QString kQuestion = QStringLiteral("Möchten Sie die aktuelle Schaltung speichern?");

// The dialog `D` shown next, or a failure.
template <class D> void AtNext(std::function<void(D&)> act)
{
    AtNextModalDialog([act = std::move(act)](QWidget& shown) {
        auto* dialog = dynamic_cast<D*>(&shown);
        if (!dialog) {
            ADD_FAILURE() << "another dialog came: " << shown.metaObject()->className();
            return;
        }
        act(*dialog);
    });
}

// A click on the box of a check box or radio button (a layout may make the button wider than its text).
void ClickBox(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

TPropEditor* Row(TDefault_Dlg& page, const char* caption)
{
    return PageRow(page, QToAnsi(QString::fromUtf8(caption)));
}

// Replaces the text of a page's edit row by typing.
void TypeInto(TDefault_Dlg& page, const char* caption, const char* text)
{
    TPropEditor* row = Row(page, caption);
    auto* edit = row ? qobject_cast<QLineEdit*>(row->MainControl()) : nullptr;
    ASSERT_NE(edit, nullptr) << caption;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromUtf8(text));
}

// The next entry of a page's list row, chosen with the arrow key.
void NextEntry(TDefault_Dlg& page, const char* caption)
{
    TPropEditor* row = Row(page, caption);
    auto* combo = row ? qobject_cast<QComboBox*>(row->MainControl()) : nullptr;
    ASSERT_NE(combo, nullptr) << caption;
    const int before = combo->currentIndex();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_NE(combo->currentIndex(), before) << caption;
}

class UnsavedEdits : public GermanEditorSession {
protected:
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        panel = form->Frontplatte();
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        ASSERT_TRUE(panel->Editing());

        TPlatine& sheet = *form->MainSheet();
        hardware = dynamic_cast<TBTHardware*>(sheet.Add(CreateStoredObject("TEasyBus")));
        ASSERT_NE(hardware, nullptr);
        gate = place("TBTAnd", "Freigabe");
        display = ElementOf(*place("TBTNumDisplay", "Druck"));
        switchElement = ElementOf(*place("TBTSchalter", "Pumpe"));
        led = ElementOf(*place("TBTLed", "Meldung"));
        ASSERT_TRUE(display && switchElement && led);
        display->move(20, 20);
        switchElement->move(220, 20);
        led->move(20, 160);
        led->SetRunTimeAdjustable(true);
        panel->Options.HintBtn = true; // "Hinweistexte ein-/ausschaltbar": the button shows during a run
        path = program.dir.filePath("Anlage.prj");
    }
    TIOBauteil* place(const char* className, const char* label)
    {
        TPlatine& sheet = *form->MainSheet();
        auto* c = static_cast<TIOBauteil*>(sheet.Add(CreateStoredObject(className)));
        if (sheet.OnObjectLoaded)
            sheet.OnObjectLoaded(c, kCurrentFileVersion);
        c->SetLabel(label);
        return c;
    }

    // At the next connections dialog: its only row changed with "Ändern..." to the device ID `id` (none: the
    // dialog is left as it is), then closed with `close`.
    static void atConnections(const char* id, QPushButton* THardware_Dlg::*close,
                              std::function<void()> meanwhile = {})
    {
        AtNext<THardware_Dlg>([id, close, meanwhile](THardware_Dlg& dlg) {
            if (id) {
                QTreeWidgetItem* item = dlg.NewGrid->topLevelItem(0);
                ASSERT_NE(item, nullptr);
                QTest::mouseClick(dlg.NewGrid->viewport(), Qt::LeftButton, {},
                                  dlg.NewGrid->visualItemRect(item).center());
                ASSERT_TRUE(dlg.ChangeBtn->isEnabled());
                AtNext<TDefault_Dlg>([id](TDefault_Dlg& page) {
                    TypeInto(page, "ID", id);
                    QTest::mouseClick(page.OKBtn, Qt::LeftButton);
                });
                QTest::mouseClick(dlg.ChangeBtn, Qt::LeftButton);
            }
            if (meanwhile)
                meanwhile();
            QTest::mouseClick(dlg.*close, Qt::LeftButton);
        });
    }

    // At the next object list: a double click on the node whose text starts so, `onPage` on the page that
    // opens, then "Schliessen".
    static void atObjectList(const char* node, std::function<void(TDefault_Dlg&)> onPage)
    {
        AtNext<TObjektliste>([node, onPage](TObjektliste& list) {
            const QList<QTreeWidgetItem*> found =
                list.VTree->findItems(QString::fromUtf8(node), Qt::MatchStartsWith | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1) << node;
            const QPoint at = list.VTree->visualItemRect(found.front()).center();
            AtNext<TDefault_Dlg>(onPage);
            QTest::mouseClick(list.VTree->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list.VTree->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseClick(list.Button1, Qt::LeftButton);
        });
    }

    // Right click on the element in the panel window, then "Eigenschaften..." of the design's menu.
    void openElementPage(TFP_Element* element)
    {
        QWidget* window = element->window();
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                          element->mapTo(window, element->rect().center()));
        ASSERT_TRUE(panel->RootDesign()->IsSelected(element));
        chooseFromDesignMenu(0, "Eigenschaften...");
    }
    // The design's menu opened at `at` for the elements chosen now, as a right click's release or the menu key
    // opens it, then its item `index`, which reads `caption`.
    void chooseFromDesignMenu(QPoint at, int index, const char* caption)
    {
        TDesign* design = panel->RootDesign();
        QContextMenuEvent context(QContextMenuEvent::Mouse, at, design->mapToGlobal(at));
        QCoreApplication::sendEvent(design, &context);
        chooseFromDesignMenu(index, caption);
    }
    // Item `index` of the design's menu, which is opening and reads `caption`.
    void chooseFromDesignMenu(int index, const char* caption)
    {
        TDesignMenu* menu = DesignContextMenu(*panel->RootDesign());
        ASSERT_NE(menu, nullptr);
        QElapsedTimer waited;
        waited.start();
        while (!menu->isVisible() && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(menu->isVisible());
        QAction* item = menu->Item(index);
        ASSERT_EQ(item->text(), QString::fromUtf8(caption));
        ASSERT_TRUE(item->isEnabled()) << caption;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    void startRun()
    {
        form->StartRunFromKey();
        ASSERT_TRUE(RunActive());
        ASSERT_FALSE(panel->Editing());
    }
    void stopRun()
    {
        form->StopRunFromKey();
        ASSERT_FALSE(RunActive());
    }
    // The hint button of the running panel clicked.
    QToolButton* clickHintButton()
    {
        QToolButton* hint = panel->Button("HintBtn");
        EXPECT_TRUE(hint->isVisible());
        QTest::mouseClick(hint, Qt::LeftButton);
        return hint;
    }
    // The display's page: its Format "..." set to exponential with OK, then the page left with `leave`.
    void formatThenPage(QPushButton* TDefault_Dlg::*leave)
    {
        AtNext<TDefault_Dlg>([leave](TDefault_Dlg& page) {
            AtNext<TFormatDlg>([](TFormatDlg& format) {
                ClickBox(format.ExpBtn);
                QTest::mouseClick(format.OKBtn, Qt::LeftButton);
            });
            TPropEditor* row = Row(page, "Format");
            ASSERT_NE(row, nullptr);
            QTest::mouseClick(row->ChangeBtn, Qt::LeftButton);
            QTest::mouseClick(page.*leave, Qt::LeftButton);
        });
        openElementPage(display);
    }
    // The switch dialog: "Hotkeys..." with the first hot key's next key and OK, then the dialog left with
    // `leave`.
    void hotkeysThenSwitchDialog(QPushButton* TSchalterDlg::*leave)
    {
        AtNext<TSchalterDlg>([leave](TSchalterDlg& dlg) {
            AtNext<TDefault_Dlg>([](TDefault_Dlg& page) {
                NextEntry(page, "Hotkey 1");
                QTest::mouseClick(page.OKBtn, Qt::LeftButton);
            });
            QTest::mouseClick(dlg.HotBtn, Qt::LeftButton);
            QTest::mouseClick(dlg.*leave, Qt::LeftButton);
        });
        openElementPage(switchElement);
    }

    // Closing asks to save, Abbrechen keeps the window open, and a save writes other bytes than `saved`.
    void expectClosingAsks(const QByteArray& saved)
    {
        messages.clear();
        messages.answer(IDCANCEL);
        form->close();
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.lastText(), kQuestion);
        EXPECT_TRUE(form->isVisible()) << "Abbrechen keeps the window open";
        ASSERT_TRUE(form->SaveProject(path));
        EXPECT_NE(FileBytes(path), saved) << "the edit reached the file";
    }
    // Neu, Öffnen and closing ask nothing, and Strg+S writes the bytes `saved` again.
    void expectNothingToSave(const QByteArray& saved)
    {
        messages.clear();
        EXPECT_TRUE(form->AskSaveChanges());
        EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
        key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(FileBytes(path) == saved) << "Strg+S wrote other bytes";
    }

    TFrontplatte* panel = nullptr;
    TBTHardware* hardware = nullptr;
    TIOBauteil* gate = nullptr;
    TFP_Element* display = nullptr;
    TFP_Element* switchElement = nullptr;
    TFP_Element* led = nullptr;
    QString path;
};

} // namespace

TEST_F(UnsavedEdits, EveryEditThatReachesTheFileMakesClosingAsk)
{
    const struct {
        const char* what;
        std::function<void()> edit; // real clicks and keys
        bool asks;
    } rows[] = {
        {"Konfiguration → Hardware…, a row changed, OK",
         [this] {
             atConnections("1f", &THardware_Dlg::OKBtn);
             form->Action("Hardware2")->trigger();
         },
         true},
        {"the panel's hardware button, a row changed, OK",
         [this] {
             atConnections("2a", &THardware_Dlg::OKBtn);
             QTest::mouseClick(panel->Button("HWBtn"), Qt::LeftButton);
         },
         true},
        {"Konfiguration → Anwendung…, a component's page, OK",
         [this] {
             atObjectList("Freigabe (AND1)", [](TDefault_Dlg& page) {
                 NextEntry(page, "Eingänge");
                 QTest::mouseClick(page.OKBtn, Qt::LeftButton);
             });
             form->Action("Anwendung1")->trigger();
         },
         true},
        {"the panel's configure button, a panel element's page, OK",
         [this] {
             atObjectList("Meldung (LED1) (", [](TDefault_Dlg& page) {
                 TypeInto(page, "Hinweistext", "Sammelmeldung");
                 QTest::mouseClick(page.OKBtn, Qt::LeftButton);
             });
             QTest::mouseClick(panel->Button("InternalBtn"), Qt::LeftButton);
         },
         true},
        {"a Format row's \"...\" changed, then the page confirmed",
         [this] { formatThenPage(&TDefault_Dlg::OKBtn); },
         true},
        {"the switch dialog's \"Hotkeys...\", then OK",
         [this] { hotkeysThenSwitchDialog(&TSchalterDlg::Button1); },
         true},
        {"an element adjustable at run time, double-clicked during a run, hint changed, OK",
         [this] {
             startRun();
             AtNext<TDefault_Dlg>([](TDefault_Dlg& page) {
                 TypeInto(page, "Hinweistext", "Alarm");
                 QTest::mouseClick(page.OKBtn, Qt::LeftButton);
             });
             QTest::mouseDClick(led, Qt::LeftButton, {}, led->rect().center());
             stopRun();
         },
         true},
        {"Datei → Drucken…, s/w-Druck ticked, OK",
         [this] {
             AtNext<TPreviewDlg>([](TPreviewDlg& preview) {
                 ClickBox(preview.CB_SW);
                 QTest::mouseClick(preview.BitBtn2, Qt::LeftButton);
             });
             form->Action("Drucken1")->trigger();
         },
         true},
        {"the panel's print preview, a headline typed, OK",
         [this] {
             AtNext<TPreviewDlg>([](TPreviewDlg& preview) {
                 AtNext<TprTextDlg>([](TprTextDlg& text) {
                     QTest::keyClicks(text.HeadlineEdit, QStringLiteral("Anlage Nord"));
                     QTest::mouseClick(text.OKBtn, Qt::LeftButton);
                 });
                 QTest::mouseClick(preview.TextBtn, Qt::LeftButton);
                 QTest::mouseClick(preview.BitBtn2, Qt::LeftButton);
             });
             QTest::mouseClick(panel->Button("PrintBtn"), Qt::LeftButton);
         },
         true},
        {"the panel's hint button during a run (the run's alone)",
         [this] {
             startRun();
             clickHintButton();
             stopRun();
         },
         false},
        {"the panel's hint button during a run, then the panel options' OK as they opened",
         [this] {
             startRun();
             QToolButton* hint = clickHintButton();
             AtNext<TDefault_Dlg>([](TDefault_Dlg& page) { QTest::mouseClick(page.OKBtn, Qt::LeftButton); });
             QTest::mouseClick(panel->Button("DlgBtn"), Qt::LeftButton);
             EXPECT_FALSE(hint->isChecked()) << "the page's OK switched the run's hints back";
             stopRun();
         },
         false},
        {"Konfiguration → Hardware…, Abbrechen",
         [this] {
             atConnections(nullptr, &THardware_Dlg::CancelBtn);
             form->Action("Hardware2")->trigger();
         },
         false},
        {"a Format row's \"...\" changed, then the page cancelled",
         [this] { formatThenPage(&TDefault_Dlg::CancelBtn); },
         false},
        {"the switch dialog's \"Hotkeys...\", then Abbrechen",
         [this] { hotkeysThenSwitchDialog(&TSchalterDlg::Button2); },
         false},
        {"the panel window moved, also while a dialog is open",
         [this] {
             panel->move(panel->pos() + QPoint(30, 20));
             atConnections(nullptr, &THardware_Dlg::CancelBtn,
                           [this] { panel->move(panel->pos() + QPoint(40, 30)); });
             form->Action("Hardware2")->trigger();
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(form->SaveProject(path));
        const QByteArray saved = FileBytes(path);
        ASSERT_FALSE(form->ProjectModified());
        row.edit();
        ASSERT_FALSE(HasFatalFailure());
        // The check after the last dialog runs as the program goes on.
        if (row.asks)
            EXPECT_TRUE(QTest::qWaitFor([this] { return form->ProjectModified(); }, 10000));
        else
            QApplication::processEvents();
        messages.clear();
        if (row.asks) {
            expectClosingAsks(saved);
        } else {
            EXPECT_TRUE(form->AskSaveChanges());
            EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
        }
    }
}

// Every page and dialog of the panel being edited whose OK is applied by the code that opened it, on every
// path that opens it: left with OK and nothing changed, closing asks nothing and Strg+S writes the bytes saved
// before; a change left with Abbrechen asks nothing either; a change confirmed with OK asks.
TEST_F(UnsavedEdits, OkWithoutAnEditLeavesTheProjectUnchanged)
{
    TFP_Element* otherLed = ElementOf(*place("TBTLed", "Störung"));
    ASSERT_NE(otherLed, nullptr);
    otherLed->move(120, 160);
    TDesign* design = panel->RootDesign();
    const QPoint empty = design->rect().bottomRight() - QPoint(8, 8);
    for (TFP_Element* el : design->Elements())
        ASSERT_FALSE(el->geometry().contains(empty)) << "no place beside the elements";
    auto select = [design](std::initializer_list<TFP_Element*> elements) {
        design->DeselectElement(-1);
        for (TFP_Element* el : elements)
            design->SelectElement(design->IndexOfElement(el));
    };
    // Each edit types a text the project has not held yet.
    int edits = 0;
    auto typeHint = [&edits](TDefault_Dlg& page) {
        TypeInto(page, "Hinweistext", ("Sammelmeldung " + std::to_string(++edits)).c_str());
    };
    auto typeTitle = [&edits](TDefault_Dlg& page) {
        TypeInto(page, "Titel", ("Anlage " + std::to_string(++edits)).c_str());
    };
    const struct {
        const char* what;
        std::function<void()> open; // real clicks and keys
        std::function<void(TDefault_Dlg&)> edit;
        bool asksToCopy; // two elements chosen: OK is followed by the question to copy, answered "Nein"
    } rows[] = {
        {"an element's page from the design's menu", [&] { openElementPage(led); }, typeHint, false},
        {"an element's page by a double click on its frame",
         [&] {
             select({led});
             TSizer* frame = design->FrameOf(led);
             ASSERT_NE(frame, nullptr);
             frame->raise();
             QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center());
         },
         typeHint, false},
        {"the page of two elements from the design's menu",
         [&] {
             select({led, otherLed});
             chooseFromDesignMenu(led->geometry().center(), 0, "Eigenschaften...");
         },
         typeHint, true},
        {"an element's web page from the design's menu",
         [&] {
             select({display});
             chooseFromDesignMenu(display->geometry().center(), 2, "Web...");
         },
         [](TDefault_Dlg& page) {
             TPropEditor* row = Row(page, "Veröffentlichen");
             auto* box = row ? qobject_cast<QCheckBox*>(row->MainControl()) : nullptr;
             ASSERT_NE(box, nullptr);
             ClickBox(box);
         },
         false},
        {"the panel options with Strg+F in the main window",
         [&] {
             form->activateWindow();
             ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }));
             QTest::keyClick(form->SheetView(), Qt::Key_F, Qt::ControlModifier);
         },
         typeTitle, false},
        {"the panel options from the panel's tool bar",
         [&] { QTest::mouseClick(panel->Button("DlgBtn"), Qt::LeftButton); }, typeTitle, false},
        {"the panel options from the design's menu on no element",
         [&] {
             design->DeselectElement(-1);
             chooseFromDesignMenu(empty, 0, "Eigenschaften...");
         },
         typeTitle, false},
    };
    const struct {
        const char* what;
        bool edit;
        QPushButton* TDefault_Dlg::*leave;
        bool asks;
    } ways[] = {
        {"OK, nothing changed", false, &TDefault_Dlg::OKBtn, false},
        {"changed, Abbrechen", true, &TDefault_Dlg::CancelBtn, false},
        {"changed, OK", true, &TDefault_Dlg::OKBtn, true},
    };
    for (const auto& row : rows)
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(row.what) + ", " + way.what);
            ASSERT_TRUE(form->SaveProject(path));
            const QByteArray saved = FileBytes(path);
            ASSERT_FALSE(form->ProjectModified());
            messages.clear();
            bool left = false;
            AtNext<TDefault_Dlg>([&](TDefault_Dlg& page) {
                if (way.edit)
                    row.edit(page);
                if (row.asksToCopy && way.leave == &TDefault_Dlg::OKBtn)
                    messages.answer(IDNO);
                QTest::mouseClick(page.*way.leave, Qt::LeftButton);
                left = true;
            });
            row.open();
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(QTest::qWaitFor([&] { return left; }, 10000)) << "no page";
            if (row.asksToCopy && way.leave == &TDefault_Dlg::OKBtn) {
                ASSERT_EQ(messages.messages().size(), 1u) << messages.lastText().toStdString();
                EXPECT_EQ(messages.lastText(),
                          QStringLiteral("Sämtliche Eigenschaften für gewählte Objekte übernehmen?"));
            }
            design->DeselectElement(-1);
            // The check after the dialog runs as the program goes on.
            if (way.asks)
                EXPECT_TRUE(QTest::qWaitFor([this] { return form->ProjectModified(); }, 10000));
            else
                QApplication::processEvents();
            if (way.asks) {
                expectClosingAsks(saved);
                continue;
            }
            EXPECT_FALSE(form->ProjectModified());
            expectNothingToSave(saved);
        }
}

// Closing before the program went on after the dialog (its check still queued) asks as well.
TEST_F(UnsavedEdits, ClosingRightAfterTheDialogAsks)
{
    ASSERT_TRUE(form->SaveProject(path));
    atConnections("1f", &THardware_Dlg::OKBtn);
    form->Action("Hardware2")->trigger();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(form->ProjectModified()) << "the check waits until the program goes on";
    messages.answer(IDCANCEL);
    form->close();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), kQuestion);
    EXPECT_TRUE(form->isVisible());
}

// Commands on the sheet and on the panel being edited that leave the project as it is stored (a move out and
// back, an order that stays, a panel the elements are on already) ask nothing at Neu, Öffnen or closing, and
// Strg+S writes the bytes saved before; the same commands that change the project ask.
TEST_F(UnsavedEdits, CommandsThatChangeNothingAskNothing)
{
    TBauteil* orGate = addToSheet("TBTOr", QPoint(2400, 1600));
    ASSERT_NE(orGate, nullptr);
    const auto centre = [](TBauteil* c) {
        const TRect r = c->GetBounds();
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    // A click beside it, then on it: the gate alone is chosen (with its pins' stubs, which lie above it).
    const auto chooseGate = [&] {
        click(centre(orGate) + QPoint(0, 400));
        click(centre(orGate));
        ASSERT_TRUE(orGate->Selected);
        ASSERT_EQ(form->MainSheet()->SelectedNonWireCount(), 1);
    };
    TDesign* design = panel->RootDesign();
    // A left click on the element in the panel window chooses it alone.
    const auto choose = [this, design](TFP_Element* element) {
        design->DeselectElement(-1);
        QWidget* window = element->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          element->mapTo(window, element->rect().center()));
        ASSERT_TRUE(design->IsSelected(element));
    };
    const auto top = [design] { return design->Elements().back(); };
    const auto bottom = [design] { return design->Elements().front(); };
    const auto designMenu = [&](TFP_Element* element, int index, const char* caption) {
        choose(element);
        chooseFromDesignMenu(element->geometry().center(), index, caption);
        design->DeselectElement(-1);
    };
    const struct {
        const char* what;
        std::function<void()> command; // real clicks and keys
        bool asks;
    } rows[] = {
        {"a component dragged away and back before the release",
         [&] {
             const QPoint at = dev(centre(orGate));
             QTest::mouseMove(view().viewport(), at);
             QTest::mousePress(view().viewport(), Qt::LeftButton, {}, at);
             QTest::mouseMove(view().viewport(), at + QPoint(60, 40));
             QTest::mouseMove(view().viewport(), at);
             QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, at);
         },
         false},
        {"the uppermost component, Nach vorne setzen (Umschalt+Bild auf)",
         [&] {
             chooseGate();
             key(Qt::Key_PageUp, Qt::ShiftModifier);
         },
         false},
        {"everything (Strg+A), Nach vorne setzen",
         [&] {
             key(Qt::Key_A, Qt::ControlModifier);
             key(Qt::Key_PageUp, Qt::ShiftModifier);
         },
         false},
        {"everything (Strg+A), Nach hinten setzen (Umschalt+Bild ab)",
         [&] {
             key(Qt::Key_A, Qt::ControlModifier);
             key(Qt::Key_PageDown, Qt::ShiftModifier);
         },
         false},
        {"the uppermost element, Nach vorne holen", [&] { designMenu(top(), 4, "Nach vorne holen"); }, false},
        {"the lowest element, Nach hinten setzen", [&] { designMenu(bottom(), 5, "Nach hinten setzen"); }, false},
        {"an element put on the panel it is on",
         [&] {
             TFP_Element* element = top();
             choose(element);
             const QPoint at = element->geometry().center();
             QContextMenuEvent context(QContextMenuEvent::Mouse, at, design->mapToGlobal(at));
             QCoreApplication::sendEvent(design, &context);
             TDesignMenu* menu = DesignContextMenu(*design);
             ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 10000));
             QAction* move = menu->findChild<QAction*>(QStringLiteral("FPLSUB"));
             ASSERT_TRUE(move && move->isEnabled() && move->menu());
             // "Neue Frontplatte hinzufügen", a line, then the panels.
             const QList<QAction*> items = move->menu()->actions();
             ASSERT_EQ(items.size(), 3);
             menu->hide();
             items[2]->trigger();
             design->DeselectElement(-1);
         },
         false},
        {"a click on a chosen element's handle",
         [&] {
             TFP_Element* element = top();
             choose(element);
             TSizer* frame = design->FrameOf(element);
             ASSERT_NE(frame, nullptr);
             frame->raise();
             QTest::mouseClick(frame, Qt::LeftButton, {}, frame->HandleRects()[7].center());
             design->DeselectElement(-1);
         },
         false},
        {"the uppermost component, Nach hinten setzen",
         [&] {
             chooseGate();
             key(Qt::Key_PageDown, Qt::ShiftModifier);
         },
         true},
        {"the lowest element, Nach vorne holen", [&] { designMenu(bottom(), 4, "Nach vorne holen"); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(form->SaveProject(path));
        const QByteArray saved = FileBytes(path);
        messages.clear();
        row.command();
        ASSERT_FALSE(HasFatalFailure());
        QApplication::processEvents();
        if (row.asks)
            expectClosingAsks(saved);
        else
            expectNothingToSave(saved);
    }
}

namespace {

// A saved project with a table and a Y(t) recorder on its panel, reopened between the rows of a test.
class PanelInstruments : public GermanEditorSession {
protected:
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        TFrontplatte* panel = form->Frontplatte();
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        TPlatine& sheet = *form->MainSheet();
        for (const char* className : {"TBTTabelle", "TBTGraf"}) {
            auto* c = static_cast<TIOBauteil*>(sheet.Add(CreateStoredObject(className)));
            sheet.OnObjectLoaded(c, kCurrentFileVersion);
        }
        ASSERT_TRUE(table() && recorder());
        table()->move(10, 10);
        recorder()->move(220, 10);
        panel->resize(600, 300);
        path = program.dir.filePath("Messung.prj");
        ASSERT_TRUE(form->SaveProject(path));
    }

    TTabelle* table() const
    {
        auto* c = FindFirst<TBTTabelle>(*form->MainSheet());
        return c ? dynamic_cast<TTabelle*>(ElementOf(*c)) : nullptr;
    }
    TFPGraf* recorder() const
    {
        auto* c = FindFirst<TBTGraf>(*form->MainSheet());
        return c ? c->Graf() : nullptr;
    }
    // Opened again from the file; nothing is asked (the project is as saved).
    void reopen()
    {
        messages.clear();
        ASSERT_TRUE(form->OpenProject(path));
        EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
        ASSERT_TRUE(table() && recorder());
        QApplication::processEvents();
    }
    void startRun()
    {
        form->StartRunFromKey(); // F9
        ASSERT_TRUE(RunActive());
        ASSERT_FALSE(form->Frontplatte()->Editing());
    }
    // The stop button "Stop (ESC)".
    void stopRun()
    {
        form->Action(QStringLiteral("SB_Stop"))->trigger();
        ASSERT_FALSE(RunActive());
    }

    QString path;
};

// The border between column `col` and the next one on the table's header, dragged by `dx` pixels.
void DragColumnBorder(TTabelle& table, int col, int dx)
{
    QHeaderView* header = table.Grid->horizontalHeader();
    QWidget* area = header->viewport();
    const int border = header->sectionViewportPosition(col) + header->sectionSize(col) - 1;
    const QPoint from(border, header->height() / 2);
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(area, from + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(area, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

// The entry with the text chosen from the open list of the combo box, as a user picks it.
void ChooseEntry(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 10000));
    // Down the open list to the entry, then Return (a click right after the list opened would be ignored).
    for (int guard = 0; list->currentIndex().row() < index && guard < combo->count(); ++guard)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }, 10000));
    EXPECT_EQ(combo->currentText(), text);
}

} // namespace

// Controls on the panel that change what the project stores during a run: closing asks after each one,
// whether the run was stopped first or closing stopped it, and the change is in the saved file and back after
// reopening. Using a control that stores nothing, or undoing a change, leaves closing silent.
TEST_F(PanelInstruments, RunTimeChangesThatReachTheFileMakeClosingAsk)
{
    int widthBefore = 0;
    const struct {
        const char* what;
        std::function<void()> change; // during a run
        std::function<void()> kept;   // after reopening
        bool asks;
    } rows[] = {
        {"the border between the first column and \"Zeit\" dragged 40 pixels to the right",
         [&] {
             widthBefore = table()->Grid->ColWidth(0);
             DragColumnBorder(*table(), 0, 40);
             EXPECT_EQ(table()->Grid->ColWidth(0), widthBefore + 40);
         },
         [&] { EXPECT_EQ(table()->Grid->ColWidth(0), widthBefore + 40); }, true},
        {"the recorder recording, stopped, then \"1 s\" chosen as its time base",
         [&] {
             TYT_Control& bar = *recorder()->ControlBar;
             QTest::mouseClick(bar.SB_Start, Qt::LeftButton);
             ASSERT_FALSE(bar.TB_Combo->isEnabled()) << "no time base while recording";
             QTest::mouseClick(bar.SB_Stop, Qt::LeftButton);
             ASSERT_TRUE(bar.TB_Combo->isEnabled());
             ChooseEntry(bar.TB_Combo, QStringLiteral("1 s"));
         },
         [&] {
             EXPECT_EQ(recorder()->TimebaseIndex, 9);
             EXPECT_EQ(recorder()->ControlBar->TB_Combo->currentText(), QStringLiteral("1 s"));
         },
         true},
        {"the recorder's control bar hidden with its button",
         [&] {
             ASSERT_TRUE(recorder()->ControlBar->isVisible());
             QTest::mouseClick(recorder()->ToggleButton, Qt::LeftButton);
             EXPECT_FALSE(recorder()->ControlBar->isVisible());
         },
         [&] {
             EXPECT_FALSE(recorder()->BedienteilSichtbar());
             EXPECT_FALSE(recorder()->ControlBar->isVisible());
         },
         true},
        {"the recorder's control bar hidden and shown again",
         [&] {
             QTest::mouseClick(recorder()->ToggleButton, Qt::LeftButton);
             QTest::mouseClick(recorder()->ToggleButton, Qt::LeftButton);
             EXPECT_TRUE(recorder()->ControlBar->isVisible());
         },
         [] {}, false},
        {"a column dragged and dragged back",
         [&] {
             widthBefore = table()->Grid->ColWidth(1);
             DragColumnBorder(*table(), 1, 30);
             EXPECT_EQ(table()->Grid->ColWidth(1), widthBefore + 30);
             DragColumnBorder(*table(), 1, -30);
             EXPECT_EQ(table()->Grid->ColWidth(1), widthBefore);
         },
         [] {}, false},
        {"a recording started and stopped, the chart zoomed",
         [&] {
             TYT_Control& bar = *recorder()->ControlBar;
             QTest::mouseClick(bar.SB_Start, Qt::LeftButton);
             QTest::mouseClick(bar.SB_Stop, Qt::LeftButton);
             QTest::mouseClick(bar.SB_ZoomPlus, Qt::LeftButton);
             QTest::mouseClick(bar.SB_ZoomAll, Qt::LeftButton);
         },
         [] {}, false},
    };
    for (const bool closeDuringRun : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (closeDuringRun ? ", closed during the run" : ", stopped"));
            reopen();
            ASSERT_FALSE(HasFatalFailure());
            const QByteArray saved = FileBytes(path);
            startRun();
            ASSERT_FALSE(HasFatalFailure());
            row.change();
            ASSERT_FALSE(HasFatalFailure());
            messages.clear();
            if (!row.asks) {
                if (closeDuringRun)
                    continue; // the window would close
                stopRun();
                ASSERT_FALSE(HasFatalFailure());
                EXPECT_TRUE(form->AskSaveChanges());
                EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
                continue;
            }
            messages.answer(IDCANCEL);
            if (closeDuringRun) {
                // The first close stops the run; the window closes a second later, asking then.
                form->close();
                EXPECT_FALSE(RunActive());
                EXPECT_TRUE(messages.empty()) << "nothing is asked while the run stops";
                ASSERT_TRUE(form->CloseTimerActive());
                form->CloseTimerTimer();
            } else {
                stopRun();
                ASSERT_FALSE(HasFatalFailure());
                form->close();
            }
            EXPECT_TRUE(form->isVisible()) << "Abbrechen keeps the window";
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_EQ(messages.lastText(), kQuestion);
            ASSERT_TRUE(form->SaveProject(path));
            EXPECT_NE(FileBytes(path), saved) << "the change reached the file";
            reopen();
            ASSERT_FALSE(HasFatalFailure());
            row.kept();
            // The next row starts from the first project.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(saved), saved.size());
        }
    }
}

// The three print previews of the program: Escape, the title bar's close box and "Abbrechen" keep nothing of
// what was changed in them nor of what painting the preview worked out (also after save and reopen, and
// closing asks nothing); OK keeps it.
TEST_F(PanelInstruments, APrintPreviewClosedWithoutOkKeepsNothing)
{
    const struct {
        const char* what;
        std::function<void()> open;   // opens the preview with a click
        QCheckBox* TPreviewDlg::*box; // a box the preview shows
    } previews[] = {
        {"Datei → Drucken… (the circuit)", [this] { form->Action(QStringLiteral("Drucken1"))->trigger(); },
         &TPreviewDlg::CB_SW},
        {"the panel's print button (\"s/w-Druck\" is not shown there)",
         [this] { QTest::mouseClick(form->Frontplatte()->Button("PrintBtn"), Qt::LeftButton); },
         &TPreviewDlg::CB_Mitte},
        {"the recorder's print button, during a run",
         [this] {
             startRun();
             QTest::mouseClick(recorder()->ControlBar->SB_Print, Qt::LeftButton);
             stopRun();
         },
         &TPreviewDlg::CB_SW},
    };
    const struct {
        const char* what;
        std::function<void(TPreviewDlg&)> dismiss;
    } ways[] = {
        {"Escape", [](TPreviewDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }},
        {"the close box", [](TPreviewDlg& dlg) { dlg.close(); }},
        {"Abbrechen", [](TPreviewDlg& dlg) { QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton); }},
    };
    for (const auto& preview : previews) {
        SCOPED_TRACE(preview.what);
        // Opens the preview; the box's state, then `act` on it.
        auto inPreview = [&](std::function<void(TPreviewDlg&)> act) {
            bool ticked = false;
            AtNext<TPreviewDlg>([&](TPreviewDlg& dlg) {
                QCheckBox* box = dlg.*preview.box;
                EXPECT_TRUE(box->isVisible());
                ticked = box->isChecked();
                // The preview has painted before it is left, as it has on any machine given the time.
                dlg.pvPaintBox->grab();
                act(dlg);
            });
            preview.open();
            return ticked;
        };
        // The box ticked with OK and saved.
        if (!inPreview([&](TPreviewDlg& dlg) { QTest::mouseClick(dlg.BitBtn2, Qt::LeftButton); })) {
            inPreview([&](TPreviewDlg& dlg) {
                ClickBox(dlg.*preview.box);
                QTest::mouseClick(dlg.BitBtn2, Qt::LeftButton);
            });
        }
        ASSERT_TRUE(form->SaveProject(path));
        for (const auto& way : ways) {
            SCOPED_TRACE(way.what);
            reopen();
            ASSERT_FALSE(HasFatalFailure());
            const bool ticked = inPreview([&](TPreviewDlg& dlg) {
                ClickBox(dlg.*preview.box);
                ASSERT_FALSE((dlg.*preview.box)->isChecked());
                way.dismiss(dlg);
            });
            EXPECT_TRUE(ticked);
            QApplication::processEvents();
            messages.clear();
            EXPECT_TRUE(form->AskSaveChanges());
            EXPECT_TRUE(messages.empty()) << "nothing changed: " << messages.lastText().toStdString();
            ASSERT_TRUE(form->SaveProject(path));
        }
        reopen();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(inPreview([&](TPreviewDlg& dlg) {
            ClickBox(dlg.*preview.box);
            QTest::mouseClick(dlg.BitBtn2, Qt::LeftButton);
        })) << "still ticked after the last way";
        EXPECT_TRUE(QTest::qWaitFor([this] { return form->ProjectModified(); }, 10000))
            << "OK keeps the change";
        ASSERT_TRUE(form->SaveProject(path));
        reopen();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(inPreview([&](TPreviewDlg& dlg) { QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton); }))
            << "unticked with OK, saved and reopened";
    }
}

// The example projects of each language opened, shown, run and stopped, untouched: closing asks nothing,
// although painting and running bring their elements' colours in line with the panel's.
TEST_F(PanelInstruments, AnUntouchedExampleClosesWithoutAsking)
{
    for (int language : kExampleLanguages)
        for (const ExampleProject& shipped : kExampleProjects) {
            SCOPED_TRACE(std::string(shipped.file) + " in " + LanguageName(language));
            const QString folder = program.dir.filePath(QString::fromLatin1(LanguageName(language)));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString example = folder + "/" + shipped.file;
            ASSERT_TRUE(QFile::copy(ShippedExample(shipped.file, language), example));
            messages.answer(IDNO);
            ASSERT_TRUE(form->OpenProject(example));
            messages.clear();
            TFrontplatte* panel = form->Frontplatte();
            panel->grab(); // every element painted
            startRun();
            for (int tick = 0; tick < 40; ++tick) {
                program.sim.Fire();
                program.display.Fire();
            }
            stopRun();
            panel->grab();
            EXPECT_TRUE(form->AskSaveChanges());
            EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
        }
}
