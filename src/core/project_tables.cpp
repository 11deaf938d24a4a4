/*
 * Holds the named keepers and runs a scope over them: the constructor sets each table aside, and
 * the first of Keep, Join or the destructor settles them all. Later calls change no table, so the
 * destructor restores only a scope still unsettled.
 */
#include "core/project_tables.h"

#include <utility>

namespace mx {

namespace {

std::vector<std::pair<std::string, std::function<std::unique_ptr<TableAside>()>>>& Keepers()
{
    // A function-local static exists from its first use, so keepers may be installed even during
    // static initialization.
    static std::vector<std::pair<std::string, std::function<std::unique_ptr<TableAside>()>>> keepers;
    return keepers;
}

bool g_preview = false;

} // namespace

void InstallProjectTable(const std::string& name, std::function<std::unique_ptr<TableAside>()> setAside)
{
    for (auto& keeper : Keepers())
        if (keeper.first == name) {
            keeper.second = std::move(setAside);
            return;
        }
    Keepers().emplace_back(name, std::move(setAside));
}

ProjectTablesAside::ProjectTablesAside(Reading reading) : m_previous(g_preview)
{
    for (const auto& keeper : Keepers())
        if (keeper.second)
            m_aside.push_back(keeper.second());
    // A Project scope leaves the flag alone, so one nested in a preview still counts as a preview.
    if (reading == Reading::Preview)
        g_preview = true;
}

ProjectTablesAside::~ProjectTablesAside()
{
    g_preview = m_previous;
    finish(&TableAside::Restore);
}

void ProjectTablesAside::Keep()
{
    finish(&TableAside::Keep);
}

void ProjectTablesAside::Join()
{
    finish(&TableAside::Join);
}

void ProjectTablesAside::finish(void (TableAside::*how)())
{
    if (m_done)
        return;
    m_done = true;
    // The last table set aside comes back first.
    for (auto it = m_aside.rbegin(); it != m_aside.rend(); ++it)
        ((**it).*how)();
}

bool ReadingPreview()
{
    return g_preview;
}

} // namespace mx
