#pragma once
// Stand-alone tools that live in the program's executable: started under a tool's name, the program shows
// that tool's window as its main window instead of the editor or a compiled program. One table line per tool.

#include <memory>

#include <QString>

class QWidget;

namespace mx {

struct ToolProgram {
    const char* name; // upper case, without ".EXE"
    std::unique_ptr<QWidget> (*make)();
};

// The tool whose name the executable's file name is (any case, ".exe" optional); nullptr for none.
const ToolProgram* FindToolProgram(const QString& executableFileName);

// Runs the tool as the program: its window is the main window, and the program ends when it closes.
int RunToolProgram(const ToolProgram& tool);

} // namespace mx
