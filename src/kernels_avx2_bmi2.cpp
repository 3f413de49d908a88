// The kernels built for AVX2 with BMI1 and BMI2: this file alone is built
// with those instruction sets, and the pass calls it only through the
// kernel table, where the processor has them. Everything it defines is in
// namespace avx2 (byte_scan.h), the table too: a test fails on any other
// name it exports.
#include "kernels.h"
#include "usual_records.h"

inline namespace avx2 {

extern const pass_kernels AVX2_BMI2_KERNELS = {"avx2-bmi2", classify_chunks<reader_bitmaps::CHUNKS>,
                                               convert_usual_records_of_side};

}  // inline namespace avx2
