#include "components/analog/register_analog.h"

#include "components/analog/bt_formula.h"
#include "core/registry.h"

namespace mx {

void RegisterAnalogComponents()
{
    RegisterClass<TBTFormel>();
}

} // namespace mx
