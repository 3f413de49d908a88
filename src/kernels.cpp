// The table of the pass's kernels: the baseline build, and the choice of
// the build a run takes, made once from the processor's features.
#include "kernels.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "usual_records.h"

// The C library's own record of the processor's features, read at its
// start: asking the processor again (__builtin_cpu_supports) costs a
// small board's run dearly in a virtual machine, where each question
// leaves the guest.
#if __has_include(<sys/platform/x86.h>)
// The header is written for C, whose _Bool is C++'s bool; g++ takes it
// as it is, and clang needs the word.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define ZIRK_LIBC_CPU_FEATURES 1
#else
#define ZIRK_LIBC_CPU_FEATURES 0
#endif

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
#if ZIRK_LIBC_CPU_FEATURES
        kernel_build{&avx2::AVX2_BMI2_KERNELS,
                     CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2)},
#else
        // The table may be filled before main, while static objects are
        // built, and so before the C runtime has asked the processor.
        (__builtin_cpu_init(),
         kernel_build{&avx2::AVX2_BMI2_KERNELS, __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                              __builtin_cpu_supports("bmi2")}),
#endif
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
