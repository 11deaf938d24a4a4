#include "shell/tool_modes.h"

#include <map>

#include "shell/kelvo12_dlg.h"

namespace mx {

namespace {

std::map<QString, ToolMain>& tools()
{
    static std::map<QString, ToolMain> table;
    return table;
}

} // namespace

void RegisterToolMode(const QString& name, ToolMain run)
{
    tools()[name] = std::move(run);
}

const ToolMain* FindToolMode(const QString& fileName)
{
    QString name = fileName;
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    const auto it = tools().find(name);
    return it == tools().end() ? nullptr : &it->second;
}

void RegisterToolModes()
{
    RegisterKelvo12Tools();
}

} // namespace mx
