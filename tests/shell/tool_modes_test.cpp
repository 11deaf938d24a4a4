// Tools chosen by the executable's name: the Kelvo12 tools match in exact case, the Dravo18 tool in any case.

#include <gtest/gtest.h>

#include "shell/tool_modes.h"

using namespace mx;

TEST(ToolModes, ExecutableNamesChooseTheirTool)
{
    RegisterToolModes();
    struct Case {
        const char* fileName;
        bool tool;
    };
    const Case cases[] = {
        {"Kelvo12_Config", true},
        {"Kelvo12_Config.exe", true},
        {"Corvel_Kelvo12_Config.exe", true},
        {"kelvo12_config", false},
        {"KELVO12_CONFIG.EXE", false},
        {"DRAVO18_CONFIG_TOOL", true},
        {"DRAVO18_CONFIG_TOOL.EXE", true},
        {"dravo18_config_tool.exe", true},
        {"Dravo18_Config_Tool", true},
        {"DRAVO18_CONFIG_TOOL.bin", false},
        {"marlivox40", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindToolMode(QString::fromLatin1(c.fileName)) != nullptr, c.tool) << c.fileName;
}
