#pragma once

namespace mx {

// Registers the transfer elements, controllers, non-linear elements, converters, generators and measuring
// components, in start-up order.
void RegisterControlComponents();

} // namespace mx
