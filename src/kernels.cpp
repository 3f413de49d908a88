// The table of the pass's kernels: the baseline build, and the choice of
// the build a run takes, made once from the processor's features.
#include "kernels.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "usual_records.h"

// Set where the build has kernels_avx2_bmi2.cpp.
#ifndef ZIRK_AVX2_BMI2_KERNELS
#define ZIRK_AVX2_BMI2_KERNELS 0
#endif
#if ZIRK_AVX2_BMI2_KERNELS
namespace avx2 {
extern const pass_kernels AVX2_BMI2_KERNELS;
}
#endif

namespace {

constexpr pass_kernels BASELINE_KERNELS = {"baseline", classify_chunks<reader_bitmaps::CHUNKS>,
                                           convert_usual_records_of_side};

struct kernel_table {
    std::array<kernel_build, 1 + ZIRK_AVX2_BMI2_KERNELS> builds;
    const pass_kernels *chosen;
};

kernel_table fill_kernel_table()
{
    kernel_table table = {{{
        {&BASELINE_KERNELS, true},
#if ZIRK_AVX2_BMI2_KERNELS
        // The table may be filled before main, while static objects are
        // built, and so before the C runtime has asked the processor.
        (__builtin_cpu_init(),
         kernel_build{&avx2::AVX2_BMI2_KERNELS, __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                              __builtin_cpu_supports("bmi2")}),
#endif
    }}, &BASELINE_KERNELS};
    for (const kernel_build &build : table.builds)
        if (build.usable)
            table.chosen = build.kernels;
    if (const char *wanted = std::getenv("ZIRK_KERNELS"))
        for (const kernel_build &build : table.builds)
            if (build.usable && std::string_view(wanted) == build.kernels->name)
                table.chosen = build.kernels;
    return table;
}

const kernel_table &kernels()
{
    static const kernel_table table = fill_kernel_table();
    return table;
}

}  // namespace

std::span<const kernel_build> kernel_builds()
{
    return kernels().builds;
}

const pass_kernels &chosen_kernels()
{
    return *kernels().chosen;
}
