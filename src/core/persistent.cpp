/*
 * Answers class ancestry by following the parent pointers of the static class descriptions, by
 * address rather than name, up to the root's null parent.
 */
#include "core/persistent.h"

namespace mx {

const TClassInfo& TPersistent::StaticClassInfo()
{
    static const TClassInfo info{"TPersistent", nullptr, nullptr};
    return info;
}

bool TClassInfo::InheritsFrom(const TClassInfo& base) const
{
    for (const TClassInfo* c = this; c; c = c->parent)
        if (c == &base)
            return true;
    return false;
}

bool TPersistent::InheritsFrom(const TClassInfo& other) const
{
    return ClassInfo().InheritsFrom(other);
}

} // namespace mx
