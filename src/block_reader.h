// The placement file read ahead on a thread of its own: for a large
// regular file, a reader thread fills a small fixed ring of blocks in
// order, and the block reader takes each filled block where it stands,
// by pointer, while the thread goes on with the next. The line reader
// sees the same bytes, the same end and the same failed read, with its
// errno, as when it reads the file itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "line_reader.h"
#include "side_thread.h"

// The size of a regular placement file, in bytes, from which it is read
// ahead on a thread of its own; a smaller file, or a stream, is read on
// the converting thread as it is converted. From 1 to 8 MB the thread
// made no difference measured either way; on a file of 220 MB it saves
// the converting thread its reads, 3 to 5 % of a run.
inline constexpr std::uint64_t READER_THREAD_FROM = 8 << 20;

// The read-ahead ring: eight blocks of 64 KiB, as much memory as the
// converting thread's own block of input, which is then left untouched.
// In four blocks of 128 KiB, woken as often, the pass took 1.27 to 1.30
// times as long to /dev/null and 1.14 to 1.21 times replacing a script
// (the 220 MB bench file, medians of 21 alternating runs in two sittings);
// 16 blocks of 32 KiB did no better, and a ring of 256 KiB worse.
inline constexpr std::size_t READER_RING_BLOCKS = 8;
inline constexpr std::size_t READER_BLOCK_SIZE = 64 * 1024;

// READER_THREAD_FROM, or never where the process may run on one CPU only;
// or the size ZIRK_READER_THREAD_FROM gives in bytes (0: every regular
// file; a size no file has: never), for measuring where the thread pays
// and for testing both ways on any input and any machine.
std::uint64_t reader_thread_from();

struct block_reader_config {
    std::size_t ring_blocks = READER_RING_BLOCKS;  // at least 2
    std::size_t block_size = READER_BLOCK_SIZE;    // the most a block of the ring holds
    side_thread_signals signals = {};  // held around the reader thread's start
};

class block_reader {
public:
    // Takes over in's source, which only the reader thread reads from
    // then, and starts the thread. Where the system gives no thread or no
    // memory, in goes on reading its source itself.
    block_reader(line_reader &in, const block_reader_config &config);
    block_reader(const block_reader &) = delete;
    block_reader &operator=(const block_reader &) = delete;
    // Ends the thread and gives in its source and block back; in, whose
    // source has been read further than in has, is read no more then.
    ~block_reader();

private:
    struct free_storage {
        void operator()(char *storage) const { std::free(storage); }
    };

    static long take_block(void *self, char *block, std::size_t size);
    void read_blocks();
    char *ring_block(std::uint64_t number) const;
    // How many ring blocks must be free again to wake the reader thread
    // once it has filled the ring: half of them, so that it reads a few
    // blocks at each waking rather than one.
    std::uint64_t refill_from() const;

    line_reader &in;
    const read_fn read;  // the source the blocks are read from
    void *const source;
    char *const own_block;
    const block_reader_config config;
    std::unique_ptr<char, free_storage> ring;  // ring_blocks blocks, each followed by LINE_READ_AHEAD bytes
    std::uint64_t taken = 0;                   // blocks the line reader has taken, on the converting thread

    // Shared with the reader thread, under lock. Block n of the input is
    // read into ring block n % ring_blocks once the line reader is done
    // with block n - ring_blocks, which was there: the block it reads in
    // is never written. The read that ends the input, or fails, is the
    // last.
    std::mutex lock;
    std::condition_variable block_read, block_free;
    std::unique_ptr<long[]> counts;  // each ring block's count, as read gave it
    std::uint64_t filled = 0;    // blocks read, the one that ended the input among them
    std::uint64_t released = 0;  // blocks the line reader is done with
    bool stopping = false;
    bool reader_waits = false;  // for ring blocks to be free, the ring full
    int error = 0;  // the errno of the read that failed, or 0
    std::thread reader;
};
