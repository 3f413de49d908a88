// A size given in the environment, in bytes, for the settings that say
// from where a thread of zirk's pays: read the same way for each.
#pragma once

#include <cstdint>

// The size the variable gives as decimal digits, or otherwise when it is
// unset or holds anything else.
std::uint64_t size_setting(const char *variable, std::uint64_t otherwise);
