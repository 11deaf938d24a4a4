// The dialogs and editors behind a page's "..." buttons, as the program's start-up installs them, worked with
// keys and clicks like a user does. Every row of every page that opens one: the dialog's OK followed by the
// page's Abbrechen, Escape or close box leaves what the project saves and what the page shows next time; the
// dialog left without OK followed by the page's OK leaves them too; the dialog's OK and the page's OK apply,
// and the project saved and opened again keeps it. Then what a run does with it, the language a module's
// configuration dialog chooses, and a user library picked and cancelled.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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
#include "instruments/table.h"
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
#include "platform/ini_file.h"
#include "platform/text.h"
#include "shell/byteseq_dlg.h"
#include "shell/dll_dlg.h"
#include "shell/dravo18_config_dlg.h"
#include "shell/format_dlg.h"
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
        // The desktop's file dialog says "Open" or "Save" for OK.
        QAbstractButton* button = leave == Leave::Ok ? ButtonNamed(dialog, {"OK", "Open", "Save"})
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
        bool done = false;
        AtNextModalDialog([&](QWidget& page) {
            if (!QTest::qWaitForWindowActive(&page))
                ADD_FAILURE() << "the page did not become active";
            act(page);
            done = true;
        });
        if (opens == Opens::Element) {
            // A right click on the element in the panel window, then "Eigenschaften..." of the design's menu.
            TFP_Element* element = ElementOf(*c);
            ASSERT_NE(element, nullptr);
            TDesign* design = shown->RootDesign();
            QWidget* window = element->window();
            QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                              element->mapTo(window, element->rect().center()));
            TDesignMenu* menu = DesignContextMenu(*design);
            ASSERT_TRUE(QTest::qWaitFor([menu] { return menu && menu->isVisible(); }, kLimitMs));
            QAction* item = menu->Item(0);
            ASSERT_EQ(item->text(), QStringLiteral("Eigenschaften..."));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        } else {
            const QPoint body((c->Body.Left + c->Body.Right) / 2, (c->Body.Top + c->Body.Bottom) / 2);
            click(body);
            QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, dev(body));
        }
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no page";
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
        ASSERT_TRUE(opener && opener->isVisible() && opener->isEnabled());
        bool worked = false;
        AtNextModalDialog([&](QWidget& dialog) {
            if (!QTest::qWaitForWindowActive(&dialog))
                ADD_FAILURE() << "the dialog did not become active";
            try {
                r.change(dialog);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            EXPECT_TRUE(LeaveDialog(dialog, leave));
            worked = true;
        });
        QTest::mouseClick(opener, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&worked] { return worked; }, kLimitMs));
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
