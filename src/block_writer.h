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
// script will be large (a stream, or a smaller file): late enough that a
// board on which the thread costs a loaded machine more than it saves
// never starts it (HACKING.md, Performance, has the figures).
inline constexpr std::uint64_t WRITER_THREAD_FROM = 16 << 20;

// The size of a regular placement file from which its script's blocks go
// to the writer thread from the first: the boards on which the thread
// pays on a loaded machine as well as on a quiet one.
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
    // Where the blocks handed over are written: on the converting thread
    // until the script reaches config.threaded_from, then on the writer
    // thread; on the converting thread to the end where no thread could
    // be started, and once the thread has ended.
    enum class writing : unsigned char { here_until_threaded, on_writer_thread, here_only };

    static bool hand_over(void *self, const char *block, std::size_t size);
    // Makes the ring's other buffers and starts the writer thread: writing
    // goes on on_writer_thread, or here_only where the system gives no
    // thread or no memory for it.
    void start_thread();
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
    writing where = writing::here_until_threaded;  // the converting thread's alone
    std::uint64_t written_here = 0;                // bytes written on the converting thread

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
