// The writer thread and its ring: blocks handed over in order, written in
// order, a buffer taken again only once its block is written, and the
// first failed write ending the writing.
#include "block_writer.h"

#include <cerrno>
#include <new>

#include "size_setting.h"

std::uint64_t block_writer::wake_writer_from() const
{
    return config.ring_blocks / 2;
}

std::uint64_t writer_thread_from(std::uint64_t input_size)
{
    return thread_from("ZIRK_WRITER_THREAD_FROM", input_size >= WRITER_THREAD_FROM_THE_START_FOR ? 0 : WRITER_THREAD_FROM);
}

block_writer::block_writer(script_writer &out_, const block_writer_config &config_)
    : out(out_), write(out_.write), sink(out_.sink), own_block(out_.block), config(config_)
{
    out.write = hand_over;
    out.sink = this;
}

block_writer::~block_writer()
{
    end_thread();
}

char *block_writer::ring_block(std::uint64_t number) const
{
    const std::size_t place = static_cast<std::size_t>(number % config.ring_blocks);
    return place == 0 ? own_block : other_blocks.get() + (place - 1) * out.block_size;
}

void block_writer::start_thread()
{
    other_blocks.reset(new (std::nothrow) char[(config.ring_blocks - 1) * out.block_size]);
    sizes.reset(new (std::nothrow) std::size_t[config.ring_blocks]);
    if (other_blocks && sizes)
        writer = start_side_thread(config.signals, [this] { write_blocks(); });
    if (writer.joinable()) {
        where = writing::on_writer_thread;
        return;
    }
    // Where no thread was to be had, the blocks are written here.
    other_blocks.reset();
    sizes.reset();
    where = writing::here_only;
}

bool block_writer::hand_over(void *self, const char *block, std::size_t size)
{
    block_writer &ring = *static_cast<block_writer *>(self);
    if (ring.where == writing::here_until_threaded && ring.written_here >= ring.config.threaded_from)
        ring.start_thread();
    if (ring.where != writing::on_writer_thread) {
        ring.written_here += size;
        return ring.write(ring.sink, block, size);
    }
    // block is the ring's buffer of block handed.
    std::unique_lock guard(ring.lock);
    if (ring.error == 0) {
        ring.sizes[ring.handed % ring.config.ring_blocks] = size;
        ++ring.handed;
        // A writer that waits is woken only once half the ring waits for
        // it, so that it writes a few blocks at each waking rather than one.
        if (ring.writer_waits && ring.handed - ring.written >= ring.wake_writer_from()) {
            ring.writer_waits = false;
            wake_outside_lock(guard, ring.block_handed);
        }
        ring.block_written.wait(
            guard, [&] { return ring.handed - ring.written < ring.config.ring_blocks || ring.error != 0; });
    }
    // After a failure the writer touches no buffer.
    ring.out.block = ring.ring_block(ring.handed);
    errno = ring.error;
    return ring.error == 0;
}

void block_writer::write_blocks()
{
    std::unique_lock guard(lock);
    for (;;) {
        while (written == handed && !finishing) {
            writer_waits = true;
            block_handed.wait(guard);
        }
        writer_waits = false;
        if (written == handed)
            return;
        const char *block = ring_block(written);
        const std::size_t size = sizes[written % config.ring_blocks];
        guard.unlock();
        errno = 0;
        const bool done = write(sink, block, size);
        const int failed = done ? 0 : errno != 0 ? errno : EIO;
        guard.lock();
        if (!done) {
            error = failed;
            block_written.notify_one();
            return;
        }
        ++written;
        wake_outside_lock(guard, block_written);
    }
}

void block_writer::end_thread()
{
    if (where == writing::on_writer_thread) {
        {
            std::lock_guard guard(lock);
            finishing = true;
        }
        block_handed.notify_one();
        writer.join();
    }
    where = writing::here_only;
    out.write = write;
    out.sink = sink;
    out.block = own_block;
}

bool block_writer::finish()
{
    flush_script(out);
    end_thread();
    if (error != 0 && out.write_error == 0)
        out.write_error = error;
    return out.write_error == 0;
}
