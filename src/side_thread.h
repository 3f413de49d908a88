// Starting one of the program's side threads (the writer thread, the
// write-back thread): with the signals the program hands it held around
// its start, so that the thread runs with them held, and none at all
// where the system gives no thread or no memory for one, when the program
// does without that thread's work or does it itself; and waking one that
// waits.
#pragma once

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

// Called around a side thread's start, which then runs with what they
// hold: the program's signals but the crash signals, so that a signal
// sent to the run is taken on the converting thread and a crash on the
// side thread where it happens. Either may be null.
struct side_thread_signals {
    void (*hold)() = nullptr;
    void (*release)() = nullptr;
};

// The thread running body, started with signals held; one not joinable
// where no thread was to be had. Either way the signals are released.
template <typename Body>
std::thread start_side_thread(const side_thread_signals &signals, Body &&body)
{
    std::thread thread;
    if (signals.hold)
        signals.hold();
    try {
        thread = std::thread(std::forward<Body>(body));
    } catch (const std::system_error &) {
        // No thread to be had: left empty.
    } catch (const std::bad_alloc &) {
        // No memory for the thread's own state, which it allocates before
        // it starts: left empty too, as an optional thread must not end a
        // run that can go on without it.
    }
    if (signals.release)
        signals.release();
    return thread;
}

// Wakes a thread that waits on woken, with the lock guard holds let go of
// meanwhile, so that the thread woken does not wake only to wait for it.
inline void wake_outside_lock(std::unique_lock<std::mutex> &guard, std::condition_variable &woken)
{
    guard.unlock();
    woken.notify_one();
    guard.lock();
}
