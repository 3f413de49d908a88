#include "byte_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

TEST(ByteScan, VectorMasksMatchTheBytewiseOnes)
{
    std::mt19937 random(7);
    char bytes[SCAN_WIDTH];
    for (int round = 0; round < 2000; ++round) {
        // Mostly the bytes a placement file holds, now and then any byte.
        for (char &b : bytes) {
            static const char common[] = " *\r\n\t\x1a\x00-0123456789CRU$";
            b = random() % 4 ? common[random() % (sizeof common - 1)] : static_cast<char>(random());
        }
        byte_masks vector = byte_masks_of(bytes), bytewise = byte_masks_bytewise(bytes);
        EXPECT_EQ(vector.stops, bytewise.stops);
        EXPECT_EQ(vector.spaces, bytewise.spaces);
    }
}

TEST(ByteScan, DigitsAreCountedWhateverFollowsThem)
{
    for (std::size_t count = 0; count <= 8; ++count)
        for (int after = 0; after < 256; ++after) {
            std::string text = std::string(count, '7') + static_cast<char>(after) + "9999999";
            std::size_t expected = count == 8 || (after >= '0' && after <= '9') ? 8 : count;
            ASSERT_EQ(leading_digits(load_word(text.data())), expected)
                << count << " digits, then byte " << after;
        }
}

TEST(ByteScan, FirstNonzeroDigit)
{
    for (std::size_t count = 1; count <= 7; ++count)
        for (std::size_t zeros = 0; zeros <= count; ++zeros) {
            std::string text = std::string(zeros, '0') + std::string(count - zeros, '5') + "\xff\xff\xff\xff\xff\xff\xff\xff";
            std::uint64_t in_number = (std::uint64_t{1} << (8 * count)) - 1;
            EXPECT_EQ(first_nonzero_digit(load_word(text.data()), in_number), zeros) << text.substr(0, count);
        }
}

TEST(ByteScan, EightDigitValues)
{
    for (std::uint32_t n = 0; n < 100000000; n += n < 1000 ? 1 : 9973) {
        char expected[9];
        std::snprintf(expected, sizeof expected, "%08u", n);
        char text[8];
        store_word(text, eight_digit_values(n) + '0' * BYTE_ONES);
        ASSERT_EQ(std::string(text, 8), expected);
    }
}

}  // namespace
