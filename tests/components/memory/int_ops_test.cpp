/*
 * Tests the integer components: format conversion, bitwise operations, splitting into bytes and
 * joining them, and setting and checking single bits. Values travel between pins as floating-point
 * numbers, so the tests centre on how these become 32-bit patterns and back. The last test writes
 * components to a buffer and loads them through the registry, which therefore has to be filled
 * first.
 */
#include "components/memory/int_ops.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include "components/memory/register_memory.h"
#include "core/persistent.h"
#include "core/registry.h"
#include "core/stream.h"
#include "support/step_runner.h"

namespace mx {
namespace {

using test::StepRunner;

TEST(IntOps, PatternClampsTakesTwosComplementAndRoundsToEven)
{
    struct Case {
        Extended x;
        std::uint32_t want;
    };
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range runs from -2^31
    // to 2^32 - 1: 1e12 ends at FFFFFFFF and -1e12 at 80000000, the pattern of the lowest signed
    // number.
    const Case cases[] = {{-1, 0xFFFFFFFFu}, {-0.5L, 0},          {2.5L, 2},         {3.5L, 4},
                          {1e12L, 0xFFFFFFFFu}, {-1e12L, 0x80000000u}, {4294967295.0L, 0xFFFFFFFFu},
                          {305419896, 0x12345678u}};
    for (const Case& k : cases)
        EXPECT_EQ(IntPattern(k.x), k.want) << double(k.x);
}

TEST(IntOps, ConverterLimitsAndShiftsBetweenFormats)
{
    struct Case {
        int inBits, inSigned, outBits, outSigned;
        Extended x, want;
    };
    // The input is first limited to its own format, then its bits are read in the output format.
    // Signed 8-bit -200 becomes -128, which reads as 128 unsigned. In a signed 8-bit output, 200
    // still fits eight bits and wraps to 200 - 256 = -56, whereas 1000 does not fit and stops at
    // 127. With equal formats a fraction such as 12.7 passes unrounded.
    const Case cases[] = {
        {16, 0, 16, 0, -3, 0},     {16, 0, 16, 0, 70000, 65535}, {16, 0, 16, 0, 12.7L, 12.7L},
        {8, 1, 8, 0, -1, 255},     {8, 1, 8, 0, -200, 128},      {8, 0, 8, 1, 255, -1},
        {8, 0, 8, 1, 128, -128},   {16, 1, 8, 0, -1, 255},       {16, 0, 8, 1, 200, -56},
        {16, 0, 8, 1, 1000, 127},  {32, 1, 32, 0, -1, 4294967295.0L},
    };
    for (const Case& k : cases) {
        auto c = NewObject<TBTIntConv>();
        c->InputBits = k.inBits;
        c->InputSigned = k.inSigned;
        c->OutputBits = k.outBits;
        c->OutputSigned = k.outSigned;
        StepRunner r(*c);
        r.Set(0, k.x);
        r.Step();
        EXPECT_EQ(r.Out(0), k.want) << TBTIntConv::FormatName(k.inBits, k.inSigned) << " -> "
                                    << TBTIntConv::FormatName(k.outBits, k.outSigned) << " of " << double(k.x);
    }
}

TEST(IntOps, BitwiseOperationsBytesAndBits)
{
    struct OpCase {
        int op;
        Extended a, b, want;
    };
    // Negative operands count as two's complement, so -1 has all 32 bits set and XOR with 1 leaves
    // 4294967294. The last row uses 7, a number outside the named operations, and expects 0.
    const OpCase ops[] = {{TBTIntOp::kNand, 0, 0, 4294967295.0L},
                          {TBTIntOp::kXor, -1, 1, 4294967294.0L},
                          {TBTIntOp::kAnd, 0xF0F0, 0xFF00, 0xF000},
                          {TBTIntOp::kOr, 1, 2, 3},
                          {TBTIntOp::kNor, 0, -1, 0},
                          {7, 5, 5, 0}};
    for (const OpCase& k : ops) {
        auto c = NewObject<TBTIntOp>();
        c->Operation = k.op;
        StepRunner r(*c);
        r.Set(0, k.a);
        r.Set(1, k.b);
        r.Step();
        EXPECT_EQ(r.Out(0), k.want) << "operation " << k.op;
    }

    auto split = NewObject<TBTIntToBytes>();
    EXPECT_EQ(split->Outputs[0]->Name, "B3");
    StepRunner s(*split);
    // 305419896 is 12345678 in hex. The highest byte comes first: 12 hex is 18, then 34, 56 and 78
    // hex give 52, 86 and 120.
    s.Set(0, 305419896);
    s.Step();
    EXPECT_EQ(s.Out(0), 18);
    EXPECT_EQ(s.Out(1), 52);
    EXPECT_EQ(s.Out(2), 86);
    EXPECT_EQ(s.Out(3), 120);
    s.Set(0, -1);
    s.Step();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.Out(i), 255);

    auto join = NewObject<TBTIntFromBytes>();
    EXPECT_EQ(join->Inputs[0]->Name, "B0");
    StepRunner j(*join);
    // 256 has no bits in its low byte, and the result must be 0; the input is not limited to 255.
    j.Set(0, 256);
    j.Step();
    EXPECT_EQ(j.Out(0), 0);
    for (int i = 0; i < 4; ++i)
        j.Set(i, 255);
    j.Step();
    EXPECT_EQ(j.Out(0), 4294967295.0L);
    // The joining part takes the lowest byte on input 0, the reverse of the splitting part's
    // output order.
    j.Set(0, 0x78);
    j.Set(1, 0x56);
    j.Set(2, 0x34);
    j.Set(3, 0x12);
    j.Step();
    EXPECT_EQ(j.Out(0), 305419896);

    auto bit = NewObject<TBTIntBit>();
    bit->BitNumber = 31;
    StepRunner b(*bit);
    b.Step(); // "EN" open reads HIGH
    EXPECT_EQ(b.Out(0), 2147483648.0L);
    b.SetLogic(0, false);
    b.Step();
    EXPECT_EQ(b.Out(0), 0);

    auto check = NewObject<TBTIntCheckBit>();
    check->BitNumber = 31;
    StepRunner k(*check);
    k.Step();
    EXPECT_FALSE(k.OutLogic(0)); // open input reads 0
    // -1 has all bits set, bit 31 included.
    k.Set(0, -1);
    k.Step();
    EXPECT_TRUE(k.OutLogic(0));
    // The reset alone clears the output; no step follows.
    check->ResetRun();
    EXPECT_EQ(k.Out(0), 0);
}

// Saves the component and loads the record into a new object found by its class name. The class
// must be registered beforehand, and the caller owns the result.
std::unique_ptr<TPersistent> RoundTrip(TBauteil& c)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    {
        TWriter w(buf, kFileBufferSize);
        c.SaveToStream(w);
    }
    buf.seek(0);
    std::unique_ptr<TPersistent> o = CreateObjectByName(c.ClassName());
    TReader rd(buf, kFileBufferSize);
    static_cast<TBauteil&>(*o).LoadFromStream(rd, 46);
    return o;
}

TEST(IntOps, RecordsRoundTripAndRefuseDamagedBitNumbers)
{
    RegisterMemoryComponents();
    auto conv = NewObject<TBTIntConv>();
    conv->InputBits = 8;
    conv->OutputSigned = 1;
    auto back = RoundTrip(*conv);
    auto& c2 = static_cast<TBTIntConv&>(*back);
    EXPECT_EQ(c2.InputBits, 8);
    EXPECT_EQ(c2.OutputBits, 16);
    EXPECT_EQ(c2.OutputSigned, 1);

    auto bit = NewObject<TBTIntCheckBit>();
    // Bits run from 0 to 31. Saving accepts 32, so the refusal has to come from loading.
    bit->BitNumber = 32;
    EXPECT_THROW(RoundTrip(*bit), EStreamError);
    bit->BitNumber = 5;
    EXPECT_EQ(static_cast<TBTIntCheckBit&>(*RoundTrip(*bit)).BitNumber, 5);
}

} // namespace
} // namespace mx
