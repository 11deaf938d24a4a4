// A read keeps what the user chose. The program starts in German; each kind that stores a meter model, a name,
// a file path, a number or a width that a read or a control could "correct", and the Meilhaus IDS card whose
// page leaves configuration notes a read used to set, is placed from the library and given its choice on its
// page, which shows it again after OK. The files named do not
// exist (a drive not mounted). The kind then reaches the sheet through every read: the project saved, opened
// with Strg+L and saved again, copied and pasted into a new project without a save, exported as a macro and
// imported with Strg+J, written into the user's library and placed from it. Each time the record is the one
// written, byte for byte, and the page shows the choice.

#include <functional>
#include <string>

#include <QBuffer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QTest>

#include "app/page_rows.h"
#include "app/serial_lines.h"
#include "components/comm/user_dll.h"
#include "components/memory/memory.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/stream.h"
#include "instruments/projector.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/panel_binding.h"
#include "shell/parts_list_window.h"
#include "shell/shell_tools.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

// Where a kind's choice is made: its device's page (opened at once when the entry is placed), the component's
// page ("Eigenschaften"), its element's page (the panel's design menu), or a dialog of its own (the name is
// then set as that dialog sets it).
enum class Page { Device, Component, Element, Own };

struct Kind {
    const char* what;
    const char* cls; // the class of the library entry's component, or of its device
    Page page;
    const char* row;    // the page row that shows the choice
    const char* choice; // chosen in the row's list, or typed into it
    // A list row chosen before (the IDS card's device) and its entry.
    const char* firstRow = nullptr;
    const char* firstChoice = nullptr;
    // The choice of an Own kind.
    std::function<void(TBauteil&)> own = {};
    // Which of the page's rows with that caption shows the choice (the table's "Spalte 1" names its heading
    // and then its width).
    int rowIndex = 0;
    // The record holds the choice as the text shown (a name or a path), not as a number or an index.
    bool storedAsText = true;
};

const Kind kKinds[] = {
    // Meter models: "VC 650" shares its type code with "VC 630" before it, "M 3640 D" with "M 3610 D".
    {"Multimeter (COM) mit $D, VC 650", "TDMMStringInterface", Page::Device, "Gerät", "VC 650"},
    {"Multimeter (COM) mit $D, M 3640 D", "TDMMStringInterface", Page::Device, "Gerät", "M 3640 D"},
    {"Multimeter (COM)", "TDMMInterface", Page::Device, "Gerät", "VC 650"},
    {"HYGROSENS Messgeräte", "THygrotecInterface", Page::Device, "Gerät", "Thermometer 8856"},
    {"PCE Messgeräte", "TPCEInterface", Page::Device, "Gerät", "PCE-T390"},
    {"Trumeter", "TTrumeter", Page::Device, "Gerät", "DPM812"},
    {"Multimeter (USB)", "THID_DMM", Page::Device, "Gerät", "VC960 (@USB via Voltcraft 121598)"},
    {"MIDI OUT", "TMIDIInterface", Page::Device, "Name", "Orgel links"},
    {"MIDI IN", "TMIDIReceiveInterface", Page::Device, "Name", "Keyboard oben"},
    // A COM number above 19: older files kept the UART's address there.
    {.what = "COM-Port (direkt)", .cls = "TCOM_D", .page = Page::Device, .row = "COM", .choice = "COM 20",
     .storedAsText = false},
    // A subdevice of the first card, its analogue outputs.
    {"Meilhaus Karten mit IDS", "TIDSInterface", Page::Device, "Subdevice",
     "SUBDEVICE 0: DAC OUT; CHANNELS: 4", "Device", "DEVICE 0: ME-4680"},
    {"Programm starten", "TBTEXE", Page::Component, "Datei [*.*]", "/mnt/usb/Messung/start.sh"},
    {"Soundmodul", "TBTSound", Page::Component, "Datei [*.wav]", "/mnt/usb/Messung/alarm.wav"},
    {"Datei Bytes lesen", "TBTFileRead", Page::Component, "Datei [*.*]", "/mnt/usb/Messung/bytes.bin"},
    {"Datei Zeile lesen", "TBTFileReadLine", Page::Component, "Datei [*.*]", "/mnt/usb/Messung/zeilen.txt"},
    {"Datei Bytes schreiben", "TBTFileWrite", Page::Component, "Datei [*.*]", "/mnt/usb/Messung/bytes.txt"},
    {"Sampler", "TBTSampler", Page::Component, "Datei [*.smp]", "/mnt/usb/Messung/probe.smp"},
    {"Medienwiedergabe", "TBTMediaPlayer", Page::Element, "Datei [*.*]", "/mnt/usb/Messung/film.mp4"},
    {"Y(t)-Schreiber", "TBTGraf", Page::Element, "Datei", "/mnt/usb/Messung/kurve.grf"},
    {"Tabelle, MS-Word", "TBTTabelle", Page::Element, "MS-Word", "/mnt/usb/Messung/brief.dot"},
    {"Tabelle, MS-Excel", "TBTTabelle", Page::Element, "MS-Excel", "/mnt/usb/Messung/liste.xlt"},
    // The narrowest column the page offers, narrower than the style's header would make it.
    {.what = "Tabelle, Spaltenbreite", .cls = "TBTTabelle", .page = Page::Element, .row = "Spalte 1",
     .choice = "10", .rowIndex = 1, .storedAsText = false},
    {"Diaprojektor", "TBTProjektor", Page::Own, nullptr, "/mnt/usb/Messung/dia1.png", nullptr, nullptr,
     [](TBauteil& c) {
         auto* element = dynamic_cast<TProjektor*>(ElementOf(dynamic_cast<TIOBauteil&>(c)));
         ASSERT_NE(element, nullptr);
         element->Pictures = {"/mnt/usb/Messung/dia1.png"};
     }},
    {"DLL", "TBTDLL", Page::Own, nullptr, "/mnt/usb/Messung/eigen.so", nullptr, nullptr,
     [](TBauteil& c) { static_cast<TBTDLL&>(c).DllFileName = "/mnt/usb/Messung/eigen.so"; }},
    {"RAM", "TBTRAM", Page::Own, nullptr, "/mnt/usb/Messung/ram.hex", nullptr, nullptr,
     [](TBauteil& c) { static_cast<TBTMemoryBase&>(c).FileName = "/mnt/usb/Messung/ram.hex"; }},
    {"ROM", "TBTROM", Page::Own, nullptr, "/mnt/usb/Messung/rom.hex", nullptr, nullptr,
     [](TBauteil& c) { static_cast<TBTMemoryBase&>(c).FileName = "/mnt/usb/Messung/rom.hex"; }},
};

// The record of a placed object as placing and pasting write it, then its element's data (places left out).
QByteArray RecordOf(TBauteil& obj)
{
    QByteArray record = EntryPasteBlock(&obj);
    auto* component = dynamic_cast<TIOBauteil*>(&obj);
    if (TFP_Element* element = component ? ElementOf(*component) : nullptr) {
        QBuffer buffer(&record);
        buffer.open(QIODevice::Append);
        TWriter writer(buffer, kFileBufferSize);
        element->SaveElementData(writer);
        writer.FlushBuffer();
    }
    return record;
}

bool IsKind(TBauteil& obj, const Kind& kind)
{
    auto* hw = dynamic_cast<TBTHardware*>(&obj);
    const std::string cls = hw && hw->Device ? hw->Device->ClassName() : obj.ClassName();
    return cls == kind.cls;
}

TBauteil* FindKind(TPlatine& sheet, const Kind& kind)
{
    for (const auto& obj : sheet.Objects())
        if (IsKind(*obj, kind))
            return obj.get();
    return nullptr;
}

class StoredChoices : public SerialLines {
protected:
    void SetUp() override
    {
        SerialLines::SetUp();
        if (HasFatalFailure())
            return;
        // The elements' pages open from the shown panel.
        ASSERT_NE(shownPanel(), nullptr);
    }

    // The category of the library menu that offers the kind, and the entry's index in it.
    void findEntry(const Kind& kind, QAction*& category, int& index)
    {
        for (QAction* c : LibraryCategoryItems(*form)) {
            c->trigger();
            const TLibrary& library = form->LibraryPanel()->Library();
            for (int i = 0; i < library.Count(); ++i)
                if (IsKind(*library.Entry(i), kind)) {
                    category = c;
                    index = i;
                    return;
                }
        }
        FAIL() << kind.cls << " is in no library category";
    }

    // The entry of the category pressed in the library panel and dropped; a device's page, which opens at
    // once, gets `inPage` and OK.
    TBauteil* placeEntry(const Kind& kind, QAction* category, int index,
                         const std::function<void(TDefault_Dlg&)>& inPage)
    {
        category->trigger();
        TBauteil* placed = nullptr;
        if (kind.page == Page::Device)
            EXPECT_TRUE(onPage([&] { placed = PlaceLibraryEntry(*form, index); }, inPage, true)) << "no page";
        else
            placed = PlaceLibraryEntry(*form, index);
        EXPECT_TRUE(placed && IsKind(*placed, kind)) << "not placed";
        return placed && IsKind(*placed, kind) ? placed : nullptr;
    }

    // The object's page opened as the user opens it: "Eigenschaften" for a component or device (on the sheet
    // the view shows), the design menu's "Eigenschaften..." after a right click on its element in the panel.
    void objectPage(TBauteil* obj, const Kind& kind, const std::function<void(TDefault_Dlg&)>& inPage,
                    bool ok)
    {
        if (kind.page != Page::Element) {
            SelectOnly(*view().Sheet(), obj);
            EXPECT_TRUE(
                onPage([this] { form->Action(QStringLiteral("Eigenschaften"))->trigger(); }, inPage, ok))
                << "no page";
            return;
        }
        TFP_Element* element = ElementOf(dynamic_cast<TIOBauteil&>(*obj));
        ASSERT_NE(element, nullptr);
        QWidget* window = element->window();
        const bool came = onPage(
            [&] {
                QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                                  element->mapTo(window, element->rect().center()));
                TDesignMenu* menu = DesignContextMenu(*form->Frontplatte()->RootDesign());
                ASSERT_TRUE(QTest::qWaitFor([menu] { return menu && menu->isVisible(); }, 30000));
                QAction* item = menu->Item(0);
                ASSERT_EQ(item->text(), QStringLiteral("Eigenschaften..."));
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            },
            inPage, ok);
        EXPECT_TRUE(came) << "no page";
    }

    // The row of the page that shows the kind's choice.
    static TPropEditor* choiceRow(TDefault_Dlg& page, const Kind& kind)
    {
        const AnsiString caption = QToAnsi(QString::fromUtf8(kind.row));
        int seen = 0;
        for (TPropEditor* editor : page.PropScrollbox->Editors())
            if (editor->Prop().RowCaption == caption && seen++ == kind.rowIndex)
                return editor;
        return kind.rowIndex == 0 ? PageRow(page, caption) : nullptr;
    }
    // The choice made on the page: the entry of the row's list, or the text typed into it (a number into a
    // spin box).
    static void makeChoice(TDefault_Dlg& page, const Kind& kind)
    {
        if (kind.firstRow)
            choose(list(page, kind.firstRow), QString::fromUtf8(kind.firstChoice));
        TPropEditor* row = choiceRow(page, kind);
        ASSERT_NE(row, nullptr);
        QWidget* control = row->MainControl();
        if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            spin->setFocus();
            spin->selectAll();
            QTest::keyClicks(spin, QString::fromUtf8(kind.choice));
            QTest::keyClick(spin, Qt::Key_Tab);
            ASSERT_EQ(spin->text(), QString::fromUtf8(kind.choice));
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, QString::fromUtf8(kind.choice));
            ASSERT_EQ(edit->text(), QString::fromUtf8(kind.choice));
        } else {
            choose(qobject_cast<QComboBox*>(control), QString::fromUtf8(kind.choice));
        }
    }
    static QString shownChoice(TDefault_Dlg& page, const Kind& kind)
    {
        TPropEditor* row = choiceRow(page, kind);
        if (!row)
            return QStringLiteral("(no row)");
        if (auto* spin = qobject_cast<QSpinBox*>(row->MainControl()))
            return spin->text();
        if (auto* edit = qobject_cast<QLineEdit*>(row->MainControl()))
            return edit->text();
        auto* box = qobject_cast<QComboBox*>(row->MainControl());
        return box ? box->currentText() : QStringLiteral("(neither a list nor a text)");
    }
    // The page of an object that arrived shows the choice; it is left with Escape.
    void expectShown(TBauteil* obj, const Kind& kind, const char* read)
    {
        if (kind.page == Page::Own)
            return;
        QString shown;
        objectPage(
            obj, kind, [&](TDefault_Dlg& page) { shown = shownChoice(page, kind); }, false);
        EXPECT_EQ(shown.toStdString(), kind.choice) << read;
    }
};

// Every kind through every read: the record as written and the page showing the choice.
TEST_F(StoredChoices, EveryReadKeepsTheChoice)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        ASSERT_NO_FATAL_FAILURE(newProject(form->ProjectModified()));
        QAction* category = nullptr;
        int index = 0;
        ASSERT_NO_FATAL_FAILURE(findEntry(kind, category, index));

        // Placed and given its choice.
        TBauteil* written =
            placeEntry(kind, category, index, [&](TDefault_Dlg& page) { makeChoice(page, kind); });
        ASSERT_NE(written, nullptr);
        if (kind.page == Page::Component || kind.page == Page::Element)
            ASSERT_NO_FATAL_FAILURE(objectPage(
                written, kind, [&](TDefault_Dlg& page) { makeChoice(page, kind); }, true));
        if (kind.own)
            ASSERT_NO_FATAL_FAILURE(kind.own(*written));
        const QByteArray record = RecordOf(*written);
        // A library entry is the component alone: its panel element starts as new, so a choice kept in the
        // element goes through the other reads only.
        auto* component = dynamic_cast<TIOBauteil*>(written);
        const bool inElement = component && ElementOf(*component);
        if (kind.storedAsText && !kind.firstRow)
            ASSERT_TRUE(record.contains(kind.choice)) << "the record does not hold the choice";
        // What OK applied is the choice.
        expectShown(written, kind, "chosen");

        // Saved, opened and saved again.
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Wahl.prj")));
        const QByteArray saved = FileBytes(chosenFile);
        ASSERT_NO_FATAL_FAILURE(openFile(QStringLiteral("Wahl.prj")));
        TBauteil* read = FindKind(*form->MainSheet(), kind);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(SavedDifference(RecordOf(*read), record), "the same bytes") << "opened";
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Wieder.prj")));
        EXPECT_EQ(SavedDifference(FileBytes(chosenFile), saved), "the same bytes")
            << "opened and saved again";
        expectShown(read, kind, "opened");

        // Copied, and pasted into a new project without a save.
        SelectOnly(*form->MainSheet(), read);
        key(Qt::Key_C, Qt::ControlModifier);
        ASSERT_NO_FATAL_FAILURE(newProject(form->ProjectModified()));
        key(Qt::Key_V, Qt::ControlModifier);
        dropAt(QPoint(1500, 1500));
        TBauteil* pasted = FindKind(*form->MainSheet(), kind);
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(SavedDifference(RecordOf(*pasted), record), "the same bytes") << "pasted";
        expectShown(pasted, kind, "pasted");

        // The pasted circuit written as the user's library of the kind's category, and with a macro pin
        // exported as a macro.
        category->trigger();
        const QString categoryFile = form->LibraryPanel()->Library().FileName;
        const QByteArray categoryBytes = FileBytes(categoryFile);
        if (!inElement) {
            chosenFile = categoryFile;
            form->Action(QStringLiteral("SaveBibo"))->trigger();
            ASSERT_NE(FileBytes(categoryFile), categoryBytes) << "no library was written";
        }
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTPin", QPoint(600, 600)), nullptr);
        chosenFile = program.dir.filePath(QStringLiteral("Wahl.mak"));
        form->Action(QStringLiteral("MakroSpeichern1"))->trigger();
        ASSERT_TRUE(QFileInfo::exists(chosenFile));

        // The macro imported with Strg+J.
        ASSERT_NO_FATAL_FAILURE(newProject(form->ProjectModified()));
        chosenFile = program.dir.filePath(QStringLiteral("Wahl.mak"));
        key(Qt::Key_J, Qt::ControlModifier);
        dropAt(QPoint(1500, 1500));
        auto* macro = dynamic_cast<TMakro*>(form->MainSheet()->SingleSelected());
        ASSERT_NE(macro, nullptr);
        TBauteil* inner = FindKind(*macro->InnerSheet(), kind);
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(SavedDifference(RecordOf(*inner), record), "the same bytes") << "imported as a macro";
        if (kind.page != Page::Element) {
            form->Action(QStringLiteral("Bearbeiten2"))->trigger(); // "Makro bearbeiten"
            ASSERT_EQ(view().Sheet(), macro->InnerSheet());
            expectShown(inner, kind, "imported as a macro");
        }

        // Placed from the user's library; a device's page, which opens at once, shows the choice and is left
        // with OK.
        if (inElement)
            continue;
        ASSERT_NO_FATAL_FAILURE(newProject(form->ProjectModified()));
        category->trigger();
        ASSERT_EQ(form->LibraryPanel()->Library().Count(), 1) << "the panel does not show the user's library";
        QString shownAtOnce;
        TBauteil* placed =
            placeEntry(kind, category, 0, [&](TDefault_Dlg& page) { shownAtOnce = shownChoice(page, kind); });
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(SavedDifference(RecordOf(*placed), record), "the same bytes") << "placed from the library";
        if (kind.page == Page::Device)
            EXPECT_EQ(shownAtOnce.toStdString(), kind.choice) << "placed from the library";
        else
            expectShown(placed, kind, "placed from the library");
        {
            QFile restore(categoryFile);
            ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
            restore.write(categoryBytes);
        }
    }
}

// The panel's own file names, a picture on the panel, the panel's icon and its help file, stay as the user
// chose them when the files are not there: saved, opened and saved again, the project holds the same bytes.
TEST_F(StoredChoices, PanelFilesKeepTheirNames)
{
    TFrontplatte& panel = *form->Frontplatte();
    auto* logo = dynamic_cast<TLogo*>(panel.RootDesign()->AddElement("TLogo"));
    ASSERT_NE(logo, nullptr);
    logo->FileName = "/mnt/usb/Messung/logo.bmp";
    logo->LoadPicture(false);
    panel.LoadIcon("/mnt/usb/Messung/anlage.ico");
    panel.Options.HelpFile = "/mnt/usb/Messung/hilfe.pdf";

    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Tafel.prj")));
    const QByteArray saved = FileBytes(chosenFile);
    for (const char* name : {"logo.bmp", "anlage.ico", "hilfe.pdf"})
        EXPECT_TRUE(saved.contains(QByteArray("/mnt/usb/Messung/") + name)) << name;
    ASSERT_NO_FATAL_FAILURE(openFile(QStringLiteral("Tafel.prj")));
    EXPECT_EQ(panel.Options.IconFile, "/mnt/usb/Messung/anlage.ico");
    EXPECT_EQ(panel.Options.HelpFile, "/mnt/usb/Messung/hilfe.pdf");
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Wieder.prj")));
    EXPECT_EQ(SavedDifference(FileBytes(chosenFile), saved), "the same bytes") << "opened and saved again";
}

// A parts list an older version saved (Windows-1252, CR LF) opens with its umlauts ("Öffnen" in the parts list
// window, the name typed into the file dialog); "Speichern" writes the same text, which opens again as it was.
TEST_F(StoredChoices, APartsListAnOlderVersionSavedOpensWithItsUmlauts)
{
    const QString older = program.dir.filePath(QStringLiteral("Alt.txt"));
    {
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("St\xFC" "ckliste\r\n\r\n--- Z\xE4hler ---\r\n2x Vorw\xE4rtsz\xE4hler \x80\r\n");
    }
    const QString shown = QStringLiteral("Stückliste\n\n--- Zähler ---\n2x Vorwärtszähler €\n");
    form->Action(QStringLiteral("Stueckliste"))->trigger();
    TSList& parts = form->Tools().PartsListWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts.isVisible(); }, 30000));
    const auto chooseFile = [](const QString& path) {
        AtNextModalDialog([path](QWidget& dialog) {
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr) << "the file dialog shows no name field";
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 30000));
            name->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([name] { return name->hasFocus(); }, 30000));
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(name, path);
            QTest::keyClick(name, Qt::Key_Return);
        });
    };

    chooseFile(older);
    QTest::mouseClick(parts.SB_Load, Qt::LeftButton);
    EXPECT_EQ(parts.Memo->toPlainText().toStdString(), shown.toStdString()) << "opened";

    const QString saved = program.dir.filePath(QStringLiteral("Neu.txt"));
    chooseFile(saved);
    QTest::mouseClick(parts.SB_Save, Qt::LeftButton);
    EXPECT_EQ(FileBytes(saved).toStdString(), shown.toUtf8().toStdString()) << "saved";
    parts.Memo->clear();
    chooseFile(saved);
    QTest::mouseClick(parts.SB_Load, Qt::LeftButton);
    EXPECT_EQ(parts.Memo->toPlainText().toStdString(), shown.toStdString()) << "saved and opened again";
    EXPECT_TRUE(messages.empty());
}

} // namespace
