// Reading a size setting from the environment, and the CPUs the process
// may run on.
#include "size_setting.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

#ifdef __linux__
#include <sched.h>
#endif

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

bool may_run_on_several_cpus()
{
#ifdef __linux__
    // Where the set cannot be had (more CPUs than the set holds), there
    // are many.
    static const bool several = [] {
        cpu_set_t cpus;
        return sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) > 1;
    }();
    return several;
#else
    return true;
#endif
}

std::uint64_t thread_from(const char *variable, std::uint64_t otherwise)
{
    return size_setting(variable, may_run_on_several_cpus() ? otherwise : NO_THREAD);
}
