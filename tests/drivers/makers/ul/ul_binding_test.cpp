// The Universal Library binding: the 38 names, the retry while the library is missing, the board list and the
// unload at program end; the driver check of the devices without the library.

#include <gtest/gtest.h>

#include "core/library_unload.h"
#include "drivers/makers/ul/pmd1008.h"
#include "ul_fixture.h"

using namespace mx;
using namespace mx::test;

namespace {

using Binding = ULRun<TPMD1008>;

AnsiString entry(int board)
{
    return ULBoardList().at(std::size_t(board));
}

} // namespace

TEST_F(Binding, BoardListIsPlainWithoutTheLibraryAndKeepsNamesOnceReported)
{
    EXPECT_FALSE(LoadUniversalLibrary());
    ASSERT_EQ(ULBoardList().size(), 100u);
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(entry(n), "Board #" + std::to_string(n));

    // Installed while the program runs: the next call binds it.
    install();
    ASSERT_TRUE(LoadUniversalLibrary());
    EXPECT_EQ(entry(0), "Board #0: \"PMD-1008\"");
    EXPECT_EQ(entry(1), "Board #1");
    EXPECT_EQ(entry(2), "Board #2: \"USB-TEMP\"");
    EXPECT_EQ(ULBoardList().size(), 100u);

    int bound = 0;
    for (int e = 0; e < int(UlEntry::Count); ++e)
        bound += UlHas(UlEntry(e));
    EXPECT_EQ(bound, 37);
    EXPECT_FALSE(UlHas(UlEntry::TInScan));
    // A missing name is never called: the call fails without reaching the library.
    float buffer[4] = {};
    EXPECT_EQ(ul::TInScan(0, 0, 1, 0, buffer, 0), kUlNoEntry);

    // Board 2 removed and board 7 added in the maker's tool: every device constructor refreshes the list,
    // entries are never reset.
    fake.Board(2, nullptr);
    fake.Board(7, "USB-1208LS");
    make();
    EXPECT_EQ(entry(2), "Board #2: \"USB-TEMP\"");
    EXPECT_EQ(entry(7), "Board #7: \"USB-1208LS\"");
}

TEST_F(Binding, UnloadedOnceAtProgramEnd)
{
    install();
    ASSERT_TRUE(LoadUniversalLibrary());
    make();
    auto second = NewObject<TPMD1008>();
    EXPECT_TRUE(UniversalLibraryLoaded());
    UnloadBoundLibraries();
    EXPECT_FALSE(UniversalLibraryLoaded());
    EXPECT_FALSE(UlHas(UlEntry::AIn));
    std::uint16_t raw = 0;
    EXPECT_EQ(ul::AIn(0, 0, 1, &raw), kUlNoEntry);
    UnloadBoundLibraries(); // a second end does nothing
    EXPECT_FALSE(UniversalLibraryLoaded());
    EXPECT_TRUE(fake.Take("cbAIn").empty());
}

TEST_F(Binding, WithoutTheLibraryDialogIsRefusedAndRunStartWarnsOnce)
{
    make();
    EXPECT_TRUE(messages.empty()); // the constructor stays silent
    EXPECT_EQ(configure([](TPropPage&) { ADD_FAILURE() << "no dialog without the library"; }), kPropCancel);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages().back().caption, QStringLiteral("PMD-1008"));
    messages.clear();

    h->Start();
    EXPECT_EQ(messages.messages().size(), 1u);
    h->Step(3);
    h->Stop();
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(fake.Take().empty());

    // Installed while the program runs: the next run start binds it and the box is served.
    install();
    messages.clear();
    h->Start();
    h->Step();
    h->Stop();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(fake.Take("cbAIn").size(), 8u);
}
