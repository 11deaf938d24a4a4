#pragma once
// Serial devices as the user meets them in the editor: library entries placed with their pages, the line
// rows of a page chosen with the keys, save and open through the file dialog, and the line a run opens a
// pty's port with.

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include "app/editor_session.h"
#include "app/library_walk.h"
#include "core/run_state.h"
#include "io/hardware_component.h"
#include "io/serial/serial_interface.h"
#include "io/serial/serial_test_support.h"
#include "platform/serial_termios.h"
#include "platform/text.h"

namespace mx::test {

// A line as the page shows it: the texts of the rows "Baud", "Data", "Parity" and "Stop".
struct LineTexts {
    QString baud, data, parity, stop;
    bool operator==(const LineTexts&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const LineTexts& l)
{
    return os << l.baud.toStdString() << " " << l.data.toStdString() << " " << l.parity.toStdString() << " "
              << l.stop.toStdString();
}

// The line settings of a placed serial device's port object (baud, parity, data bits, stop bits as indexes).
inline std::vector<int> LineOf(TBauteil& placed)
{
    auto* hw = dynamic_cast<TBTHardware*>(&placed);
    auto* device = hw ? dynamic_cast<TSerialInterface*>(hw->Device.get()) : nullptr;
    if (!device)
        return {};
    const auto port = device->SharedComPort();
    return {int(port->BaudRate()), int(port->Parity()), int(port->Databits()), int(port->Stopbits())};
}

// A library entry whose device is on a COM port.
struct SerialEntry {
    QAction* category;
    int index;
    std::string className;
    std::string what;
};

class SerialLines : public GermanEditorSession {
protected:
    SerialLines()
    {
        program.options.fileDialog = [this](const FileDialogRequest&) { return chosenFile; };
    }
    void beforeStart() override
    {
        // The module search of the Corvel pages asks where nobody answers.
        IniFile corvel(program.dir.filePath("Settings/Corvel.ini"));
        corvel.WriteString("Discovery", "Broadcast", "127.0.44.255");
        corvel.UpdateFile();
        InstallDrivers(program.dir.path());
    }

    // Every serial device kind of the library, once, in the order of the library menu.
    std::vector<SerialEntry> serialEntries()
    {
        std::vector<SerialEntry> entries;
        std::set<std::string> seen;
        for (QAction* category : LibraryCategoryItems(*form)) {
            category->trigger();
            const TLibrary& library = form->LibraryPanel()->Library();
            for (int i = 0; i < library.Count(); ++i) {
                auto* hw = dynamic_cast<TBTHardware*>(library.Entry(i));
                if (!hw || !dynamic_cast<TSerialInterface*>(hw->Device.get()))
                    continue;
                const std::string name = hw->Device->ClassName();
                if (seen.insert(name).second)
                    entries.push_back({category, i, name,
                                       category->text().toStdString() + " / " +
                                           AnsiToQ(DisplayNameOneLine(library.Entry(i))).toStdString() +
                                           " (" + name + ")"});
            }
        }
        return entries;
    }

    // Runs `open`, which shows the property page: `inPage` works in it, then OK is clicked or Escape pressed.
    // Whether the page came.
    static bool onPage(const std::function<void()>& open, const std::function<void(TDefault_Dlg&)>& inPage,
                       bool ok)
    {
        bool came = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* page = dynamic_cast<TDefault_Dlg*>(QApplication::activeModalWidget());
            if (!page || !page->isVisible())
                return;
            poll.stop();
            came = true;
            if (inPage)
                inPage(*page);
            if (ok)
                QTest::mouseClick(page->OKBtn, Qt::LeftButton);
            else
                QTest::keyClick(page, Qt::Key_Escape);
            if (page->isVisible()) {
                ADD_FAILURE() << (ok ? "OK" : "Escape") << " left the page open";
                page->reject();
            }
        });
        poll.start(5);
        open();
        poll.stop();
        return came;
    }

    // The entry pressed in the library panel and dropped on the sheet; its page gets `inPage`, then OK or
    // Escape. The placed object.
    TBauteil* place(const SerialEntry& entry, const std::function<void(TDefault_Dlg&)>& inPage, bool ok)
    {
        entry.category->trigger();
        TBauteil* placed = nullptr;
        EXPECT_TRUE(onPage([&] { placed = PlaceLibraryEntry(*form, entry.index); }, inPage, ok))
            << entry.what << ": no page";
        EXPECT_NE(placed, nullptr) << entry.what << " was not placed";
        return placed;
    }

    // The placed object's page opened with "Eigenschaften".
    void openPage(TBauteil* obj, const std::function<void(TDefault_Dlg&)>& inPage, bool ok)
    {
        SelectOnly(*form->MainSheet(), obj);
        EXPECT_TRUE(onPage([this] { form->Action(QStringLiteral("Eigenschaften"))->trigger(); }, inPage, ok));
    }

    static QComboBox* list(TDefault_Dlg& page, const char* caption)
    {
        for (TPropEditor* editor : page.PropScrollbox->Editors())
            if (editor->Prop().RowCaption == caption)
                return qobject_cast<QComboBox*>(editor->MainControl());
        return nullptr;
    }
    // The line the page shows; nullopt when it offers none.
    static std::optional<LineTexts> shownLine(TDefault_Dlg& page)
    {
        QComboBox* baud = list(page, "Baud");
        if (!baud)
            return std::nullopt;
        const auto text = [&](const char* caption) {
            QComboBox* box = list(page, caption);
            return box ? box->currentText() : QStringLiteral("(no row %1)").arg(QLatin1String(caption));
        };
        return LineTexts{baud->currentText(), text("Data"), text("Parity"), text("Stop")};
    }
    // The entry of the list chosen with the keys: Home, then Down until it shows.
    static void choose(QComboBox* box, const QString& text)
    {
        ASSERT_NE(box, nullptr) << text.toStdString();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < box->count() && box->currentText() != text; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentText(), text);
    }
    static void chooseLine(TDefault_Dlg& page, const LineTexts& line)
    {
        choose(list(page, "Baud"), line.baud);
        choose(list(page, "Data"), line.data);
        choose(list(page, "Parity"), line.parity);
        choose(list(page, "Stop"), line.stop);
    }

    void saveAs(const QString& file)
    {
        chosenFile = program.dir.filePath(file);
        QFile::remove(chosenFile);
        form->Action(QStringLiteral("Speichernals1"))->trigger(); // Datei → Speichern unter
        ASSERT_TRUE(QFileInfo::exists(chosenFile)) << file.toStdString();
    }
    void openFile(const QString& file)
    {
        chosenFile = program.dir.filePath(file);
        key(Qt::Key_L, Qt::ControlModifier);
        ASSERT_EQ(form->Project().FileName(), chosenFile);
    }
    // Datei → Neu; a changed project's question answered "Nein", a saved project's asked for nothing.
    void newProject(bool changed)
    {
        const std::size_t told = messages.messages().size();
        if (changed)
            messages.answer(IDNO);
        key(Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(messages.messages().size(), told + (changed ? 1 : 0));
        ASSERT_EQ(form->MainSheet()->ObjectCount(), 0);
    }
    const SerialEntry& entryOf(const std::vector<SerialEntry>& entries, const std::string& className)
    {
        for (const SerialEntry& e : entries)
            if (e.className == className)
                return e;
        ADD_FAILURE() << className << " is not in the library";
        return entries.front();
    }
    // The devices placed from the library and given their lines on the page, kept on the sheet.
    void configure(const std::vector<SerialEntry>& entries,
                   const std::vector<std::pair<std::string, LineTexts>>& lines)
    {
        for (const auto& [className, line] : lines)
            place(
                entryOf(entries, className),
                [&](TDefault_Dlg& page) {
                    choose(list(page, "COM"), QStringLiteral("Kein"));
                    chooseLine(page, line);
                },
                true);
    }

    // The line the pty's port has while a run started with F9 is on (the run stopped with Esc afterwards).
    serial_sys::LineConfig lineOfARun(const Pty& pty, const std::string& what)
    {
        serial_sys::LineConfig line;
        line.baud = 0;
        key(Qt::Key_F9);
        EXPECT_TRUE(RunActive()) << what;
        EXPECT_EQ(serial_sys::ReadLine(pty.master(), line), 0) << what;
        stopRun(what);
        return line;
    }
    // Esc, and the run's steps until it has stopped.
    void stopRun(const std::string& what)
    {
        key(Qt::Key_Escape);
        for (int i = 0; i < 2000 && RunActive(); ++i) {
            program.sim.Fire();
            QApplication::processEvents();
        }
        EXPECT_FALSE(RunActive()) << what;
    }
    // The object deleted with the Entf key.
    void deleteWithKey(TBauteil* obj)
    {
        SelectOnly(*form->MainSheet(), obj);
        key(Qt::Key_Delete);
        const auto& objects = form->MainSheet()->Objects();
        EXPECT_TRUE(std::none_of(objects.begin(), objects.end(), [obj](const auto& o) { return o.get() == obj; }))
            << "Entf left the object";
    }

    // The serial devices on the main sheet, in the sheet's order.
    std::vector<TBauteil*> SerialDevices() const
    {
        std::vector<TBauteil*> devices;
        for (const auto& obj : form->MainSheet()->Objects())
            if (!LineOf(*obj).empty())
                devices.push_back(obj.get());
        return devices;
    }

    QString chosenFile;
};

} // namespace mx::test
