#include "core/persistent.h"

namespace mx {

const TClassInfo& TPersistent::StaticClassInfo()
{
    static const TClassInfo info{"TPersistent", nullptr, nullptr};
    return info;
}

bool TPersistent::InheritsFrom(const TClassInfo& other) const
{
    for (const TClassInfo* c = &ClassInfo(); c; c = c->parent)
        if (c == &other)
            return true;
    return false;
}

} // namespace mx
