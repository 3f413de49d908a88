// The command script's output side: script lines gathered in a block and
// handed to the sink a whole block at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Writes all size bytes. Returns false, with errno set, when it cannot.
using write_fn = bool (*)(void *sink, const char *buf, std::size_t size);

struct script_writer {
    write_fn write;
    void *sink;
    char *block;  // storage for one block of output, block_size bytes
    std::size_t block_size;  // at least RECORD_LINE_MAX

    std::size_t used = 0;
    int write_error = 0;  // errno of the first write that failed, or 0
};

// Appends text, which holds whole script lines with their line ends.
void put_text(script_writer &out, std::string_view text);

// Appends a record line. Each coordinate is given as its sign and its
// magnitude, so that negative zero and 2147483648 keep their own texts.
void put_record(script_writer &out, bool x_negative, std::uint32_t x_magnitude,
                bool y_negative, std::uint32_t y_magnitude);

// Hands what is gathered to the sink. Returns false once any write failed.
bool flush_script(script_writer &out);
