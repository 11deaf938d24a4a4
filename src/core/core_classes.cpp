/*
 * Hands seven core object types, base classes included, to the class registry in one call, one
 * RegisterClass instantiation per type.
 */
#include "core/core_classes.h"

#include "core/macro.h"
#include "core/registry.h"
#include "core/segment.h"
#include "core/text_label.h"

namespace mx {

void RegisterCoreClasses()
{
    RegisterClass<TBauteil>();
    RegisterClass<TIOBauteil>();
    RegisterClass<TSegment>();
    RegisterClass<TGrundBT>();
    RegisterClass<TMakro>();
    RegisterClass<TBTPin>();
    RegisterClass<TText>();
}

} // namespace mx
