/*
 * Keeps a table of executable names and the functions they start. RegisterToolModes must fill it
 * before FindToolMode can answer; the pointer found leads into the table, so a later registration
 * can invalidate it.
 */
#include "shell/tool_modes.h"

#include <vector>

#include "shell/dravo18_config_dlg.h"
#include "shell/kelvo12_dlg.h"

namespace mx {

namespace {

struct Tool {
    QString name;
    ToolMain run;
    bool anyCase;
};

std::vector<Tool>& tools()
{
    static std::vector<Tool> table;
    return table;
}

} // namespace

void RegisterToolMode(const QString& name, ToolMain run, bool anyCase)
{
    // Names are compared in exact case here, and a repeated name replaces its entry instead of
    // adding a second.
    for (Tool& tool : tools())
        if (tool.name == name) {
            tool.run = std::move(run);
            tool.anyCase = anyCase;
            return;
        }
    tools().push_back({name, std::move(run), anyCase});
}

const ToolMain* FindToolMode(const QString& fileName)
{
    for (const Tool& tool : tools()) {
        const Qt::CaseSensitivity cs = tool.anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (fileName.compare(tool.name, cs) == 0 || fileName.compare(tool.name + QLatin1String(".exe"), cs) == 0)
            return &tool.run;
    }
    return nullptr;
}

void RegisterToolModes()
{
    RegisterKelvo12Tools();
    RegisterDravo18Tools();
}

} // namespace mx
