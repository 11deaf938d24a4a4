/*
 * Enters the control component classes in the registry, one RegisterClass call per class, which is
 * why it includes the headers of all the families.
 */
#include "components/control/register_control.h"

#include "components/control/controllers.h"
#include "components/control/converters.h"
#include "components/control/generators.h"
#include "components/control/measure.h"
#include "components/control/nonlinear.h"
#include "components/control/transfer.h"
#include "core/registry.h"

namespace mx {

// The sequence does not follow the headers: TBTMittelwert comes fifth and TBTFreqCount last,
// though both are declared in measure.h. Keep the order when adding a class.
void RegisterControlComponents()
{
    RegisterClass<TBTPulse>();
    RegisterClass<TBTADC>();
    RegisterClass<TBTDAC>();
    RegisterClass<TBTRandom>();
    RegisterClass<TBTMittelwert>();
    RegisterClass<TBTFktGenerator>();
    RegisterClass<TBTRampenGenerator>();
    RegisterClass<TBTIntegrierer>();
    RegisterClass<TBTDifferenzierer>();
    RegisterClass<TBTPT1>();
    RegisterClass<TBTPT2>();
    RegisterClass<TBTDT1>();
    RegisterClass<TBT_P_Regler>();
    RegisterClass<TBT_PI_Regler>();
    RegisterClass<TBT_PID_Regler>();
    RegisterClass<TBT_PD_Regler>();
    RegisterClass<TBT_2_Punkt_Regler>();
    RegisterClass<TBT_Spiel>();
    RegisterClass<TBT_Totzone>();
    RegisterClass<TBT_Inkretment>();
    RegisterClass<TBT_AnalogDelay>();
    RegisterClass<TBTFreqCount>();
}

} // namespace mx
