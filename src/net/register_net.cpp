/*
 * Hands three device classes to the registry, one template call each; new ones are added here.
 */
#include "net/register_net.h"

#include "core/registry.h"
#include "net/avr_net_io.h"
#include "net/raw_tcp_device.h"
#include "net/tcp_device.h"

namespace mx {

void RegisterNetClasses()
{
    RegisterClass<TTCP>();
    RegisterClass<TPureTCP>();
    RegisterClass<TNetAVRTCP>();
}

} // namespace mx
