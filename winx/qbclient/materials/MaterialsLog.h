#pragma once
// The address of a material library object as its log lines show it.

#include <cstdint>

namespace materials {

inline unsigned AddressForLog(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

}  // namespace materials
