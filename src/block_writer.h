// The script's blocks written on a thread of their own: once a script has
// grown past a size, each finished block goes through a small fixed ring
// of buffers to a writer thread, which hands it to the sink (and so to the
// disk) while the conversion goes on in the next buffer. Below that size
// every block is written where it is finished, as without the ring, so a
// small board starts no thread and takes no more memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "script_writer.h"
#include "side_thread.h"

// The size of script, in bytes, past which a program's blocks go to the
// writer thread, where the placement file's size does not say that its
// script will be large (a stream, or a smaller file): started at a few
// MiB, the thread made runs on boards of 10 to 35 MB slower on a loaded
// machine (HACKING.md, Performance).
inline constexpr std::uint64_t WRITER_THREAD_FROM = 16 << 20;

// The size of a regular placement file from which its script's blocks go
// to the writer thread from the first: from there on the thread saved
// time on a loaded machine as well as on a quiet one, and on a 10 MB
// board it did not.
inline constexpr std::uint64_t WRITER_THREAD_FROM_THE_START_FOR = 32 << 20;

// How many blocks the ring holds, the script writer's own among them: the
// one being filled, one being written, and two waiting.
inline constexpr std::size_t WRITER_RING_BLOCKS = 4;

// The size of the blocks the program writes its script in.
inline constexpr std::size_t SCRIPT_BLOCK_SIZE = 128 * 1024;

// Where the script's blocks start to go to the writer thread, for a
// placement file of input_size bytes (0 for a stream): at
// WRITER_THREAD_FROM, or from the first block where the file has
// WRITER_THREAD_FROM_THE_START_FOR bytes or more; never where the process
// may run on one CPU only; or at the size ZIRK_WRITER_THREAD_FROM gives in
// bytes (0: from the first block; a size no script reaches: never), for
// measuring where the thread pays and for testing both ways on any input
// and any machine.
std::uint64_t writer_thread_from(std::uint64_t input_size);

struct block_writer_config {
    std::size_t ring_blocks = WRITER_RING_BLOCKS;  // at least 2
    std::uint64_t threaded_from = WRITER_THREAD_FROM;
    side_thread_signals signals = {};  // held around the writer thread's start
};

class block_writer {
public:
    // Takes over out's sink: the blocks out hands over go to the sink it
    // had, in order and whole. The other buffers of the ring are made when
    // the thread starts; where the system gives no thread or no memory,
    // every block is written on the converting thread.
    block_writer(script_writer &out, const block_writer_config &config);
    block_writer(const block_writer &) = delete;
    block_writer &operator=(const block_writer &) = delete;
    // Waits for the blocks handed over and ends the thread, and gives out
    // its sink and block back.
    ~block_writer();

    // Hands over what out has gathered, waits until every block is written
    // and ends the thread. Returns false, with out.write_error set to the
    // errno of the first write that failed, when any did; no block after
    // that one was written.
    bool finish();

private:
    static bool hand_over(void *self, const char *block, std::size_t size);
    bool start_thread();
    void write_blocks();
    void end_thread();
    char *ring_block(std::uint64_t number) const;
    // How many blocks must wait to be written to wake the writer thread
    // once it has written all it had: half the ring.
    std::uint64_t wake_writer_from() const;

    script_writer &out;
    const write_fn write;  // the sink the blocks go to
    void *const sink;
    char *const own_block;
    const block_writer_config config;
    std::uint64_t written_here = 0;  // bytes written on the converting thread
    bool stay_here = false;          // no thread could be started

    // The ring's buffers but out's own, made when the thread starts.
    std::unique_ptr<char[]> other_blocks;
    std::unique_ptr<std::size_t[]> sizes;  // each ring buffer's bytes, while handed over

    // Shared with the writer thread, under lock. Block n of the ring is
    // in buffer n % ring_blocks; the converting thread fills block handed,
    // and waits only while the block before in that buffer is not yet
    // written: when the ring is full.
    std::mutex lock;
    std::condition_variable block_handed, block_written;
    std::uint64_t handed = 0, written = 0;
    bool finishing = false;
    bool writer_waits = false;  // for a block to be handed, or for the end
    int error = 0;  // the errno of the write that failed, or 0
    std::thread writer;
};
