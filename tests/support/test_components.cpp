/*
 * Keeps the counter's run state in an ini file and registers the test classes with the program's
 * class registry.
 */
#include "support/test_components.h"

#include "core/registry.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx::test {

MX_CLASS_IMPL(TestComponent)
MX_CLASS_IMPL(TestSource)
MX_CLASS_IMPL(TestProbe)
MX_CLASS_IMPL(TestCounter)
MX_CLASS_IMPL(TestHardware)

void TestCounter::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    // The section joins sheet path and designator with a dot, so counters on different sheets stay
    // apart; LoadState must build the same name.
    file.WriteInteger(AnsiToQ(sheetPath + "." + Designator()), QStringLiteral("Z"), count);
}

void TestCounter::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    // Without a stored entry the present count stays.
    count = file.ReadInteger(AnsiToQ(sheetPath + "." + Designator()), QStringLiteral("Z"), count);
}

void RegisterTestComponents()
{
    RegisterClass<TestComponent>();
    RegisterClass<TestSource>();
    RegisterClass<TestProbe>();
    RegisterClass<TestCounter>();
    RegisterClass<TestHardware>();
}

} // namespace mx::test
