#pragma once
// Stand-alone tools chosen by the executable's name: started under a tool's name, the program shows that
// tool's dialog as its main window instead of the editor or a compiled program. Each tool family adds its
// names with one call in RegisterToolModes.

#include <functional>

#include <QString>

namespace mx {

// Runs the tool (the application exists) and answers the program's exit code.
using ToolMain = std::function<int()>;

// `name` is the tool's executable name without ".exe"; it matches with or without ".exe", in exact case unless
// `anyCase` (some tools compare the upper-cased file name).
void RegisterToolMode(const QString& name, ToolMain run, bool anyCase = false);
// The tool for an executable's file name (without folder), or nullptr.
const ToolMain* FindToolMode(const QString& fileName);
// The program's tools.
void RegisterToolModes();

} // namespace mx
