// The dialogs and editors behind a page's "..." buttons, as the program's start-up installs them, worked with
// keys and clicks like a user does. Every row of every page that opens one: the dialog's OK followed by the
// page's Abbrechen, Escape or close box leaves what the project saves and what the page shows next time; the
// dialog left without OK followed by the page's OK leaves them too; the dialog's OK and the page's OK apply,
// and the project saved and opened again keeps it. Then what a run does with it, the language a module's
// configuration dialog chooses, and a user library picked and cancelled.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QIntValidator>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/analog_project.h"
#include "app/editor_session.h"
#include "app/page_rows.h"
#include "app/recorder_project.h"
#include "app/sheet_builder.h"
#include "components/comm/user_dll.h"
#include "components/files/recorder.h"
#include "components/text/text_convert.h"
#include "core/library_file.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "drivers/cards/lcd/lcd_device.h"
#include "drivers/input/joystick.h"
#include "drivers/makers/serai/serai_usb.h"
#include "instruments/bt_graf.h"
#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"
#include "instruments/chart_test_support.h"
#include "instruments/instrument_window.h"
#include "instruments/table.h"
#include "instruments/yt_recorder.h"
#include "io/hardware_component.h"
#include "net/corvel/corvel.h"
#include "net/corvel/corvel_sim.h"
#include "net/corvel/dravo18_driver.h"
#include "net/corvel/dravo18_sim.h"
#include "net/corvel/kelvo12.h"
#include "net/corvel/kelvo12_form.h"
#include "net/corvel/portix18.h"
#include "net/modbus/modbus_list_device.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/panel_binding.h"
#include "panel/switch_dlg.h"
#include "panel/gradient_button.h"
#include "panel/switch_element.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "shell/byteseq_dlg.h"
#include "shell/dll_dlg.h"
#include "shell/dravo18_config_dlg.h"
#include "shell/format_dlg.h"
#include "shell/frame_dlg.h"
#include "shell/hardware_dlg.h"
#include "shell/kelvo12_dlg.h"
#include "shell/lcd_dlg.h"
#include "shell/modbus_list_dlg.h"
#include "shell/pin_port_dlg.h"
#include "shell/select_corvel_dlg.h"
#include "support/modal_dialog.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;
// Loopback addresses of this test's modules, apart from the other tests'.
constexpr const char* kPortixModule = "127.0.53.2";
constexpr const char* kDravoModule = "127.0.53.7";
constexpr const char* kOtherDravoModule = "127.0.53.8";
constexpr const char* kLanguageDravoModule = "127.0.53.9";
constexpr const char* kKeptDravoModule = "127.0.53.10";
constexpr const char* kNobody = "127.0.53.20";

enum class Leave { Ok, Abbrechen, Escape, CloseBox };

struct Way {
    Leave leave;
    const char* name;
};

const Way kCancelWays[] = {
    {Leave::Abbrechen, "Abbrechen"},
    {Leave::Escape, "Escape"},
    {Leave::CloseBox, "the close box"},
};

// The visible button of the dialog whose caption, without its accelerator, is the first of `captions` that
// one has.
QAbstractButton* ButtonNamed(QWidget& dialog, std::initializer_list<const char*> captions)
{
    for (const char* c : captions)
        for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
            QString text = b->text();
            text.remove(QLatin1Char('&'));
            if (text == QString::fromUtf8(c) && b->isVisibleTo(&dialog))
                return b;
        }
    return nullptr;
}

// The dialog left the way given, as a user does it; false when it is still open after the limit.
bool LeaveDialog(QWidget& dialog, Leave leave)
{
    const QPointer<QWidget> shown(&dialog);
    switch (leave) {
    case Leave::Ok:
    case Leave::Abbrechen: {
        // The desktop's file dialog says "Open" or "Save" for OK, the print caption dialog "Beschriftung
        // fertigstellen".
        QAbstractButton* button =
            leave == Leave::Ok ? ButtonNamed(dialog, {"OK", "Open", "Save", "Beschriftung fertigstellen"})
                               : ButtonNamed(dialog, {"Abbrechen", "Cancel"});
        if (!button) {
            ADD_FAILURE() << dialog.metaObject()->className() << " shows no such button";
            return false;
        }
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    case Leave::Escape: {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && dialog.isAncestorOf(focus) ? focus : &dialog, Qt::Key_Escape);
        break;
    }
    case Leave::CloseBox: {
        // What the window system sends when the title bar's close button is pressed.
        QCloseEvent close;
        QCoreApplication::sendEvent(dialog.windowHandle(), &close);
        break;
    }
    }
    return QTest::qWaitFor([shown] { return !shown || !shown->isVisible(); }, kLimitMs);
}

// A text field clicked, its text chosen and `text` typed key by key. The click counts once its window is
// active and the field holds the focus: a file dialog fills an unfocused name field from its list.
void TypeInto(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit->window(), kLimitMs));
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, kLimitMs));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    ASSERT_EQ(edit->text(), text);
}

// A check box or radio button clicked on its mark.
void ClickBox(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// The next entry of a list chosen with the arrow key.
void NextEntry(QComboBox* list)
{
    ASSERT_NE(list, nullptr);
    list->setFocus(Qt::TabFocusReason);
    const int before = list->currentIndex();
    QTest::keyClick(list, before + 1 < list->count() ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_NE(list->currentIndex(), before);
}

// A list's entry clicked.
void ClickEntry(QListWidget* list, int row)
{
    ASSERT_TRUE(list && row < list->count());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

template <class D> D& As(QWidget& w)
{
    auto* d = dynamic_cast<D*>(&w);
    if (!d)
        throw std::runtime_error(std::string("another dialog came: ") + w.metaObject()->className());
    return *d;
}

// The modal dialog `open` brings up, worked by `act` once it is active, then by `after` (also when `act`
// failed).
void ThroughOpening(const std::function<void()>& open, const std::function<void(QWidget&)>& act,
                    const std::function<void(QWidget&)>& after = {})
{
    bool worked = false;
    AtNextModalDialog([&](QWidget& dialog) {
        if (!QTest::qWaitForWindowActive(&dialog))
            ADD_FAILURE() << "the dialog did not become active";
        try {
            act(dialog);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        if (after)
            after(dialog);
        worked = true;
    });
    open();
    ASSERT_TRUE(QTest::qWaitFor([&worked] { return worked; }, kLimitMs)) << "no dialog";
}

// The dialog a click on `opener` opens, worked as above.
void ThroughButton(QWidget* opener, const std::function<void(QWidget&)>& act,
                   const std::function<void(QWidget&)>& after = {})
{
    ASSERT_TRUE(opener && opener->isVisible() && opener->isEnabled());
    ThroughOpening([opener] { QTest::mouseClick(opener, Qt::LeftButton); }, act, after);
}

// ---- what the dialogs behind the rows are given ----------------------------------------------------------

// The number-format dialog: exponential, suffix "X".
void FormatExp(QWidget& w)
{
    auto& f = As<TFormatDlg>(w);
    ClickBox(f.ExpBtn);
    TypeInto(f.SuffixEdit, QStringLiteral("X"));
}

// The number-format dialog: hexadecimal.
void FormatHex(QWidget& w)
{
    ClickBox(As<TFormatDlg>(w).HexBtn);
}

// The number-format dialog: unformatted, for every channel.
void FormatUnformattedForAll(QWidget& w)
{
    auto& f = As<TFormatDlg>(w);
    ClickBox(f.UnformBtn);
    ASSERT_TRUE(f.cb_AllChannels->isVisible());
    ClickBox(f.cb_AllChannels);
}

void SyncLineFeed(QWidget& w)
{
    TypeInto(As<TSync_Dlg>(w).SynchronEdit, QStringLiteral("$0A"));
}

void FrameStxEtx(QWidget& w)
{
    auto& f = As<TFrame_Dlg>(w);
    TypeInto(f.PrefixEdit, QStringLiteral("$02"));
    TypeInto(f.SuffixEdit, QStringLiteral("$03"));
}

// Text typed into a grid's cell with its editor (F2 when the click opened none), then Return.
void TypeIntoCell(QTableWidget* grid, int row, int column, const QString& text)
{
    const QModelIndex cell = grid->model()->index(row, column);
    grid->scrollTo(cell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->viewport()->rect().contains(grid->visualRect(cell).center()); },
                                kLimitMs));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->currentIndex() == cell; }, kLimitMs)) << "the click chose no cell";
    ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->isAncestorOf(QApplication::focusWidget()) ||
                                                 QApplication::focusWidget() == grid; },
                                kLimitMs));
    if (!qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; },
                                kLimitMs));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The cell takes the text once the editor has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->model()->data(cell).toString() == text; }, kLimitMs));
}

// Sequence $41 typed into its cell.
void SequenceTyped(QWidget& w)
{
    TypeIntoCell(As<TByte_Dlg>(w).Grid, 0x42, 1, QStringLiteral("65 66"));
}

// The colour's HTML text typed in the desktop's colour dialog.
void ColourTyped(QWidget& w)
{
    auto& d = As<QColorDialog>(w);
    for (QLineEdit* e : d.findChildren<QLineEdit*>())
        if (e->text().startsWith(QLatin1Char('#'))) {
            QTest::mouseClick(e, Qt::LeftButton);
            QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(e, QStringLiteral("#123456"));
            ASSERT_EQ(d.currentColor(), QColor(0x12, 0x34, 0x56));
            return;
        }
    ADD_FAILURE() << "the colour dialog shows no HTML field";
}

// The screen editor: "Anzeige bei Stop löschen", another type, a TEXT insert added on row 2 with a text.
void LcdScreenEdited(QWidget& w)
{
    auto& d = As<TLCDDlg>(w);
    ClickBox(d.cb_clearOnStop);
    NextEntry(d.TypeCombo);
    ClickEntry(d.lbInsertType, 0);
    QTest::mouseClick(d.AddBtn, Qt::LeftButton);
    d.seZeile->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d.seZeile, Qt::Key_Up);
    ASSERT_TRUE(d.TextEdit->isVisible());
    TypeInto(d.TextEdit, QStringLiteral("Hallo"));
}

// The request list: a new request in the sequence, named.
void RequestAdded(QWidget& w)
{
    auto& d = As<TModbusRequestListDlg>(w);
    QTreeWidgetItem* root = d.Tree->topLevelItemCount() > 0 ? d.Tree->topLevelItem(d.Tree->topLevelItemCount() - 1)
                                                             : nullptr;
    ASSERT_NE(root, nullptr);
    QTest::mouseClick(d.Tree->viewport(), Qt::LeftButton, {}, d.Tree->visualItemRect(root).center());
    QTest::mouseClick(d.btnNew, Qt::LeftButton);
    TypeInto(d.edRequestName, QStringLiteral("Pumpe"));
}

// A channel's mode chosen with the keys in the Kelvo12 dialog (USB: the COM number too).
void KelvoChannelChanged(QWidget& w)
{
    auto& d = As<TKelvo12ConfigDlg>(w);
    // Channel B1, whichever channel the dialog showed last.
    d.channel_combo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d.channel_combo, Qt::Key_Home);
    QTest::keyClick(d.channel_combo, Qt::Key_Down);
    ASSERT_EQ(d.channel_combo->currentIndex(), 1);
    NextEntry(d.Mode_Combo);
    TypeInto(d.Name_Edit, QStringLiteral("Tank"));
}

// Another module's address typed into the Dravo18 window; OK waits until it answers.
void DravoHostChanged(QWidget& w)
{
    auto& d = As<TDravo18ConfigForm>(w);
    TypeInto(d.IP_Edit, QString::fromLatin1(kOtherDravoModule));
    ASSERT_TRUE(QTest::qWaitFor([&d] { return d.SaveExitBtn->isEnabled() && d.Model().Module; }, kLimitMs))
        << "the other module never answered";
}

// The one module found chosen.
void ModuleChosen(QWidget& w)
{
    auto& d = As<TSelectCorvelDlg>(w);
    ASSERT_TRUE(QTest::qWaitFor([&d] { return d.SelectList->count() > 0; }, kLimitMs));
    ClickEntry(d.SelectList, 0);
}

// The first pin's description typed into the pins dialog's grid.
void PinDescribed(QWidget& w)
{
    TypeIntoCell(As<TPinPortDlg>(w).PinEdit->PinGrid, 0, 1, QStringLiteral("Pumpe"));
}

// The file dialog's field for the file's name.
QLineEdit* FileNameField(QFileDialog& dialog)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_TRUE(name && name->isVisible()) << "the file dialog shows no name field";
    return name;
}

// A template of the user's.
QString TemplateFile()
{
    return QDir::temp().filePath(QStringLiteral("mx_sub_dialogs_Vorlage.dot"));
}

// The template's name typed into the desktop's file dialog.
void FileTyped(QWidget& w)
{
    TypeInto(FileNameField(As<QFileDialog>(w)), TemplateFile());
}

void TemplateWritten(TIOBauteil&)
{
    QFile file(TemplateFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Vorlage");
}

// ---- the rows ---------------------------------------------------------------------------------------------

enum class Opens { Component, Element };

struct SubDialogRow {
    const char* name;      // the test's name
    const char* className; // placed on the sheet
    Opens opens;           // the component's (or device's) page, or its panel element's
    const char* row;       // the row's caption (UTF-8); none: the page's pins button
    std::function<void(QWidget& dialog)> change;
    // Set before the first page (optional).
    std::function<void(TIOBauteil& component)> prepare = {};
    // Further rows showing what the row's dialog chose (their labels change with it).
    std::vector<const char*> alike = {};
    // The modules the dialog talks to, alive while the result is held (optional).
    std::function<std::shared_ptr<void>()> modules = {};
};

// The network Portix18 "Bench", found through the external module list.
std::shared_ptr<void> PortixModule()
{
    auto module = std::make_shared<CorvelSim>(kPortixModule, kCorvelPort, 2, "Bench");
    EXPECT_TRUE(module->ok());
    QDir().mkpath(QFileInfo(CorvelExternalListPath()).absolutePath());
    QFile list(CorvelExternalListPath());
    EXPECT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(QByteArray("Bench,") + kPortixModule + ",37155\r\n");
    return module;
}

// Two Dravo18 modules: the device's and the one its window is pointed at.
std::shared_ptr<void> DravoModules()
{
    auto modules = std::make_shared<std::pair<Dravo18UdpSim, Dravo18UdpSim>>(kDravoModule, kOtherDravoModule);
    EXPECT_TRUE(modules->first.sim.ok() && modules->second.sim.ok());
    return modules;
}

void TableOfTwoColumns(TIOBauteil& c)
{
    auto* table = dynamic_cast<TTabelle*>(ElementOf(c));
    ASSERT_NE(table, nullptr);
    table->SetKanal(2);
    c.SetInputCount(4);
}

void RecorderOfTwoChannels(TIOBauteil& c)
{
    auto& recorder = dynamic_cast<TBTMesswertRecorder&>(c);
    recorder.ChannelCount = 2;
    recorder.SetInputCount(4);
}

template <class D> D& DeviceOf(TIOBauteil& c)
{
    return dynamic_cast<D&>(*dynamic_cast<TBTHardware&>(c).Device);
}

const SubDialogRow kRows[] = {
    // Number formats.
    {"TextFormat", "TBTStrFormat", Opens::Component, "Format", FormatExp},
    {"NumericDisplay", "TBTNumDisplay", Opens::Element, "Format", FormatExp},
    {"LedDisplay", "TBTLEDDisplay", Opens::Element, "Format", FormatExp},
    {"TableColumn", "TBTTabelle", Opens::Element, "Spalte 1", FormatExp, TableOfTwoColumns, {"Spalte 2"}},
    {"RecorderForEveryChannel", "TBTMesswertRecorder", Opens::Component, "Kanal 1", FormatUnformattedForAll,
     RecorderOfTwoChannels, {"Kanal 2"}},
    {"RecorderSecondChannel", "TBTMesswertRecorder", Opens::Component, "Kanal 2", FormatHex,
     RecorderOfTwoChannels},
    {"ComSendNumber", "TComZahlSenden", Opens::Component, "Format", FormatExp},
    // Synchronisation characters.
    {"ComReceiveNumber", "TComZahlEmpfangen", Opens::Component, "Trennzeichen", SyncLineFeed},
    {"ComReceiveString", "TComStringEmpfangen", Opens::Component, "Trennzeichen", SyncLineFeed},
    {"ComRequestResponseSync", "TComRequestResponse", Opens::Component, "Trennzeichen", SyncLineFeed},
    {"TcpDelimiter", "TPureTCP", Opens::Component, "Trennzeichen", SyncLineFeed},
    // Framing.
    {"ComSendByte", "TComByteSenden", Opens::Component, "Rahmen", FrameStxEtx},
    {"ComSendSequenceFrame", "TComBytefolgeSenden", Opens::Component, "Rahmen", FrameStxEtx},
    {"ComSendNumberFrame", "TComZahlSenden", Opens::Component, "Rahmen", FrameStxEtx},
    {"ComSendString", "TComStringSenden", Opens::Component, "Rahmen", FrameStxEtx},
    {"ComRequestResponseFrame", "TComRequestResponse", Opens::Component, "Rahmen", FrameStxEtx},
    {"TcpFrame", "TPureTCP", Opens::Component, "Rahmen", FrameStxEtx},
    // Byte sequences, screens, request lists, configuration and selection dialogs.
    {"ComSequences", "TComBytefolgeSenden", Opens::Component, "Abfolgen", SequenceTyped},
    {"LcdScreens", "TLCD", Opens::Component, "Konfiguration", LcdScreenEdited},
    {"ModbusRequests", "TModbusList", Opens::Component, "Konfiguration", RequestAdded},
    // The USB dialog is the program's one; it was last left in German.
    {"Kelvo12Usb", "TZetrix_Kelvo12", Opens::Component, "Konfiguration", KelvoChannelChanged,
     [](TIOBauteil&) { Kelvo12UsbForm().SetLanguage(kGerman); }},
    {"Kelvo12Network", "TZetrix_Kelvo12NET", Opens::Component, "Konfiguration", KelvoChannelChanged,
     [](TIOBauteil& c) { DeviceOf<TZetrix_Kelvo12NET>(c).Host = kNobody; }},
    {"Dravo18", "TZetrix_Dravo18", Opens::Component, "Konfiguration", DravoHostChanged,
     [](TIOBauteil& c) { DeviceOf<TZetrix_Dravo18>(c).Host = kDravoModule; }, {}, DravoModules},
    {"CorvelModule", "TZetrix_Portix18_NET", Opens::Component, "Corvel / Portix18", ModuleChosen, {}, {},
     PortixModule},
    // The pins dialog of a device's page.
    {"Pins", "TK8000", Opens::Component, nullptr, PinDescribed},
    // The desktop's colour and file dialogs.
    {"Colour", "TBTNumDisplay", Opens::Element, "Text", ColourTyped},
    {"TemplateFile", "TBTTabelle", Opens::Element, "MS-Word", FileTyped, TemplateWritten},
};

class SubDialogSession : public GermanEditorSession {
protected:
    void beforeStart() override
    {
        // The program's folders get a home of their own (the module lists and documents live there).
        ASSERT_TRUE(home.isValid());
        oldData = qgetenv("XDG_DATA_HOME");
        oldHome = qgetenv("HOME");
        qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
        qputenv("HOME", home.path().toLocal8Bit());
        IniFile corvel(program.dir.filePath("Settings/Corvel.ini"));
        corvel.WriteString("Discovery", "Broadcast", "127.0.53.255");
        corvel.UpdateFile();
        // As the program's start-up.
        InstallModbusListEditor();
        InstallLcdEditor();
        InstallPinPortDialog(propertyDialog);
        corvelDialog = InstallCorvelSelectDialog();
        InstallKelvo12Dialogs();
        dravo18 = InstallDravo18ConfigForm();
        InstallUserLibraryDialog();
    }
    void TearDown() override
    {
        GermanEditorSession::TearDown();
        dravo18.reset();
        corvelDialog.reset();
        SetKelvo12FormRunner(nullptr);
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("HOME", oldHome);
    }

    // The component placed on the main sheet (its element on the shown panel).
    TIOBauteil* place(const char* className)
    {
        TIOBauteil* c = addToSheet(className, QPoint(1000, 1000));
        if (!c)
            return nullptr;
        if (TFP_Element* element = ElementOf(*c)) {
            element->move(20, 20);
            // Shown on the panel: painting gives it the panel's colours, as the user always sees it.
            element->repaint();
        }
        return c;
    }
    // The saved project opened again: its only component (its element shown as placed).
    TIOBauteil* reopened()
    {
        messages.answer(IDNO);
        if (!form->OpenProject(path()))
            return nullptr;
        for (const auto& obj : form->MainSheet()->Objects())
            if (auto* c = dynamic_cast<TIOBauteil*>(obj.get())) {
                if (TFP_Element* element = ElementOf(*c)) {
                    element->move(20, 20);
                    element->repaint();
                }
                return c;
            }
        return nullptr;
    }

    // The page of the component (or of its element) opened as the user opens it; `act` works it and leaves
    // it.
    void onPage(TIOBauteil* c, Opens opens, const std::function<void(QWidget&)>& act)
    {
        ThroughOpening(
            [&] {
                if (opens == Opens::Element) {
                    designMenuEntry(c, QStringLiteral("Eigenschaften..."));
                } else {
                    const QPoint body((c->Body.Left + c->Body.Right) / 2, (c->Body.Top + c->Body.Bottom) / 2);
                    click(body);
                    QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, dev(body));
                }
            },
            act);
    }
    // A right click on the element in the panel window, then the entry of the design's menu that starts with
    // `entry`.
    void designMenuEntry(TIOBauteil* c, const QString& entry)
    {
        TFP_Element* element = ElementOf(*c);
        ASSERT_NE(element, nullptr);
        QWidget* window = element->window();
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                          element->mapTo(window, element->rect().center()));
        TDesignMenu* menu = DesignContextMenu(*shown->RootDesign());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu && menu->isVisible(); }, kLimitMs));
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (!item && a->text().startsWith(entry))
                item = a;
        ASSERT_NE(item, nullptr) << entry.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    // The row with the caption that opens a dialog.
    static TPropEditor* subDialogRow(TDefault_Dlg& page, const char* caption)
    {
        const AnsiString wanted = QToAnsi(QString::fromUtf8(caption));
        for (TPropEditor* editor : page.PropScrollbox->Editors())
            if (editor->Prop().RowCaption == wanted && editor->ChangeBtn->isVisibleTo(&page))
                return editor;
        for (TPropEditor* editor : page.PropScrollbox->Editors())
            if (editor->Prop().RowCaption == wanted && (editor->Prop().Kind() == TPropKind::File ||
                                                         editor->Prop().Kind() == TPropKind::SaveFile))
                return editor;
        ADD_FAILURE() << "no row " << caption << " with a button";
        return nullptr;
    }
    // The button that opens the row's dialog.
    static QAbstractButton* rowButton(TPropEditor& row)
    {
        if (row.Prop().Kind() == TPropKind::File || row.Prop().Kind() == TPropKind::SaveFile)
            for (QWidget* w : row.Controls())
                if (auto* b = qobject_cast<QToolButton*>(w))
                    return b;
        return row.ChangeBtn;
    }
    // What the rows show: the value labels of the format, synchronisation and framing rows, the colours,
    // the texts of text and file rows.
    static std::string shownRows(TDefault_Dlg& page)
    {
        std::string shown;
        for (TPropEditor* editor : page.PropScrollbox->Editors()) {
            shown += editor->Prop().RowCaption + ":";
            for (QWidget* w : editor->Controls()) {
                if (auto* l = qobject_cast<QLabel*>(w))
                    shown += " " + l->text().toStdString();
                else if (auto* e = qobject_cast<QLineEdit*>(w))
                    shown += " " + e->text().toStdString();
                else if (auto* b = qobject_cast<QPushButton*>(w))
                    shown += " " + b->styleSheet().toStdString();
            }
            shown += "\n";
        }
        return shown;
    }

    // The row's dialog opened with its button, changed, and left the way given.
    void throughRow(TDefault_Dlg& page, const SubDialogRow& r, Leave leave)
    {
        QAbstractButton* opener = page.PinBtn;
        if (r.row) {
            TPropEditor* row = subDialogRow(page, r.row);
            ASSERT_NE(row, nullptr);
            page.PropScrollbox->ensureWidgetVisible(row);
            opener = rowButton(*row);
        }
        ThroughButton(opener, r.change,
                      [leave](QWidget& dialog) { EXPECT_TRUE(LeaveDialog(dialog, leave)); });
    }

    QByteArray saved()
    {
        EXPECT_TRUE(form->SaveProject(path()));
        return FileBytes(path());
    }
    QString path() const { return program.dir.filePath(QStringLiteral("Dialoge.prj")); }

    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        shown = shownPanel();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->Editing());
    }

    QTemporaryDir home;
    QByteArray oldData, oldHome;
    std::unique_ptr<TSelectCorvelDlg> corvelDialog;
    std::unique_ptr<Dravo18ConfigFormSlot> dravo18;
    TFrontplatte* shown = nullptr;
    ScopedNumberLocale numbers{QLocale(QLocale::German, QLocale::Germany)};
};

class SubDialogs : public SubDialogSession, public ::testing::WithParamInterface<SubDialogRow> {};

} // namespace

TEST_P(SubDialogs, OnlyTheDialogsOkAndThePagesOkApply)
{
    const SubDialogRow& r = GetParam();
    const std::shared_ptr<void> modules = r.modules ? r.modules() : nullptr;
    ASSERT_FALSE(HasFailure());

    TIOBauteil* c = place(r.className);
    ASSERT_NE(c, nullptr);
    if (r.prepare)
        r.prepare(*c);
    // As a user meets it: in a project saved and opened again.
    saved();
    c = reopened();
    ASSERT_NE(c, nullptr);
    const QByteArray before = saved();
    std::string shownFirst;
    ASSERT_NO_FATAL_FAILURE(onPage(c, r.opens, [&](QWidget& w) {
        auto& page = As<TDefault_Dlg>(w);
        shownFirst = shownRows(page);
        EXPECT_TRUE(LeaveDialog(page, Leave::Abbrechen));
    }));

    // The dialog's OK, then the page left without OK.
    for (const Way& way : kCancelWays) {
        SCOPED_TRACE(std::string("dialog OK, page ") + way.name);
        ASSERT_NO_FATAL_FAILURE(onPage(c, r.opens, [&](QWidget& w) {
            auto& page = As<TDefault_Dlg>(w);
            EXPECT_EQ(shownRows(page), shownFirst);
            throughRow(page, r, Leave::Ok);
            EXPECT_TRUE(LeaveDialog(page, way.leave));
        }));
        EXPECT_EQ(saved().toHex().toStdString(), before.toHex().toStdString());
    }
    // The dialog left without OK, then the page's OK.
    for (const Way& way : kCancelWays) {
        SCOPED_TRACE(std::string("dialog ") + way.name + ", page OK");
        ASSERT_NO_FATAL_FAILURE(onPage(c, r.opens, [&](QWidget& w) {
            auto& page = As<TDefault_Dlg>(w);
            EXPECT_EQ(shownRows(page), shownFirst);
            throughRow(page, r, way.leave);
            EXPECT_EQ(shownRows(page), shownFirst) << "the row shows what the dialog was left with";
            EXPECT_TRUE(LeaveDialog(page, Leave::Ok));
        }));
        EXPECT_EQ(saved().toHex().toStdString(), before.toHex().toStdString());
    }
    // Both OKs.
    std::string shownChanged;
    ASSERT_NO_FATAL_FAILURE(onPage(c, r.opens, [&](QWidget& w) {
        auto& page = As<TDefault_Dlg>(w);
        EXPECT_EQ(shownRows(page), shownFirst);
        throughRow(page, r, Leave::Ok);
        shownChanged = shownRows(page);
        for (const char* alike : r.alike) {
            TPropEditor* other = subDialogRow(page, alike);
            TPropEditor* row = subDialogRow(page, r.row);
            ASSERT_TRUE(other && row);
            EXPECT_EQ(qobject_cast<QLabel*>(other->Controls().front())->text(),
                      qobject_cast<QLabel*>(row->Controls().front())->text())
                << alike << " shows the format too";
        }
        EXPECT_TRUE(LeaveDialog(page, Leave::Ok));
    }));
    const QByteArray applied = saved();
    EXPECT_NE(applied, before) << "both OKs applied nothing";
    // Opened again, the project has it.
    c = reopened();
    ASSERT_NE(c, nullptr);
    ASSERT_NO_FATAL_FAILURE(onPage(c, r.opens, [&](QWidget& w) {
        auto& page = As<TDefault_Dlg>(w);
        EXPECT_EQ(shownRows(page), shownChanged);
        EXPECT_TRUE(LeaveDialog(page, Leave::Escape));
    }));
    EXPECT_EQ(saved().toHex().toStdString(), applied.toHex().toStdString());
}

INSTANTIATE_TEST_SUITE_P(EveryRow, SubDialogs, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<SubDialogRow>& info) { return info.param.name; });

namespace {

// Runs from F9 until the circuit's stop component ends the run.
class RunsAfterSubDialogs : public SubDialogSession {
protected:
    void runToStop()
    {
        ASSERT_NO_FATAL_FAILURE(run());
        QElapsedTimer waited;
        waited.start();
        while (RunActive() && waited.elapsed() < kLimitMs) {
            program.sim.Fire();
            QApplication::processEvents();
        }
        ASSERT_FALSE(RunActive()) << "the run did not stop";
    }
    // A few steps of a run started with F9, stopped with Escape.
    void runSteps()
    {
        ASSERT_NO_FATAL_FAILURE(run());
        for (int i = 0; i < 3; ++i)
            program.sim.Fire();
        ASSERT_NO_FATAL_FAILURE(stop());
    }
};

} // namespace

// "$Format": Exp and suffix "X" chosen in the format dialog, OK, then the page's close box: the next run
// formats as before; both OKs: it formats with the suffix.
TEST_F(RunsAfterSubDialogs, TextFormatRunsWithTheFormatOfBothOks)
{
    auto* c = dynamic_cast<TBTStrFormat*>(place("TBTStrFormat"));
    ASSERT_NE(c, nullptr);
    const SubDialogRow r{"", "TBTStrFormat", Opens::Component, "Format", FormatExp};
    ASSERT_NO_FATAL_FAILURE(runSteps());
    const AnsiString first = c->Outputs[0]->Text;
    ASSERT_FALSE(first.empty());
    for (const Way& way : kCancelWays) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(onPage(c, Opens::Component, [&](QWidget& page) {
            throughRow(As<TDefault_Dlg>(page), r, Leave::Ok);
            EXPECT_TRUE(LeaveDialog(page, way.leave));
        }));
        ASSERT_NO_FATAL_FAILURE(runSteps());
        EXPECT_EQ(c->Outputs[0]->Text, first);
    }
    ASSERT_NO_FATAL_FAILURE(onPage(c, Opens::Component, [&](QWidget& page) {
        throughRow(As<TDefault_Dlg>(page), r, Leave::Ok);
        EXPECT_TRUE(LeaveDialog(page, Leave::Ok));
    }));
    ASSERT_NO_FATAL_FAILURE(runSteps());
    const AnsiString text = c->Outputs[0]->Text;
    EXPECT_NE(text, first);
    EXPECT_EQ(text.back(), 'X') << text;
    EXPECT_NE(text.find('E'), AnsiString::npos) << text;
}

// The recorder of two channels, both fed the constant 3: "Kanal 1" made unformatted for every channel, or
// "Kanal 2" alone hexadecimal, then the page left without OK: the next run writes the line it wrote before.
// Both OKs on "Kanal 1" for every channel: each channel's field is the input's text.
TEST_F(RunsAfterSubDialogs, RecorderWritesWithTheFormatsOfBothOks)
{
    ASSERT_TRUE(QDir(program.dir.path()).mkpath(QStringLiteral("Data")));
    TBTMesswertRecorder* recorder = BuildRecorderCircuit(*form->MainSheet(), 2);
    ASSERT_NE(recorder, nullptr);
    recorder->OverwriteFile = true;
    recorder->RecordTime = false;
    recorder->FilePrefix = "Lauf";
    const QString file = program.dir.filePath(QStringLiteral("Data/Lauf.TXT"));

    ASSERT_NO_FATAL_FAILURE(runToStop());
    const QByteArray first = FileBytes(file);
    ASSERT_EQ(first.count("\r\n"), 1) << first.toStdString();
    ASSERT_NE(first, QByteArray("3;3\r\n"));
    const SubDialogRow forAll{"", "TBTMesswertRecorder", Opens::Component, "Kanal 1", FormatUnformattedForAll};
    const SubDialogRow second{"", "TBTMesswertRecorder", Opens::Component, "Kanal 2", FormatHex};
    for (const SubDialogRow* r : {&forAll, &second})
        for (const Way& way : kCancelWays) {
            SCOPED_TRACE(std::string(r->row) + ", page " + way.name);
            ASSERT_NO_FATAL_FAILURE(onPage(recorder, Opens::Component, [&](QWidget& page) {
                throughRow(As<TDefault_Dlg>(page), *r, Leave::Ok);
                EXPECT_TRUE(LeaveDialog(page, way.leave));
            }));
            ASSERT_NO_FATAL_FAILURE(runToStop());
            EXPECT_EQ(FileBytes(file).toStdString(), first.toStdString());
        }
    ASSERT_NO_FATAL_FAILURE(onPage(recorder, Opens::Component, [&](QWidget& page) {
        throughRow(As<TDefault_Dlg>(page), forAll, Leave::Ok);
        EXPECT_TRUE(LeaveDialog(page, Leave::Ok));
    }));
    ASSERT_NO_FATAL_FAILURE(runToStop());
    EXPECT_EQ(FileBytes(file).toStdString(), "3;3\r\n");
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// The example "Analog.prj" as the user meets it: the display under "Tabelle (Zählerstand × 10)", its
// Format "..." with Exp, OK, then Abbrechen and Ctrl+S: the file keeps its bytes.
TEST_F(SubDialogSession, AnalogExampleKeepsItsBytesAfterAFormatAndAbbrechen)
{
    const QString example = program.dir.filePath(QStringLiteral("Analog.prj"));
    WriteAnalogProject(example);
    ASSERT_TRUE(form->OpenProject(example));
    key(Qt::Key_S, Qt::ControlModifier);
    const QByteArray before = FileBytes(example);
    ASSERT_FALSE(before.isEmpty());
    TIOBauteil* display = nullptr;
    for (const auto& obj : form->MainSheet()->Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->ClassName() == "TBTNumDisplay") {
            display = c;
            break;
        }
    ASSERT_NE(display, nullptr);
    const SubDialogRow r{"", "TBTNumDisplay", Opens::Element, "Format", FormatExp};
    ASSERT_NO_FATAL_FAILURE(onPage(display, Opens::Element, [&](QWidget& page) {
        throughRow(As<TDefault_Dlg>(page), r, Leave::Ok);
        EXPECT_TRUE(LeaveDialog(page, Leave::Abbrechen));
    }));
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FileBytes(example).toHex().toStdString(), before.toHex().toStdString());
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

namespace {

// The language list of a Kelvo12 dialog set to English with the keys.
void KelvoEnglish(QWidget& w)
{
    auto& d = As<TKelvo12ConfigDlg>(w);
    d.cbSprache->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d.cbSprache, Qt::Key_End);
    ASSERT_EQ(d.cbSprache->currentText(), QStringLiteral("English"));
    EXPECT_EQ(d.OKBtn->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
    EXPECT_EQ(LanguageIndex(), kGerman) << "the program changed its language before OK";
}

// The Dravo18 window's language button pressed until it shows English; OK waits for the module.
void DravoEnglish(QWidget& w)
{
    auto& d = As<TDravo18ConfigForm>(w);
    for (int i = 0; i < 2 && d.Label1->text() != QStringLiteral("CHANNEL CONFIGURATION"); ++i)
        QTest::mouseClick(d.SpracheBtn, Qt::LeftButton);
    ASSERT_EQ(d.Label1->text(), QStringLiteral("CHANNEL CONFIGURATION"));
    EXPECT_EQ(LanguageIndex(), kGerman) << "the program changed its language before OK";
    ASSERT_TRUE(QTest::qWaitFor([&d] { return d.SaveExitBtn->isEnabled(); }, kLimitMs))
        << "the module never answered";
}

} // namespace

// The configuration dialogs of the Kelvo12 (USB and network) and of the Dravo18 choose a language: the
// program takes it only with OK of the dialog and of the device's page; the dialog left without OK, or the
// page left without OK, leaves the program German and its next page in German.
TEST_F(SubDialogSession, ModuleDialogsChangeTheProgramsLanguageOnlyWithBothOks)
{
    Dravo18UdpSim dravo(kLanguageDravoModule);
    ASSERT_TRUE(dravo.sim.ok());
    const SubDialogRow rows[] = {
        {"", "TZetrix_Kelvo12", Opens::Component, "Konfiguration", KelvoEnglish,
         [](TIOBauteil&) { Kelvo12UsbForm().SetLanguage(kGerman); }},
        {"", "TZetrix_Kelvo12NET", Opens::Component, "Konfiguration", KelvoEnglish,
         [](TIOBauteil& c) { DeviceOf<TZetrix_Kelvo12NET>(c).Host = kNobody; }},
        {"", "TZetrix_Dravo18", Opens::Component, "Konfiguration", DravoEnglish,
         [](TIOBauteil& c) { DeviceOf<TZetrix_Dravo18>(c).Host = kLanguageDravoModule; }},
    };
    for (const SubDialogRow& r : rows) {
        SCOPED_TRACE(r.className);
        SetLanguageIndex(kGerman);
        form->NewProject();
        TIOBauteil* c = place(r.className);
        ASSERT_NE(c, nullptr);
        r.prepare(*c);
        const auto germanPage = [](TDefault_Dlg& page) {
            EXPECT_EQ(page.CancelBtn->text(), QStringLiteral("&Abbrechen"));
            EXPECT_NE(PageRow(page, "Konfiguration"), nullptr);
        };
        for (const Way& way : kCancelWays) {
            SCOPED_TRACE(std::string("dialog OK, page ") + way.name);
            ASSERT_NO_FATAL_FAILURE(onPage(c, Opens::Component, [&](QWidget& page) {
                throughRow(As<TDefault_Dlg>(page), r, Leave::Ok);
                EXPECT_EQ(LanguageIndex(), kGerman);
                EXPECT_TRUE(LeaveDialog(page, way.leave));
            }));
            EXPECT_EQ(LanguageIndex(), kGerman);
            SCOPED_TRACE(std::string("dialog ") + way.name + ", page OK");
            ASSERT_NO_FATAL_FAILURE(onPage(c, Opens::Component, [&](QWidget& page) {
                germanPage(As<TDefault_Dlg>(page));
                throughRow(As<TDefault_Dlg>(page), r, way.leave);
                EXPECT_TRUE(LeaveDialog(page, Leave::Ok));
            }));
            EXPECT_EQ(LanguageIndex(), kGerman);
        }
        ASSERT_NO_FATAL_FAILURE(onPage(c, Opens::Component, [&](QWidget& page) {
            germanPage(As<TDefault_Dlg>(page));
            throughRow(As<TDefault_Dlg>(page), r, Leave::Ok);
            EXPECT_EQ(LanguageIndex(), kGerman);
            EXPECT_TRUE(LeaveDialog(page, Leave::Ok));
        }));
        EXPECT_EQ(LanguageIndex(), kEnglish);
        SetLanguageIndex(kGerman);
    }
    Kelvo12UsbForm().SetLanguage(kGerman);
}

// The user library's page: a library picked with "DLL importieren..." runs in the dialog (its entry points
// are listed, its own configuration can be shown), but Abbrechen, Escape or the close box leave it unconfirmed
// in "Settings/UserLibraries.ini", the component without it and what its configuration wrote unsaved; OK
// confirms it and the component takes it.
TEST_F(SubDialogSession, UserLibraryPickedAndCancelledIsNotTrusted)
{
    const QString lib = QString::fromUtf8(FakeLibPath("mx_fake_userlib"));
    TIOBauteil* c = place("TBTDLL");
    ASSERT_NE(c, nullptr);
    const int inputs = c->InputCount;
    const QByteArray before = saved();
    const auto pickAndConfigure = [&lib](TDLLDlg& dlg) {
        AtNextModalDialog([&lib](QWidget& w) {
            QLineEdit* name = FileNameField(As<QFileDialog>(w));
            ASSERT_NO_FATAL_FAILURE(TypeInto(name, lib));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&dlg] { return dlg.Bound(); }, kLimitMs)) << "the pick was not loaded";
        EXPECT_TRUE(dlg.ListLines().contains(QStringLiteral("CConfigure")));
        ASSERT_TRUE(dlg.DlgBtn->isEnabled());
        QTest::mouseClick(dlg.DlgBtn, Qt::LeftButton);
    };
    for (const Way& way : kCancelWays) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(onPage(c, Opens::Component, [&](QWidget& w) {
            auto& dlg = As<TDLLDlg>(w);
            pickAndConfigure(dlg);
            EXPECT_TRUE(LeaveDialog(dlg, way.leave));
        }));
        EXPECT_FALSE(UserLibraryConfirmed(lib));
        EXPECT_EQ(saved().toHex().toStdString(), before.toHex().toStdString());
        EXPECT_EQ(c->InputCount, inputs);
    }
    // The dialog opened again knows nothing of the cancelled pick.
    ASSERT_NO_FATAL_FAILURE(onPage(c, Opens::Component, [&](QWidget& w) {
        auto& dlg = As<TDLLDlg>(w);
        EXPECT_EQ(dlg.Label1->text(), QStringLiteral("Keine DLL-Datei geladen."));
        pickAndConfigure(dlg);
        EXPECT_TRUE(LeaveDialog(dlg, Leave::Ok));
    }));
    EXPECT_TRUE(UserLibraryConfirmed(lib));
    EXPECT_NE(saved(), before);
    EXPECT_NE(c->InputCount, inputs) << "the component took the library's inputs";
}

// The switch's own dialog and the hot-key page behind its "Hotkeys...": the page's OK and the switch dialog's
// Abbrechen, Escape or close box change nothing saved; the page left without OK and the dialog's OK neither;
// both OKs give the switch the key.
TEST_F(SubDialogSession, SwitchHotkeysOnlyWithBothOks)
{
    TIOBauteil* c = place("TBTSchalter");
    ASSERT_NE(c, nullptr);
    saved();
    c = reopened();
    ASSERT_NE(c, nullptr);
    const QByteArray before = saved();
    const auto throughHotkeys = [](TSchalterDlg& dlg, Leave leave) {
        bool worked = false;
        AtNextModalDialog([&](QWidget& w) {
            auto& page = As<TDefault_Dlg>(w);
            TPropEditor* row = PageRow(page, "Hotkey 1");
            ASSERT_NE(row, nullptr);
            auto* keys = qobject_cast<QComboBox*>(row->MainControl());
            NextEntry(keys);
            EXPECT_TRUE(LeaveDialog(page, leave));
            worked = true;
        });
        QTest::mouseClick(dlg.HotBtn, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&worked] { return worked; }, kLimitMs));
    };
    for (const Way& way : kCancelWays) {
        SCOPED_TRACE(std::string("hot keys OK, dialog ") + way.name);
        ASSERT_NO_FATAL_FAILURE(onPage(c, Opens::Element, [&](QWidget& w) {
            throughHotkeys(As<TSchalterDlg>(w), Leave::Ok);
            EXPECT_TRUE(LeaveDialog(w, way.leave));
        }));
        EXPECT_EQ(saved().toHex().toStdString(), before.toHex().toStdString());
        SCOPED_TRACE(std::string("hot keys ") + way.name + ", dialog OK");
        ASSERT_NO_FATAL_FAILURE(onPage(c, Opens::Element, [&](QWidget& w) {
            throughHotkeys(As<TSchalterDlg>(w), way.leave);
            EXPECT_TRUE(LeaveDialog(w, Leave::Ok));
        }));
        EXPECT_EQ(saved().toHex().toStdString(), before.toHex().toStdString());
    }
    ASSERT_NO_FATAL_FAILURE(onPage(c, Opens::Element, [&](QWidget& w) {
        throughHotkeys(As<TSchalterDlg>(w), Leave::Ok);
        EXPECT_TRUE(LeaveDialog(w, Leave::Ok));
    }));
    EXPECT_NE(saved(), before);
    EXPECT_NE(ElementOf(*c)->Hotkeys.front().Key(), 0) << "the switch has no key";
}

// ---- dialogs kept between openings, and OK without an edit ------------------------------------------------

namespace {

// How the dialog around a kept dialog is confirmed once it is left: the device's page with OK, a print
// preview with "Drucken" (which takes what it shows, so a caption it keeps would be printed and saved).
using Around = std::function<void(QWidget& outer)>;

class KeptDialogs;

struct KeptDialogRow {
    const char* name;
    const char* className;
    // Opens the outer dialog (page or print preview) as the user does; `inside` works it.
    std::function<void(KeptDialogs& session, TIOBauteil* c, const std::function<void(QWidget&)>& inside)>
        open;
    // The button in the outer dialog that opens the kept one, and how the outer one is then confirmed.
    std::function<QAbstractButton*(QWidget& outer)> opener;
    Around confirm;
    std::function<void(QWidget& kept)> change;
    // What the kept dialog shows of its values.
    std::function<std::string(QWidget& kept)> shows;
    // The print caption (which has no Abbrechen) or the program's language the dialog chooses.
    enum Kind { Caption, Language } kind = Caption;
    // Before its OK: waits until the dialog can be confirmed (a module answered).
    std::function<void(QWidget& kept)> ready = {};
    std::function<void(TIOBauteil& c)> prepare = {};
    // A file the dialog writes outside the project (optional).
    std::function<QString(TIOBauteil& c)> sideFile = {};
};

std::string CaptionShown(QWidget& w)
{
    auto& d = As<TprTextDlg>(w);
    return (d.HeadlineEdit->text() + QStringLiteral(" | ") + d.Memo1->toPlainText()).toStdString();
}

void CaptionTyped(QWidget& w)
{
    auto& d = As<TprTextDlg>(w);
    TypeInto(d.HeadlineEdit, QStringLiteral("Ofen 3"));
    d.Memo1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d.Memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(d.Memo1, QStringLiteral("Nachtschicht"));
}

std::string KelvoShown(QWidget& w)
{
    auto& d = As<TKelvo12ConfigDlg>(w);
    return (d.cbSprache->currentText() + QStringLiteral(" | ") + d.windowTitle()).toStdString();
}

std::string DravoShown(QWidget& w)
{
    auto& d = As<TDravo18ConfigForm>(w);
    return (d.SpracheBtn->text() + QStringLiteral(" | ") + d.Label1->text() + QStringLiteral(" | ") +
            d.ExitBtn->text())
        .toStdString();
}

void DravoAnswers(QWidget& w)
{
    auto& d = As<TDravo18ConfigForm>(w);
    ASSERT_TRUE(QTest::qWaitFor([&d] { return d.SaveExitBtn->isEnabled(); }, kLimitMs))
        << "the module never answered";
}

// The caption dialog opened again inside the same preview, looked at and left with Escape.
void CaptionLookedAtAgain(TPreviewDlg& preview, const std::string& expected)
{
    ThroughButton(preview.TextBtn, [&](QWidget& w) {
        EXPECT_EQ(CaptionShown(w), expected) << "the caption dialog opened again in the same preview";
        EXPECT_TRUE(LeaveDialog(w, Leave::Escape));
    });
}

class KeptDialogs : public SubDialogSession {
public:
    TForm1& mainWindow() const { return *form; }
    void page(TIOBauteil* c, Opens opens, const std::function<void(QWidget&)>& act) { onPage(c, opens, act); }
    // The element's design menu, then the entry starting with `entry`; `act` works the dialog it opens.
    void designMenu(TIOBauteil* c, const QString& entry, const std::function<void(QWidget&)>& act)
    {
        ThroughOpening([&] { designMenuEntry(c, entry); }, act);
    }
    // The element's print preview opened from `open` (a click, during a run when `running`); `act` works it.
    void inPreview(bool running, const std::function<void()>& open, const std::function<void(QWidget&)>& act)
    {
        if (running)
            ASSERT_NO_FATAL_FAILURE(run());
        ThroughOpening(open, [&](QWidget& w) {
            auto& preview = As<TPreviewDlg>(w);
            // It has painted, as it has on any machine given the time.
            preview.pvPaintBox->grab();
            act(preview);
        });
        if (running)
            ASSERT_NO_FATAL_FAILURE(stop());
    }
    // The element's menu (a right click during a run), then its entry `entry`.
    void fromMenu(TIOBauteil* c, const QString& entry)
    {
        TFP_Element* element = ElementOf(*c);
        ASSERT_NE(element, nullptr);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, element->rect().center(),
                                    element->mapToGlobal(element->rect().center()));
        QCoreApplication::sendEvent(element, &menuEvent);
        QMenu* menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QMenu* m : element->findChildren<QMenu*>())
                    if (m->isVisible())
                        menu = m;
                return menu != nullptr;
            },
            kLimitMs))
            << "no menu";
        for (QAction* a : menu->actions())
            if (a->text() == entry) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        ADD_FAILURE() << "no entry " << entry.toStdString();
    }
    // The print button of an oscilloscope's or analyser's window.
    static QAbstractButton* instrumentPrint(TIOBauteil* c)
    {
        auto* window = ElementOf(*c)->findChild<TInstrumentWindow*>();
        return window ? window->PrintBtn : nullptr;
    }

    TIOBauteil* placedAndReopened(const char* className, const std::function<void(TIOBauteil&)>& prepare)
    {
        TIOBauteil* c = place(className);
        if (!c)
            return nullptr;
        if (TFP_Element* element = ElementOf(*c))
            element->resize(std::max(element->width(), 240), std::max(element->height(), 180));
        if (prepare)
            prepare(*c);
        saved();
        return reopened();
    }

    PdfPrinter printer{program.dir.filePath(QStringLiteral("Druck.pdf"))};
    // The Dravo18 module the device's dialog talks to, bound by the row that needs it: every row of the table
    // may run at once.
    std::unique_ptr<Dravo18UdpSim> dravo;

protected:
    void beforeStart() override
    {
        SubDialogSession::beforeStart();
        frameDialog = InstallFrameDialog(); // as the program's start-up
    }
    void TearDown() override
    {
        SubDialogSession::TearDown();
        frameDialog.reset();
    }

    std::unique_ptr<TPanelDlg> frameDialog;
};

// The print preview of each kind of owner, opened as the user opens it.
void YtPreview(KeptDialogs& s, TIOBauteil* c, const std::function<void(QWidget&)>& act)
{
    s.inPreview(
        true,
        [c] { QTest::mouseClick(dynamic_cast<TBTGraf&>(*c).Graf()->ControlBar->SB_Print, Qt::LeftButton); },
        act);
}

void XyPreview(KeptDialogs& s, TIOBauteil* c, const std::function<void(QWidget&)>& act)
{
    s.inPreview(
        true, [&s, c] { s.fromMenu(c, QStringLiteral("Drucken...")); }, act);
}

void PlotterPreview(KeptDialogs& s, TIOBauteil* c, const std::function<void(QWidget&)>& act)
{
    s.inPreview(
        true, [&s, c] { s.fromMenu(c, QStringLiteral("Drucken...")); }, act);
}

void InstrumentPreview(KeptDialogs& s, TIOBauteil* c, const std::function<void(QWidget&)>& act)
{
    s.inPreview(
        true,
        [c] {
            QAbstractButton* print = KeptDialogs::instrumentPrint(c);
            ASSERT_NE(print, nullptr);
            QTest::mouseClick(print, Qt::LeftButton);
        },
        act);
}

void PanelPreview(KeptDialogs& s, TIOBauteil*, const std::function<void(QWidget&)>& act)
{
    s.inPreview(
        false, [&s] { QTest::mouseClick(s.mainWindow().Frontplatte()->Button("PrintBtn"), Qt::LeftButton); },
        act);
}

void CircuitPreview(KeptDialogs& s, TIOBauteil*, const std::function<void(QWidget&)>& act)
{
    s.inPreview(
        false, [&s] { s.mainWindow().Action(QStringLiteral("Drucken1"))->trigger(); }, act);
}

// The device's page with its "Konfiguration" row.
void DevicePage(KeptDialogs& s, TIOBauteil* c, const std::function<void(QWidget&)>& act)
{
    s.page(c, Opens::Component, act);
}

QAbstractButton* CaptionButton(QWidget& preview)
{
    return As<TPreviewDlg>(preview).TextBtn;
}

QAbstractButton* ConfigurationRow(QWidget& page)
{
    TPropEditor* row = PageRow(As<TDefault_Dlg>(page), "Konfiguration");
    return row ? row->ChangeBtn : nullptr;
}

void Print(QWidget& preview)
{
    QTest::mouseClick(As<TPreviewDlg>(preview).OK, Qt::LeftButton);
}

void PageOk(QWidget& page)
{
    EXPECT_TRUE(LeaveDialog(page, Leave::Ok));
}

void ToEnglishKelvo(QWidget& w)
{
    auto& d = As<TKelvo12ConfigDlg>(w);
    d.cbSprache->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d.cbSprache, Qt::Key_End);
    ASSERT_EQ(d.cbSprache->currentText(), QStringLiteral("English"));
}

void ToEnglishDravo(QWidget& w)
{
    auto& d = As<TDravo18ConfigForm>(w);
    for (int i = 0; i < 2 && d.Label1->text() != QStringLiteral("CHANNEL CONFIGURATION"); ++i)
        QTest::mouseClick(d.SpracheBtn, Qt::LeftButton);
    ASSERT_EQ(d.Label1->text(), QStringLiteral("CHANNEL CONFIGURATION"));
}

// The module dialogs' last configuration files, and where the devices' modules are.
QString UsbRecent(TIOBauteil&)
{
    return Kelvo12UsbForm().RecentPath();
}

QString NetworkRecent(TIOBauteil& c)
{
    const auto& form = DeviceOf<TZetrix_Kelvo12NET>(c).Form;
    return form ? form->RecentPath() : QString();
}

void NobodyThere(TIOBauteil& c)
{
    DeviceOf<TZetrix_Kelvo12NET>(c).Host = kNobody;
}

void DravoThere(TIOBauteil& c)
{
    DeviceOf<TZetrix_Dravo18>(c).Host = kKeptDravoModule;
}

const KeptDialogRow kKeptRows[] = {
    {"YtRecorderCaption", "TBTGraf", YtPreview, CaptionButton, Print, CaptionTyped, CaptionShown},
    {"XyRecorderCaption", "TBTXY", XyPreview, CaptionButton, Print, CaptionTyped, CaptionShown},
    {"PenPlotterCaption", "TBTStiftplotter", PlotterPreview, CaptionButton, Print, CaptionTyped,
     CaptionShown},
    {"OscilloscopeCaption", "TBT_Scope", InstrumentPreview, CaptionButton, Print, CaptionTyped, CaptionShown},
    {"AnalyserCaption", "TBT_Analyser", InstrumentPreview, CaptionButton, Print, CaptionTyped, CaptionShown},
    {"PanelCaption", "TBTAnd", PanelPreview, CaptionButton, Print, CaptionTyped, CaptionShown},
    // The USB dialog is the program's one.
    {"Kelvo12UsbLanguage", "TZetrix_Kelvo12", DevicePage, ConfigurationRow, PageOk, ToEnglishKelvo,
     KelvoShown, KeptDialogRow::Language, nullptr, nullptr, UsbRecent},
    {"Kelvo12NetworkLanguage", "TZetrix_Kelvo12NET", DevicePage, ConfigurationRow, PageOk, ToEnglishKelvo,
     KelvoShown, KeptDialogRow::Language, nullptr, NobodyThere, NetworkRecent},
    {"Dravo18Language", "TZetrix_Dravo18", DevicePage, ConfigurationRow, PageOk, ToEnglishDravo, DravoShown,
     KeptDialogRow::Language, DravoAnswers, DravoThere},
};

class KeptDialogsEveryRow : public KeptDialogs, public ::testing::WithParamInterface<KeptDialogRow> {};

} // namespace

// A dialog kept between openings (the print caption inside a preview, the module configuration dialogs):
// changed and left with Abbrechen, Escape or the close box, then the dialog around it confirmed, nothing is
// saved and the program keeps its language; opened again it shows what is stored, and OK there with nothing
// touched, with the dialog around it confirmed, saves the same bytes. The project opened again shows the
// same.
TEST_P(KeptDialogsEveryRow, ShowsWhatIsStoredAfterACancelAndOkUntouchedKeepsEveryByte)
{
    const KeptDialogRow& r = GetParam();
    if (std::string_view(r.className) == "TZetrix_Dravo18") {
        dravo = std::make_unique<Dravo18UdpSim>(kKeptDravoModule);
        ASSERT_TRUE(dravo->sim.ok());
    }
    TIOBauteil* c = placedAndReopened(r.className, [&r](TIOBauteil& c) {
        if (r.prepare)
            r.prepare(c);
        if (auto* graf = dynamic_cast<TBTGraf*>(&c))
            graf->Graf()->Chart->Title = "Ofen 1";
    });
    ASSERT_NE(c, nullptr);
    // Opens the outer dialog, the kept one from it (`inKept` works it), then leaves the outer one with
    // `leave` (none: confirms it).
    const auto through = [&](const std::function<void(QWidget&)>& inKept, const Way* leave = nullptr) {
        r.open(*this, c, [&](QWidget& outer) {
            ASSERT_NO_FATAL_FAILURE(ThroughButton(r.opener(outer), inKept));
            if (leave)
                EXPECT_TRUE(LeaveDialog(outer, leave->leave));
            else
                r.confirm(outer);
        });
    };
    // What the module dialogs keep outside the project: their last configuration file (none for the Dravo18
    // inside the program).
    const auto sideFile = [&] {
        const QString path = r.sideFile ? r.sideFile(*c) : QString();
        return path.isEmpty() ? QByteArray() : FileBytes(path);
    };
    const auto untouchedOk = [&](QWidget& kept) {
        if (r.ready)
            r.ready(kept);
        EXPECT_TRUE(LeaveDialog(kept, Leave::Ok));
    };
    // A first confirmation settles what the outer dialog keeps of its own (the place a preview prints at).
    std::string shownFirst;
    ASSERT_NO_FATAL_FAILURE(through([&](QWidget& kept) {
        shownFirst = r.shows(kept);
        untouchedOk(kept);
    }));
    ASSERT_EQ(LanguageIndex(), kGerman);
    const QByteArray before = saved();
    const QByteArray sideBefore = sideFile();

    // The kept dialog's OK on a change, then the outer dialog left without OK.
    for (const Way& way : kCancelWays) {
        SCOPED_TRACE(std::string("dialog OK, outer ") + way.name);
        ASSERT_NO_FATAL_FAILURE(through(
            [&](QWidget& kept) {
                r.change(kept);
                if (r.ready)
                    r.ready(kept);
                EXPECT_TRUE(LeaveDialog(kept, Leave::Ok));
            },
            &way));
        EXPECT_EQ(LanguageIndex(), kGerman);
        EXPECT_EQ(saved().toHex().toStdString(), before.toHex().toStdString());
        EXPECT_EQ(sideFile().toHex().toStdString(), sideBefore.toHex().toStdString());
    }
    // The kept dialog left without OK on a change, then the outer one confirmed.
    for (const Way& way : kCancelWays) {
        if (r.kind == KeptDialogRow::Caption && way.leave == Leave::Abbrechen)
            continue;
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(through([&](QWidget& kept) {
            EXPECT_EQ(r.shows(kept), shownFirst);
            r.change(kept);
            EXPECT_NE(r.shows(kept), shownFirst);
            EXPECT_TRUE(LeaveDialog(kept, way.leave));
        }));
        EXPECT_EQ(LanguageIndex(), kGerman);
        EXPECT_EQ(saved().toHex().toStdString(), before.toHex().toStdString());
        EXPECT_EQ(sideFile().toHex().toStdString(), sideBefore.toHex().toStdString());
    }
    ASSERT_NO_FATAL_FAILURE(through([&](QWidget& kept) {
        EXPECT_EQ(r.shows(kept), shownFirst) << "opened again it shows what is stored";
        untouchedOk(kept);
    }));
    EXPECT_EQ(LanguageIndex(), kGerman);
    EXPECT_EQ(saved().toHex().toStdString(), before.toHex().toStdString());

    c = reopened();
    ASSERT_NE(c, nullptr);
    ASSERT_NO_FATAL_FAILURE(through([&](QWidget& kept) {
        EXPECT_EQ(r.shows(kept), shownFirst);
        untouchedOk(kept);
    }));
    EXPECT_EQ(saved().toHex().toStdString(), before.toHex().toStdString());
    // Both OKs on a change apply it.
    ASSERT_NO_FATAL_FAILURE(through([&](QWidget& kept) {
        r.change(kept);
        if (r.ready)
            r.ready(kept);
        EXPECT_TRUE(LeaveDialog(kept, Leave::Ok));
    }));
    if (r.kind == KeptDialogRow::Language) {
        EXPECT_EQ(LanguageIndex(), kEnglish);
        SetLanguageIndex(kGerman);
        if (r.sideFile)
            EXPECT_NE(sideFile(), sideBefore) << "both OKs write the last configuration";
    } else {
        EXPECT_NE(saved(), before) << "the caption of both OKs is saved";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKeptDialog, KeptDialogsEveryRow, ::testing::ValuesIn(kKeptRows),
                         [](const ::testing::TestParamInfo<KeptDialogRow>& info) { return info.param.name; });

// Inside one print preview: the caption typed and left without its OK is gone when "Beschriftung..." opens
// again.
TEST_F(KeptDialogs, APreviewsCaptionDialogOpenedAgainShowsTheConfirmedCaption)
{
    TIOBauteil* c = placedAndReopened("TBTStiftplotter", {});
    ASSERT_NE(c, nullptr);
    ASSERT_NO_FATAL_FAILURE(PlotterPreview(*this, c, [&](QWidget& w) {
        auto& preview = As<TPreviewDlg>(w);
        std::string first;
        ThroughButton(preview.TextBtn, [&](QWidget& kept) {
            first = CaptionShown(kept);
            CaptionTyped(kept);
            EXPECT_TRUE(LeaveDialog(kept, Leave::Escape));
        });
        CaptionLookedAtAgain(preview, first);
        EXPECT_TRUE(LeaveDialog(preview, Leave::Escape));
    }));
}

namespace {

using Opener =
    std::function<void(KeptDialogs& session, TIOBauteil* c, const std::function<void(QWidget&)>& act)>;

struct UntouchedRow {
    const char* name;
    const char* className;
    // Opens the dialog as the user does; `act` leaves it; the dialogs around it are then confirmed.
    Opener open;
    std::function<void(TIOBauteil& c)> prepare = {};
};

// The colour dialog of the page's colour row `row` (the page then confirmed).
Opener ColourRow(const char* row)
{
    return [row](KeptDialogs& s, TIOBauteil* c, const std::function<void(QWidget&)>& act) {
        s.page(c, Opens::Element, [&](QWidget& w) {
            auto& page = As<TDefault_Dlg>(w);
            TPropEditor* colour = PageRow(page, row);
            ASSERT_NE(colour, nullptr) << row;
            ASSERT_NO_FATAL_FAILURE(ThroughButton(colour->ChangeBtn, act));
            EXPECT_TRUE(LeaveDialog(page, Leave::Ok));
        });
    };
}

// The switch dialog's colour "von" of a gradient button (the switch dialog then confirmed).
void SwitchColour(KeptDialogs& s, TIOBauteil* c, const std::function<void(QWidget&)>& act)
{
    s.page(c, Opens::Element, [&](QWidget& w) {
        auto& dlg = As<TSchalterDlg>(w);
        ASSERT_TRUE(dlg.VonColShape->isVisible());
        ASSERT_NO_FATAL_FAILURE(ThroughButton(dlg.VonColShape, act));
        EXPECT_TRUE(LeaveDialog(dlg, Leave::Ok));
    });
}

// "Rahmen & Hintergrund...", its frame colour (the dialog then confirmed).
void FrameColour(KeptDialogs& s, TIOBauteil* c, const std::function<void(QWidget&)>& act)
{
    s.designMenu(c, QStringLiteral("Rahmen"), [&](QWidget& w) {
        auto& dlg = As<TPanelDlg>(w);
        ASSERT_NO_FATAL_FAILURE(ThroughButton(dlg.ColorShape, act));
        EXPECT_TRUE(LeaveDialog(dlg, Leave::Ok));
    });
}

// "Konfiguration" > "Hardware..." of the main window.
void ConnectionsDialog(KeptDialogs& s, TIOBauteil*, const std::function<void(QWidget&)>& act)
{
    ThroughOpening([&s] { s.mainWindow().Action(QStringLiteral("Hardware2"))->trigger(); }, act);
}

// "Ändern..." on the connections dialog's first row, then the connections dialog confirmed.
void ConnectionChanged(KeptDialogs& s, TIOBauteil*, const std::function<void(QWidget&)>& act)
{
    ThroughOpening([&s] { s.mainWindow().Action(QStringLiteral("Hardware2"))->trigger(); }, [&act](QWidget& w) {
        auto& dlg = As<THardware_Dlg>(w);
        QTreeWidgetItem* row = dlg.NewGrid->topLevelItem(0);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(dlg.NewGrid->viewport(), Qt::LeftButton, {}, dlg.NewGrid->visualItemRect(row).center());
        ASSERT_NO_FATAL_FAILURE(ThroughButton(dlg.ChangeBtn, act));
        EXPECT_TRUE(LeaveDialog(dlg, Leave::Ok));
    });
}

// The button face of the desktop's system colours, as the element stores it.
constexpr TColor kButtonFace = TColor(0xFF00000F);

const UntouchedRow kUntouchedRows[] = {
    // Print previews: what painting works out (the place on the page, the size from the slider, the printer)
    // stays unsaved.
    {"CircuitPrintPreview", "TBTAnd", CircuitPreview},
    {"PanelPrintPreview", "TBTAnd", PanelPreview},
    {"YtRecorderPrintPreview", "TBTGraf", YtPreview},
    {"XyRecorderPrintPreview", "TBTXY", XyPreview},
    {"PenPlotterPrintPreview", "TBTStiftplotter", PlotterPreview},
    {"OscilloscopePrintPreview", "TBT_Scope", InstrumentPreview},
    {"AnalyserPrintPreview", "TBT_Analyser", InstrumentPreview},
    // Colour dialogs: a stored system colour stays one.
    {"TableTitleColour", "TBTTabelle", ColourRow("Titel")},
    {"SwitchButtonColour", "TBTSchalter", SwitchColour,
     [](TIOBauteil& c) {
         auto& element = dynamic_cast<TSchalter&>(*ElementOf(c));
         element.Darstellung = 1;
         element.ApplyDarstellung();
         element.Knopf->SetBeginColor(kButtonFace);
     }},
    {"FrameColour", "TBTNumDisplay", FrameColour,
     [](TIOBauteil& c) {
         TFP_Element* element = ElementOf(c);
         element->FrameColourFromPanel = false;
         element->SetFrameColor(kButtonFace);
     }},
    // The connections dialog: a device whose page chose "SERAI USB #1" keeps its ports as they are.
    {"ConnectionsDialog", "TSerai812_USB", ConnectionsDialog,
     [](TIOBauteil& c) {
         auto& device = DeviceOf<TSerai812_USB>(c);
         device.getKonfigData();
         device.DeviceEdit = 1;
         device.ApplyConfig();
     }},
    // A joystick chosen on another machine, not plugged in here, stays chosen.
    {"ConnectionOfAnAbsentJoystick", "TJoystick", ConnectionChanged,
     [](TIOBauteil& c) {
         auto& device = DeviceOf<TJoystick>(c);
         device.BaseAddress = 7;
         device.UpdatePorts();
     }},
};

class UntouchedOk : public KeptDialogs, public ::testing::WithParamInterface<UntouchedRow> {};

} // namespace

// OK on a dialog the user did not touch saves the same bytes: first the dialog is left with Escape (what
// opening it, and the run it is opened in, do alone), then opened again and left with OK.
TEST_P(UntouchedOk, SavesTheSameBytes)
{
    const UntouchedRow& r = GetParam();
    TIOBauteil* c = placedAndReopened(r.className, r.prepare);
    ASSERT_NE(c, nullptr);
    ASSERT_NO_FATAL_FAILURE(r.open(*this, c, [](QWidget& d) { EXPECT_TRUE(LeaveDialog(d, Leave::Escape)); }));
    const QByteArray before = saved();
    ASSERT_NO_FATAL_FAILURE(r.open(*this, c, [](QWidget& d) { EXPECT_TRUE(LeaveDialog(d, Leave::Ok)); }));
    EXPECT_EQ(saved().toHex().toStdString(), before.toHex().toStdString());
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, UntouchedOk, ::testing::ValuesIn(kUntouchedRows),
                         [](const ::testing::TestParamInfo<UntouchedRow>& info) { return info.param.name; });

// An annotation set on the Y(t) recorder's chart during a run (the recording stopped with its button), its
// dialog opened with a double click, its font dialog and then itself left with OK untouched: the annotated
// point keeps every digit (the dialog shows four) and the annotation its font.
TEST_F(KeptDialogs, AnAnnotationLeftWithOkUntouchedKeepsItsPoint)
{
    TIOBauteil* c = placedAndReopened("TBTGraf", {});
    ASSERT_NE(c, nullptr);
    TFPGraf* recorder = dynamic_cast<TBTGraf&>(*c).Graf();
    ASSERT_NO_FATAL_FAILURE(run());
    QTest::mouseClick(recorder->ControlBar->SB_Stop, Qt::LeftButton);
    TRaster* raster = recorder->Chart->Raster;
    ASSERT_TRUE(QTest::qWaitFor([raster] { return !raster->Locked; }, kLimitMs));
    QTest::mouseDClick(raster, Qt::LeftButton, {}, QPoint(raster->width() / 3, raster->height() / 3));
    ASSERT_EQ(raster->Annotations.size(), 1u);
    TKommentar* annotation = raster->Annotations.front();
    const Extended x = annotation->PointX, y = annotation->PointY;
    const QFont font = annotation->font();
    // The annotation's dialog (a double click), its font dialog worked by `inFonts` and left with OK, then
    // the annotation's dialog left with OK.
    const auto throughFonts = [annotation](const std::function<void(QWidget&)>& inFonts) {
        bool left = false;
        AtNextModalDialog([&](QWidget& w) {
            auto& dlg = As<TKommentarDlg>(w);
            ASSERT_NO_FATAL_FAILURE(ThroughButton(
                dlg.FontBtn, inFonts, [](QWidget& fonts) { EXPECT_TRUE(LeaveDialog(fonts, Leave::Ok)); }));
            EXPECT_TRUE(LeaveDialog(dlg, Leave::Ok));
            left = true;
        });
        QTest::mouseDClick(annotation, Qt::LeftButton, {}, annotation->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&left] { return left; }, kLimitMs));
    };
    ASSERT_NO_FATAL_FAILURE(throughFonts([](QWidget&) {}));
    EXPECT_NE(QString::number(double(x), 'g', 17), AnsiToQ(GeneralNumberText(x, 4, 4)))
        << "the dialog shows fewer digits";
    EXPECT_EQ(annotation->PointX, x);
    EXPECT_EQ(annotation->PointY, y);
    EXPECT_EQ(annotation->font(), font)
        << annotation->font().toString().toStdString() << " instead of " << font.toString().toStdString();
    // A size typed in the font dialog and both OKs: the annotation takes the font.
    ASSERT_NO_FATAL_FAILURE(throughFonts([](QWidget& fonts) {
        bool typed = false;
        for (QLineEdit* edit : fonts.findChildren<QLineEdit*>())
            if (!typed && edit->isVisible() && qobject_cast<const QIntValidator*>(edit->validator())) {
                TypeInto(edit, QStringLiteral("20"));
                QTest::keyClick(edit, Qt::Key_Tab);
                typed = true;
            }
        EXPECT_TRUE(typed) << "the font dialog shows no size field";
    }));
    EXPECT_EQ(annotation->font().pointSize(), 20);
    ASSERT_NO_FATAL_FAILURE(stop());
}
