// libFuzzer target: converts any bytes in memory and checks what must hold
// for every script.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "script_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    std::string broken = broken_script_property(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!broken.empty()) {
        std::fprintf(stderr, "broken property: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
