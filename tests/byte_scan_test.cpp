// The chunk primitives against their byte-by-byte forms, every build of
// the stretch classification, and the word arithmetic on digits.
#include "byte_scan.h"
#include "kernels.h"
#include "line_reader.h"
#include "memory_pass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Mostly the bytes a placement file holds, now and then any byte.
std::string random_bytes(std::mt19937 &random, std::size_t count)
{
    // The zero byte in the middle is one of the choices; the terminating one is left out below by
    // the - 1.
    static const char common[] = " *\r\n\t\x1a\x00-0123456789/:CRU$";
    std::string bytes(count, '\0');
    // Three draws in four pick from the common bytes, the fourth takes any value at all. The
    // generator is passed in with a fixed seed, so a failing round comes up again on the next run.
    for (char &b : bytes)
        b = random() % 4 ? common[random() % (sizeof common - 1)] : static_cast<char>(random());
    return bytes;
}

TEST(ByteScan, VectorBitmapsMatchTheBytewiseOnes)
{
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        const std::string bytes = random_bytes(random, CHUNK_BYTES);
        const chunk_bytes chunk = load_chunk(bytes.data());
        // 0x00 and 0xff are the two ends of the byte range.
        static const unsigned char values[] = {0x00, ' ', '*', '\n', 0xff};
        for (unsigned char value : values)
            ASSERT_EQ(bitmap(bytes_equal(chunk, value)), bytes_equal_bytewise(bytes.data(), value)) << int(value);
        // The range from 0x80 on holds the bytes that are negative where char is signed, so a
        // signed comparison would show here. The range from 'a' to 'a' checks that both ends are
        // included.
        for (auto [low, high] : {std::pair<unsigned char, unsigned char>{0x00, 0x1f}, {'0', '9'}, {0x80, 0xff},
                                 {'a', 'a'}})
            ASSERT_EQ(bitmap(bytes_in_range(chunk, low, high)), bytes_in_range_bytewise(bytes.data(), low, high))
                << int(low) << " to " << int(high);
    }
}

class KernelBuild : public ::testing::TestWithParam<kernel_build> {};

TEST_P(KernelBuild, ClassifiesAStretchAsByteByByte)
{
    // A build the processor cannot run is skipped before its kernels are called, since an unknown
    // instruction would end the whole test program.
    if (!GetParam().usable)
        GTEST_SKIP() << "the processor lacks what the " << GetParam().kernels->name << " kernels are built for";
    std::mt19937 random(11);
    // One chunk more than STRETCH_CHUNKS, matching the loop's <= and the count given to classify.
    const std::string bytes = random_bytes(random, (STRETCH_CHUNKS + 1) * CHUNK_BYTES);
    reader_bitmaps expected;
    for (std::size_t i = 0; i <= STRETCH_CHUNKS; ++i) {
        const char *chunk = bytes.data() + i * CHUNK_BYTES;
        // Control bytes, bytes from 0x80 on (which may show as a space or
        // as nothing) and stars.
        store_word(expected.stops + 8 * i, bytes_in_range_bytewise(chunk, 0x00, 0x1f) |
                                               bytes_in_range_bytewise(chunk, 0x80, 0xff) |
                                               bytes_equal_bytewise(chunk, '*'));
        store_word(expected.spaces + 8 * i, bytes_equal_bytewise(chunk, ' '));
        store_word(expected.digits + 8 * i, bytes_in_range_bytewise(chunk, '0', '9'));
    }
    reader_bitmaps got;
    GetParam().kernels->classify(bytes.data(), STRETCH_CHUNKS + 1, got);
    // Compares the whole struct at once, so one wrong bit in the stops, spaces or digits fails the
    // build.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteScan, KernelBuild, ::testing::ValuesIn(kernel_builds()),
                         [](const auto &row) { return kernel_name(row.param); });

// The last usable build in the list counts as the best, so this holds the list to an order from
// the baseline upwards.
TEST(ByteScan, TheChosenKernelsAreTheBestTheProcessorHas)
{
    const kernel_build *best = nullptr;
    for (const kernel_build &build : kernel_builds())
        if (build.usable)
            best = &build;
    ASSERT_NE(best, nullptr);
    EXPECT_STREQ(kernel_builds().front().kernels->name, "baseline");
    // Checked only now, so that the list itself is tested even when the environment picks the
    // kernels.
    if (std::getenv("ZIRK_KERNELS"))
        GTEST_SKIP() << "ZIRK_KERNELS chooses the kernels";
    EXPECT_EQ(&chosen_kernels(), best->kernels);
}

TEST(ByteScan, BitsLoadFromAnyBit)
{
    char bitmap[24];
    store_word(bitmap, 0x8000000000000001u);
    store_word(bitmap + 8, 0x00000000000000f0u);
    // A load from bit 68 covers bits up to 131, which lie in this third word.
    store_word(bitmap + 16, 0);
    EXPECT_EQ(load_bits(bitmap, 0), 0x8000000000000001u);
    // Bit 63 of the first word becomes bit 0, and 0xf0 from the second word moves up by one to
    // 0x1e0, together 0x1e1.
    EXPECT_EQ(load_bits(bitmap, 63) & 0x1ffffffffffffffu, 0x1e1u);
    // Bit 68 is bit 4 of the second word, so 0xf0 comes out as 0x0f.
    EXPECT_EQ(load_bits(bitmap, 68) & 0xffu, 0x0fu);
}

TEST(ByteScan, DigitsAreCountedWhateverFollowsThem)
{
    for (std::size_t count = 0; count <= 8; ++count)
        for (int after = 0; after < 256; ++after) {
            // The nines after the varied byte would be counted too if the count failed to stop
            // there. They also fill the text to at least the eight bytes a word load reads.
            std::string text = std::string(count, '7') + static_cast<char>(after) + "9999999";
            // Three sevens and an 'x' give 3, but three sevens and a '4' run on into the nines and
            // give 8, the most a word holds.
            std::size_t expected = count == 8 || (after >= '0' && after <= '9') ? 8 : count;
            ASSERT_EQ(leading_digits(load_word(text.data())), expected)
                << count << " digits, then byte " << after;
        }
}

TEST(ByteScan, FirstNonzeroDigit)
{
    // Stops at 7 because the mask below shifts by 8 * count, and a shift by 64 is undefined.
    for (std::size_t count = 1; count <= 7; ++count)
        for (std::size_t zeros = 0; zeros <= count; ++zeros) {
            // The 0xff bytes after the number are nonzero but no part of it, and the mask has to
            // keep them out. For "005" the answer is 2; for "000" it is 3, the length of the
            // number.
            std::string text = std::string(zeros, '0') + std::string(count - zeros, '5') + "\xff\xff\xff\xff\xff\xff\xff\xff";
            std::uint64_t in_number = (std::uint64_t{1} << (8 * count)) - 1;
            EXPECT_EQ(first_nonzero_digit(load_word(text.data()), in_number), zeros) << text.substr(0, count);
        }
}

TEST(ByteScan, EightDigitValues)
{
    // Every value below 1000 is tried, then steps of 9973 reach the eight-digit numbers without a
    // hundred million rounds.
    for (std::uint32_t n = 0; n < 100000000; n += n < 1000 ? 1 : 9973) {
        char expected[9];
        std::snprintf(expected, sizeof expected, "%08u", n);
        char text[8];
        // Each byte holds one digit's value, the leading digit first in memory, and adding '0' to
        // every byte makes it text: 42 becomes "00000042".
        store_word(text, eight_digit_values(n) + '0' * BYTE_ONES);
        // The text has no terminator, so its length is given.
        ASSERT_EQ(std::string(text, 8), expected);
    }
}

}  // namespace
