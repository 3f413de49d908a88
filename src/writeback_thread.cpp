// The new file's write-back, started as the file grows: on its own
// thread, or where no thread is to be had by the thread that writes.
#include "writeback_thread.h"

#include "platform.h"
#include "side_thread.h"

#include <utility>

int writeback_progress::hand_over(int fd, std::uint64_t written)
{
    // The range begins where the last one ended, so no bytes are started twice. On an error
    // neither mark moves past what succeeded.
    if (int error = start_writeback(fd, started, written - started))
        return error;
    started = written;
    // With 10 MiB started and nothing waited for yet, the first 2 MiB are waited for and the last
    // 8 are left in progress.
    if (started - waited > WRITEBACK_LAG) {
        const std::uint64_t until = started - WRITEBACK_LAG;
        if (int error = wait_writeback(fd, waited, until - waited))
            return error;
        waited = until;
    }
    return 0;
}

writeback_thread::writeback_thread(int new_file, const writeback_progress &so_far, std::string previous_file)
    : fd(new_file), previous(std::move(previous_file)), progress(so_far), written(so_far.handed()),
      handed(so_far.handed())
{
    thread = start_side_thread(SIDE_THREAD_SIGNALS, [this] { hand_over_while_written(); });
}

writeback_thread::~writeback_thread()
{
    finish();
}

void writeback_thread::hand_over_while_written()
{
    if (!previous.empty())
        drop_cached_pages(previous);
    std::unique_lock guard(lock);
    for (;;) {
        waits = true;
        woken.wait(guard, [this] { return ending || more_to_hand_over(); });
        waits = false;
        // The end goes before a write-back that is due, so finish() does not wait for another one.
        if (ending)
            return;
        // Marked as handed over before the lock is released, so that tell_written measures only
        // what came after.
        const std::uint64_t until = handed = written;
        // The disk calls run without the lock, or tell_written would block the writing thread on
        // them.
        guard.unlock();
        const int failed = progress.hand_over(fd, until);
        guard.lock();
        if (failed != 0) {
            error = failed;
            return;
        }
    }
}

int writeback_thread::tell_written(std::uint64_t size)
{
    std::unique_lock guard(lock);
    written = size;
    // A busy thread needs no wake-up: it checks the condition again under the lock before it
    // sleeps.
    if (waits && more_to_hand_over())
        wake_outside_lock(guard, woken);
    return error;
}

int writeback_thread::finish()
{
    // A second call, such as the destructor's after finish(), finds nothing to join. After the
    // join the error can be read without the lock.
    if (thread.joinable()) {
        {
            const std::lock_guard guard(lock);
            ending = true;
        }
        woken.notify_one();
        thread.join();
    }
    return error;
}
