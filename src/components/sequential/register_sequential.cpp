/*
 * Makes the sequential component classes known to the registry, with one call for each class; a
 * new class in this group needs its own line here.
 */
#include "components/sequential/register_sequential.h"

#include "components/sequential/clocks.h"
#include "components/sequential/flip_flops.h"
#include "components/sequential/timers.h"
#include "core/registry.h"

namespace mx {

void RegisterSequentialComponents()
{
    // The calls run as written, so moving a line changes the registration order.
    RegisterClass<TBTTaktgeber>();
    RegisterClass<TBTHiTakt>();
    RegisterClass<TBTTaktgeber_ES>();
    RegisterClass<TBTVCO>();
    RegisterClass<TBTMonoFlop>();
    RegisterClass<TBTMonoFlopDyn>();
    RegisterClass<TBTOnOffDelay>();
    RegisterClass<TBTVerzoegerung>();
    RegisterClass<TBTRSFF>();
    RegisterClass<TBTRSFFZ>();
    RegisterClass<TBTRSFFF>();
    RegisterClass<TBTJKFF>();
    RegisterClass<TBTDFFZ>();
    RegisterClass<TBTDFFF>();
    RegisterClass<TBTPowerOnReset>();
}

} // namespace mx
