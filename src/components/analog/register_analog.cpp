/*
 * Makes the analog block classes known to the class registry, one template call per class and
 * nothing else. RegisterClass is given just the type, so a class added to this group needs its own
 * line here.
 */
#include "components/analog/register_analog.h"

#include "components/analog/analog_arith.h"
#include "components/analog/bt_formula.h"
#include "components/analog/bt_math.h"
#include "components/analog/correction.h"
#include "components/analog/signal_blocks.h"
#include "core/registry.h"

namespace mx {

void RegisterAnalogComponents()
{
    // TBTValueBlock has no entry in this list: it carries what TBTGain and TBTOffset share, and
    // those two are registered themselves.
    RegisterClass<TBTRangeCheck>();
    RegisterClass<TBTFest>();
    RegisterClass<TBTVerstaerker>();
    RegisterClass<TBTGain>();
    RegisterClass<TBTOffset>();
    RegisterClass<TBTKorrekturtabelle>();
    RegisterClass<TBTTrigger>();
    RegisterClass<TBTRelais>();
    RegisterClass<TBTRelais_2>();
    RegisterClass<TBTSample>();
    RegisterClass<TBTAnalogVgl>();
    RegisterClass<TBTLimiter>();
    RegisterClass<TBTAnalogMux>();
    RegisterClass<TBTAnalogDemux>();
    RegisterClass<TBTFormel>();
    RegisterClass<TBTAdd>();
    RegisterClass<TBTSub>();
    RegisterClass<TBTMul>();
    RegisterClass<TBTDiv>();
    RegisterClass<TBTMath>();
    RegisterClass<TBTPolynom>();
}

} // namespace mx
