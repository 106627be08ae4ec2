// Fixed-width integer names used throughout the library format and the engine.
#pragma once

#include <cstdint>

using s16 = std::int16_t;
using u16 = std::uint16_t;
using s32 = std::int32_t;
