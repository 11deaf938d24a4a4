#include "components/analog/register_analog.h"

#include "components/analog/analog_arith.h"
#include "components/analog/bt_formula.h"
#include "components/analog/bt_math.h"
#include "core/registry.h"

namespace mx {

void RegisterAnalogComponents()
{
    RegisterClass<TBTFest>();
    RegisterClass<TBTFormel>();
    RegisterClass<TBTAdd>();
    RegisterClass<TBTSub>();
    RegisterClass<TBTMul>();
    RegisterClass<TBTDiv>();
    RegisterClass<TBTMath>();
    RegisterClass<TBTPolynom>();
}

} // namespace mx
