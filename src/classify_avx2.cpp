// The reader's classification of a stretch, built for AVX2: this file alone
// is built with -mavx2, and the reader calls it only where the processor
// has AVX2.
#include "line_reader.h"

void classify_chunks_avx2(const char *p, std::size_t count, stretch_bitmaps<STRETCH_CHUNKS + 1> &bitmaps)
{
    classify_chunks(p, count, bitmaps);
}
