// Reading a size setting from the environment.
#include "size_setting.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

// Parses the variable's whole text as one decimal number, with otherwise as the answer to every
// failure.
std::uint64_t size_setting(const char *variable, std::uint64_t otherwise)
{
    const char *given = std::getenv(variable);
    if (!given)
        return otherwise;
    const std::string_view text(given);
    std::uint64_t bytes = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    // "64k" stops at the k, short of the text's end, and empty or overflowing text sets failed:
    // each gives otherwise.
    return failed == std::errc() && end == text.data() + text.size() ? bytes : otherwise;
}
