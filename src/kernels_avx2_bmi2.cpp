// The kernels built for AVX2 with BMI1 and BMI2: this file alone is built
// with those instruction sets, and the pass calls it only through the
// kernel table, where the processor has them.
#include "kernels.h"
#include "usual_records.h"

namespace {

void classify(const char *p, std::size_t chunks, reader_bitmaps &bitmaps)
{
    classify_chunks(p, chunks, bitmaps);
}

void convert_usual_records(const stretch_view &view, usual_record_run &run, std::size_t run_end, bool bottom)
{
    convert_usual_records_of_side(view, run, run_end, bottom);
}

}  // namespace

extern const pass_kernels AVX2_BMI2_KERNELS = {"avx2-bmi2", classify, convert_usual_records};
