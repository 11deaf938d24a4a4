#include "instruments/register_instruments.h"

#include "core/registry.h"
#include "instruments/bt_graf.h"
#include "instruments/yt_recorder.h"

namespace mx {

void RegisterInstrumentClasses()
{
    RegisterClass<TFPGraf>();
    RegisterClass<TBTGraf>();
}

} // namespace mx
