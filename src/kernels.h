// The pass's kernels, the two loops that take most of its time: the
// classification of a stretch into bitmaps, and the run of usual records.
// Each is built for the target's baseline and, on x86-64, for AVX2 with
// BMI1 and BMI2. Which build a run takes is chosen once, at start, from
// the processor's features; the reader is given the table it is to call.
#pragma once

#include <cstddef>
#include <span>

#include "classify_chunks.h"

struct stretch_view;
struct usual_record_run;

struct pass_kernels {
    const char *name;  // "baseline", "avx2-bmi2"
    void (*classify)(const char *p, std::size_t chunks, reader_bitmaps &bitmaps);
    void (*convert_usual_records)(const stretch_view &view, usual_record_run &run, std::size_t run_end, bool bottom);
};

// A build of the kernels in this program, and whether the processor has
// what it is built for.
struct kernel_build {
    const pass_kernels *kernels;
    bool usable;
};

// Every build, the baseline first.
std::span<const kernel_build> kernel_builds();

// The build the pass takes: the last usable one, unless the environment's
// ZIRK_KERNELS names another usable one.
const pass_kernels &chosen_kernels();
