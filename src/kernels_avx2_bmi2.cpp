// The kernels built for AVX2 with BMI1 and BMI2: this file alone is built
// with those instruction sets, and the pass calls it only through the
// kernel table, where the processor has them.
#include "kernels.h"
#include "usual_records.h"

extern const pass_kernels AVX2_BMI2_KERNELS = {"avx2-bmi2", classify_chunks<reader_bitmaps::CHUNKS>,
                                               convert_usual_records_of_side};
