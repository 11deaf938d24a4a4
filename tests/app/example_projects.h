#pragma once
// The shipped example projects and the code that writes each of them in German, English and French. The
// source tree keeps the German ones in "examples/", the English ones in "examples/Examples/" and the French
// ones in "examples/Exemples/"; the build copies them beside the program.

#include <QString>

#include <string>
#include <vector>

#include "app/analog_project.h"
#include "app/controller_project.h"
#include "app/counter_project.h"
#include "app/demo_project.h"
#include "app/flipflops_project.h"
#include "app/gates_project.h"
#include "core/translation.h"
#include "support/test_paths.h"

namespace mx::test {

struct ExampleProject {
    const char* file;
    void (*write)(const QString& path, int language);
    std::vector<ExpectedLink> (*build)(TPlatine& sheet, int language);
};

inline const ExampleProject kExampleProjects[] = {
    {"Analog.prj", WriteAnalogProject, BuildAnalogCircuit},
    {"Controller.prj", WriteControllerProject, BuildControllerCircuit},
    {"Counter.prj", WriteCounterProject, BuildCounterCircuit},
    {"Demo.prj", WriteDemoProject, BuildDemoCircuit},
    {"FlipFlops.prj", WriteFlipFlopsProject, BuildFlipFlopsCircuit},
    {"Gates.prj", WriteGatesProject, BuildGatesCircuit},
};

inline const int kExampleLanguages[] = {kGerman, kEnglish, kFrench};

inline const char* LanguageName(int language)
{
    return language == kEnglish ? "English" : language == kFrench ? "French" : "German";
}

// The shipped example `file` of the language in the source tree.
inline QString ShippedExample(const char* file, int language)
{
    const std::string folder = language == kEnglish  ? "examples/Examples/"
                               : language == kFrench ? "examples/Exemples/"
                                                     : "examples/";
    return QString::fromUtf8(SourcePath((folder + file).c_str()));
}

} // namespace mx::test
