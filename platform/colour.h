// Colours as the control table and the handlers give them.
#pragma once

#include <cstdint>

namespace platform {

// 0x00BBGGRR; values with the top bit set name a system colour.
using Colour = std::uint32_t;

}  // namespace platform
