// Counts edited by hand in a saved project, opened with Strg+L in the program as it starts in German over the
// project the user has open: a gate with 17 inputs (gates take 2 to 16) and a panel window state 3 (0 normal,
// 1 minimised, 2 maximised) are refused with "Ungültiger Eigenschaftswert", naming the object and the field
// with its value; the file on disk stays as it was and the open project stays open. A gate with 16 inputs and
// its wire on the 16th opens as stored and is saved as the same bytes. A settings file ("*.EST") with window
// state 3 is refused alike.

#include <QBuffer>
#include <QFile>

#include "app/serial_lines.h"
#include "app/sheet_builder.h"
#include "core/stream.h"
#include "platform/ini_file.h"

using namespace mx;
using namespace mx::test;

namespace {

// The record of an AND gate as the component block lays it out: class name, Tag, X, Y, the input and output
// counts, Mirrored, one inversion flag per input and per output, the run-time flag and the label; then the
// sheet's flag for a panel element (none).
QByteArray GateRecord(int x, int y, int inputs)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        w.WriteString("TBTAnd");
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(x));
        w.WriteInteger(std::int32_t(y));
        w.WriteInteger(std::int32_t(inputs));
        w.WriteInteger(std::int32_t(1));
        w.WriteBoolean(false);
        for (int i = 0; i < inputs + 1; ++i)
            w.WriteBoolean(false);
        w.WriteBoolean(false);
        w.WriteString("AND");
        w.WriteBoolean(false);
    }
    return buf.data();
}

class StoredCounts : public SerialLines {
protected:
    // The project the user has open: an OR gate, saved as "Offen.prj".
    void openTheUsersProject()
    {
        ASSERT_NE(addToSheet("TBTOr", QPoint(600, 600)), nullptr);
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Offen.prj")));
        open = chosenFile;
        openBytes = FileBytes(open);
    }
    // `file` opened with Strg+L is refused with a box naming every part; the file and the open project stay.
    void expectRefused(const QString& file, const std::vector<std::string>& parts)
    {
        const QString path = program.dir.filePath(file);
        const QByteArray before = FileBytes(path);
        const int objects = form->MainSheet()->ObjectCount(); // the gate and its pin stubs
        messages.clear();
        chosenFile = path;
        key(Qt::Key_L, Qt::ControlModifier);
        const QString told = messages.lastText();
        EXPECT_TRUE(told.contains(QStringLiteral("Ungültiger Eigenschaftswert"))) << told.toStdString();
        for (const std::string& part : parts)
            EXPECT_TRUE(told.contains(QString::fromStdString(part)))
                << "the box \"" << told.toStdString() << "\" does not name " << part;
        EXPECT_EQ(SavedDifference(FileBytes(path), before), "the same bytes") << "the refused file";
        EXPECT_EQ(form->Project().FileName(), open) << "the open project was replaced";
        ASSERT_EQ(form->MainSheet()->ObjectCount(), objects);
        EXPECT_EQ(form->MainSheet()->Object(0)->ClassName(), std::string("TBTOr"));
        EXPECT_FALSE(form->ProjectModified());
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Offen.prj")));
        EXPECT_EQ(SavedDifference(FileBytes(open), openBytes), "the same bytes") << "the open project";
        messages.clear(); // what comes later is told anew
    }
    // `file` opened with Strg+L over a new project and saved again under its name: the same bytes as `stored`.
    void expectReopenedAsStored(const QString& file, const QByteArray& stored, int gateInputs)
    {
        ASSERT_NO_FATAL_FAILURE(newProject(false));
        ASSERT_NO_FATAL_FAILURE(openFile(file));
        auto* gate = dynamic_cast<TIOBauteil*>(form->MainSheet()->Object(0));
        ASSERT_NE(gate, nullptr);
        EXPECT_EQ(gate->InputCount, gateInputs);
        ASSERT_NO_FATAL_FAILURE(saveAs(file));
        EXPECT_EQ(SavedDifference(FileBytes(chosenFile), stored), "the same bytes") << file.toStdString();
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QString open;
    QByteArray openBytes;
};

} // namespace

TEST_F(StoredCounts, AGateWithSeventeenInputsIsRefusedNamingTheCount)
{
    // A saved AND gate of two inputs whose record is edited to 17 inputs, and to 16.
    ASSERT_NE(addToSheet("TBTAnd", QPoint(1200, 1200)), nullptr);
    TIOBauteil* gate = dynamic_cast<TIOBauteil*>(form->MainSheet()->Object(0));
    ASSERT_NE(gate, nullptr);
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Gatter.prj")));
    QByteArray saved = FileBytes(chosenFile);
    const QByteArray two = GateRecord(gate->X, gate->Y, 2);
    ASSERT_EQ(saved.count(two), 1) << "the gate's record is not in the file as laid out";
    QByteArray seventeen = saved, sixteen = saved;
    seventeen.replace(two, GateRecord(gate->X, gate->Y, 17));
    sixteen.replace(two, GateRecord(gate->X, gate->Y, 16));
    write(program.dir.filePath(QStringLiteral("Gatter17.prj")), seventeen);
    write(program.dir.filePath(QStringLiteral("Gatter16.prj")), sixteen);

    ASSERT_NO_FATAL_FAILURE(newProject(false));
    ASSERT_NO_FATAL_FAILURE(openTheUsersProject());
    ASSERT_NO_FATAL_FAILURE(expectRefused(QStringLiteral("Gatter17.prj"), {"AND1", "Eingänge = 17"}));

    // 16 inputs are the most the gate's page offers: opened with all of them and a wire on the last.
    ASSERT_NO_FATAL_FAILURE(expectReopenedAsStored(QStringLiteral("Gatter16.prj"), sixteen, 16));
    auto* read = dynamic_cast<TIOBauteil*>(form->MainSheet()->Object(0));
    // A switch wired to the 16th input.
    TPlatine& sheet = *form->MainSheet();
    SheetBuilder b(sheet);
    TIOBauteil* source = b.Place("TBTSchalter", 300, 600);
    ASSERT_NE(source, nullptr);
    sheet.OnObjectLoaded(source, kCurrentFileVersion); // its element, as a project brings it
    const QPoint from = source->Outputs[0]->Position, to = read->Inputs[15]->Position;
    const int middle = (from.x() + to.x()) / 2;
    b.Route(source, 0, {QPoint(middle, from.y()), QPoint(middle, to.y())}, read, 15);
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Verdrahtet.prj")));
    ASSERT_NO_FATAL_FAILURE(expectReopenedAsStored(QStringLiteral("Verdrahtet.prj"), FileBytes(chosenFile), 16));
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

TEST_F(StoredCounts, APanelWindowStateBeyondMaximisedIsRefused)
{
    // The window block ends with the window state (an Integer, 0 for a normal window) and the full-screen
    // flag (a Boolean, off).
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Fenster.prj")));
    const std::string title = form->Frontplatte()->Title;
    QByteArray bytes = FileBytes(chosenFile);
    const QByteArray normal = QByteArray::fromHex("020008");
    ASSERT_TRUE(bytes.endsWith(normal)) << bytes.right(8).toHex().toStdString();
    bytes.chop(normal.size());
    write(program.dir.filePath(QStringLiteral("Fenster3.prj")), bytes + QByteArray::fromHex("020308"));

    ASSERT_NO_FATAL_FAILURE(newProject(false));
    ASSERT_NO_FATAL_FAILURE(openTheUsersProject());
    ASSERT_NO_FATAL_FAILURE(expectRefused(QStringLiteral("Fenster3.prj"), {title, "Window state = 3"}));

    // The same state in a settings file loaded on the panel.
    const QString settings = program.dir.filePath(QStringLiteral("Fenster.EST"));
    {
        IniFile est(settings);
        est.WriteString("Marlivox", "Project", "OFFEN");
        est.WriteInteger("Marlivox", "Window state", 3);
        est.UpdateFile();
    }
    const QByteArray estBytes = FileBytes(settings);
    messages.clear();
    EXPECT_FALSE(form->Frontplatte()->LoadSettingsFile(settings));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("Window state = 3"))) << messages.lastText().toStdString();
    EXPECT_EQ(FileBytes(settings), estBytes);
}
