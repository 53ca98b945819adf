// Steps of the registration table that exist to be tested.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvik {

// True while key names an entry of the registration table.
bool RegistrationLive(std::uintptr_t key);
// The number of entries in the registration table.
std::size_t RegistrationCount();

}  // namespace morvik
