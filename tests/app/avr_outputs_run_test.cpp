// The AVR-NET-IO placed from the library in the editor started in German, its outputs driven by two constants,
// run with F9 and stopped with Esc against a board on 127.0.0.1: the first SETPORT lines of a run carry the
// values of that run (the constants changed on their pages between runs), and a board that was not there in
// the last run gets every output in the next one.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "../net/line_board.h"
#include "app/editor_session.h"
#include "app/sheet_builder.h"
#include "components/analog/analog_arith.h"
#include "io/hardware_component.h"
#include "net/avr_net_io.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

class AvrOutputsInTheEditor : public GermanEditorSession {
protected:
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        makeBoard();
        // The device's page opens as it is dropped: the board's address and port typed in, then OK.
        bool paged = false;
        AtNextModalDialog([&](QWidget&) {
            typeInto("Host [IP]", "127.0.0.1");
            typeInto("Port [TCP]", std::to_string(port).c_str());
            QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
            paged = true;
        });
        hw = placeFromLibrary<TBTHardware>("TNetAVRTCP", QPoint(1400, 600));
        ASSERT_TRUE(paged) << "no page for the new device";
        ASSERT_NE(hw, nullptr);
        auto& avr = dynamic_cast<TNetAVRTCP&>(*hw->Device);
        ASSERT_EQ(avr.Host, "127.0.0.1");
        ASSERT_EQ(avr.TcpPort, port);
        // Outputs 1..4 from one constant, 5..8 from the other.
        SheetBuilder b(*form->MainSheet());
        first = dynamic_cast<TBTFest*>(b.Place("TBTFest", 0, 100));
        second = dynamic_cast<TBTFest*>(b.Place("TBTFest", 0, 1800));
        ASSERT_TRUE(first && second);
        b.Net(first, 0, {{hw, input("DO0")}, {hw, input("DO1")}, {hw, input("DO2")}, {hw, input("DO3")}}, 900);
        b.Net(second, 0, {{hw, input("DO4")}, {hw, input("DO5")}, {hw, input("DO6")}, {hw, input("DO7")}}, 1000);
        first->Value = 5;
        second->Value = 0;
    }
    void TearDown() override
    {
        board.reset();
        GermanEditorSession::TearDown();
    }

    void makeBoard()
    {
        board = std::make_unique<LineBoard>(port);
        port = board->Port();
        board->SetAnswer([](const std::string& line) -> std::string {
            return line.rfind("SETPORT ", 0) == 0 ? "ACK" : "0";
        });
    }
    int input(const char* name) const
    {
        for (int i = 0; i < int(hw->Inputs.size()); ++i)
            if (hw->Inputs[std::size_t(i)]->Name == name)
                return i;
        ADD_FAILURE() << "no input " << name;
        return 0;
    }
    // The SETPORT lines the board received.
    std::vector<std::string> setports() const
    {
        std::vector<std::string> out;
        for (const std::string& l : board->Lines())
            if (l.rfind("SETPORT ", 0) == 0)
                out.push_back(l.substr(8));
        return out;
    }
    // Steps of the run (the run timer as the program fires it) until the board has `count` SETPORT lines.
    bool stepUntilSet(std::size_t count)
    {
        return QTest::qWaitFor(
            [&] {
                program.sim.Fire();
                return setports().size() >= count;
            },
            30000);
    }
    // Types the text into the edit row of the open page.
    void typeInto(const char* caption, const char* text)
    {
        for (TPropEditor* row : propertyDialog.PropScrollbox->Editors())
            if (row->Prop().RowCaption == caption)
                if (auto* edit = qobject_cast<QLineEdit*>(row->MainControl())) {
                    edit->selectAll();
                    QTest::keyClicks(edit, QString::fromLatin1(text));
                    return;
                }
        ADD_FAILURE() << "no edit row " << caption;
    }
    // The constant's page, opened by a double click on it: its value typed in, then OK.
    void typeValue(TBTFest* constant, const char* text)
    {
        bool done = false;
        AtNextModalDialog([&](QWidget&) {
            typeInto("Wert", text);
            QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
            done = true;
        });
        const QPoint body((constant->Body.Left + constant->Body.Right) / 2,
                          (constant->Body.Top + constant->Body.Bottom) / 2);
        click(body);
        QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, dev(body));
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 30000)) << "no page";
    }

    std::uint16_t port = 0;
    std::unique_ptr<LineBoard> board;
    TBTHardware* hw = nullptr;
    TBTFest* first = nullptr;
    TBTFest* second = nullptr;
};

} // namespace

TEST_F(AvrOutputsInTheEditor, TheFirstWritesOfARunCarryItsValuesAndReachABoardThatWasAway)
{
    const std::vector<std::string> firstOn = {"1.1", "2.1", "3.1", "4.1", "5.0", "6.0", "7.0", "8.0"};
    const std::vector<std::string> secondOn = {"1.0", "2.0", "3.0", "4.0", "5.1", "6.1", "7.1", "8.1"};
    run();
    ASSERT_TRUE(stepUntilSet(8));
    EXPECT_EQ(setports(), firstOn);
    stop();

    // The values changed between runs: the next run's first writes carry the new ones, and only them.
    typeValue(first, "0");
    typeValue(second, "5");
    EXPECT_EQ(first->Value, 0);
    EXPECT_EQ(second->Value, 5);
    board->ClearLines();
    run();
    ASSERT_TRUE(stepUntilSet(8));
    EXPECT_EQ(setports(), secondOn);
    stop();

    // A run without the board, then one with it: the outputs held arrive, although none changed.
    board.reset();
    run();
    for (int i = 0; i < 12; ++i) {
        program.sim.Fire();
        QTest::qWait(5);
    }
    stop();
    makeBoard();
    run();
    ASSERT_TRUE(stepUntilSet(8));
    EXPECT_EQ(setports(), secondOn);
    stop();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
