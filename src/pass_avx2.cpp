// The pass's hot parts built for AVX2 with BMI1 and BMI2: the reader's
// classification of a stretch and the run of usual records. This file
// alone is built with those instruction sets, and the pass calls into it
// only where the processor has them.
#include "usual_records.h"

void classify_chunks_avx2(const char *p, std::size_t count, reader_bitmaps &bitmaps)
{
    classify_chunks(p, count, bitmaps);
}

void convert_usual_run_avx2(const stretch_view &view, usual_run &run, std::size_t run_end, bool bottom)
{
    convert_usual_run(view, run, run_end, bottom);
}
