/*
 * Adds the counters, shift registers, registers and latches to the class registry in a single
 * call.
 */
#include "components/counters/register_counters.h"

#include "components/counters/counters.h"
#include "components/counters/registers.h"
#include "components/counters/shift_registers.h"
#include "core/registry.h"

namespace mx {

void RegisterCounterComponents()
{
    // In the order of the start-up list.
    RegisterClass<TBTCNT4>();
    RegisterClass<TBTCNT8>();
    RegisterClass<TBTCNT16>();
    RegisterClass<TBTCNT4D>();
    RegisterClass<TBTCNTL>();
    RegisterClass<TBTCNTL8>();
    RegisterClass<TBTCNTL16>();
    // Follows the binary loadable counters here, although counters.h declares it before them.
    RegisterClass<TBTCNTLD>();
    RegisterClass<TBTSREG>();
    RegisterClass<TBTSREG8>();
    RegisterClass<TBTSREG16>();
    RegisterClass<TBTSREGL>();
    RegisterClass<TBTSREGL8>();
    RegisterClass<TBTSREGL16>();
    RegisterClass<TBTREG2>();
    RegisterClass<TBTREG4>();
    RegisterClass<TBTREG8>();
    RegisterClass<TBTREG16>();
    // The four "_T" classes are the latches; they share their base class with the registers and
    // differ by description.
    RegisterClass<TBTREG2_T>();
    RegisterClass<TBTREG4_T>();
    RegisterClass<TBTREG8_T>();
    RegisterClass<TBTREG16_T>();
}

} // namespace mx
