#include "net/register_net.h"

#include "core/registry.h"
#include "net/raw_tcp_device.h"
#include "net/tcp_device.h"

namespace mx {

void RegisterNetClasses()
{
    RegisterClass<TTCP>();
    RegisterClass<TPureTCP>();
}

} // namespace mx
