// The reader thread and its ring: blocks read in order, taken in order, a
// ring block read into again only once the line reader has moved on from
// it, and the read that ends the input or fails ending the reading.
#include "block_reader.h"

#include <cerrno>
#include <new>

#include "size_setting.h"

std::uint64_t reader_thread_from()
{
    return thread_from("ZIRK_READER_THREAD_FROM", READER_THREAD_FROM);
}

block_reader::block_reader(line_reader &in_, const block_reader_config &config_)
    : in(in_), read(in_.read), source(in_.source), own_block(in_.block), config(config_)
{
    // Zero-filled, as the line reader's storage is.
    ring.reset(static_cast<char *>(std::calloc(config.ring_blocks, config.block_size + LINE_READ_AHEAD)));
    counts.reset(new (std::nothrow) long[config.ring_blocks]);
    if (!ring || !counts)
        return;
    reader = start_side_thread(config.signals, [this] { read_blocks(); });
    // Where no thread was to be had, the line reader reads its source itself.
    if (reader.joinable()) {
        in.read = take_block;
        in.source = this;
    }
}

block_reader::~block_reader()
{
    if (!reader.joinable())
        return;
    {
        std::lock_guard guard(lock);
        stopping = true;
    }
    block_free.notify_one();
    reader.join();
    in.read = read;
    in.source = source;
    in.block = own_block;
}

std::uint64_t block_reader::refill_from() const
{
    return config.ring_blocks / 2;
}

char *block_reader::ring_block(std::uint64_t number) const
{
    return ring.get() + static_cast<std::size_t>(number % config.ring_blocks) * (config.block_size + LINE_READ_AHEAD);
}

// The line reader's read: it is done with the block it read in, and goes
// on in the next one read, or gets the end of the input or the failure,
// as often as it asks.
long block_reader::take_block(void *self, char *, std::size_t)
{
    block_reader &ahead = *static_cast<block_reader *>(self);
    std::unique_lock guard(ahead.lock);
    ahead.released = ahead.taken;
    if (ahead.reader_waits && ahead.released + ahead.config.ring_blocks - ahead.filled >= ahead.refill_from()) {
        ahead.reader_waits = false;
        wake_outside_lock(guard, ahead.block_free);
    }
    ahead.block_read.wait(guard, [&] { return ahead.taken < ahead.filled; });
    const long got = ahead.counts[ahead.taken % ahead.config.ring_blocks];
    if (got <= 0) {
        errno = ahead.error;
        return got;
    }
    ahead.in.block = ahead.ring_block(ahead.taken);
    ++ahead.taken;
    return got;
}

void block_reader::read_blocks()
{
    std::unique_lock guard(lock);
    for (std::uint64_t number = 0;; ++number) {
        while (number == released + config.ring_blocks && !stopping) {
            reader_waits = true;
            block_free.wait(guard);
        }
        reader_waits = false;
        if (stopping)
            return;
        guard.unlock();
        long got;
        do
            got = read(source, ring_block(number), config.block_size);
        while (got < 0 && errno == EINTR);
        const int failed = got < 0 ? errno : 0;
        guard.lock();
        counts[number % config.ring_blocks] = got;
        error = failed;
        filled = number + 1;
        wake_outside_lock(guard, block_read);
        if (got <= 0)
            return;
    }
}
