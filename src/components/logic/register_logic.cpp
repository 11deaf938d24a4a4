/*
 * Enters the logic component classes into the class registry, one call for each class. There is no
 * state and no condition here: a new class needs its header included above and its own call in the
 * list below.
 */
#include "components/logic/register_logic.h"

#include "components/logic/bt_arith.h"
#include "components/logic/bt_decoders.h"
#include "components/logic/bt_gates.h"
#include "components/logic/bt_jump.h"
#include "components/logic/bt_mux.h"
#include "components/logic/bt_supply.h"
#include "core/registry.h"

namespace mx {

void RegisterLogicComponents()
{
    // In the order of the program's start-up list.
    RegisterClass<TBTInverter>();
    RegisterClass<TBTAnd>();
    RegisterClass<TBTOr>();
    RegisterClass<TBTNand>();
    RegisterClass<TBTNor>();
    RegisterClass<TBTExor>();
    RegisterClass<TBTMasse>();
    RegisterClass<TBTVcc>();
    RegisterClass<TBTStop>();
    RegisterClass<TBTTestpunkt>();
    RegisterClass<TBTJump>();
    RegisterClass<TBTJumpTarget>();
    // Each width is a class of its own, so one call does not cover the other sizes; the same holds
    // for the demultiplexers, adders and comparators.
    RegisterClass<TBTMUX2>();
    RegisterClass<TBTMUX4>();
    RegisterClass<TBTMUX8>();
    RegisterClass<TBTMUX16>();
    RegisterClass<TBTDMUX2>();
    RegisterClass<TBTDMUX4>();
    RegisterClass<TBTDMUX8>();
    RegisterClass<TBTDMUX16>();
    RegisterClass<TBTBCDDekoder>();
    RegisterClass<TBTSeg7Decoder>();
    RegisterClass<TBTBustreiber>();
    RegisterClass<TBTAdressdekoder>();
    RegisterClass<TBTADD2>();
    RegisterClass<TBTADD4>();
    RegisterClass<TBTADD8>();
    RegisterClass<TBTVGL4>();
    RegisterClass<TBTVGL8>();
}

} // namespace mx
