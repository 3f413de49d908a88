// A new file handed to the disk on a thread of its own while it is
// written, so that the calls that start its write-back are not made by
// the thread that writes the script, where they would hold up the
// conversion. The same thread first drops a large previous file's cached
// pages, where there is one, so that the close after the rename has none
// to free. The thread is started only where its size setting asks for it
// (HACKING.md, Performance, has what it saved and where it did not).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// Writing back to the disk is started every WRITEBACK_STEP bytes of a new
// file, and what was started more than WRITEBACK_LAG bytes before is
// waited for: the disk writes while the conversion goes on, and the final
// sync finds little left.
inline constexpr std::uint64_t WRITEBACK_STEP = 1 << 20, WRITEBACK_LAG = 8 << 20;

// What of a new file has been handed to the disk, and what of it is known
// to be there.
class writeback_progress {
public:
    // Whether a write-back is due now that written bytes are written.
    bool due(std::uint64_t written) const { return written - started >= WRITEBACK_STEP; }
    // How much of the file has been handed to the disk.
    std::uint64_t handed() const { return started; }
    // Starts the write-back of fd up to written, and waits for what was
    // started more than WRITEBACK_LAG before that. Returns 0 or errno.
    int hand_over(int fd, std::uint64_t written);

private:
    std::uint64_t started = 0, waited = 0;
};

class writeback_thread {
public:
    // Starts the thread for new_file, a descriptor that stays open until
    // finish() returns, to go on from so_far. It first drops the cached
    // pages of the file previous_file names, where it names one. running()
    // is false where no thread was to be had.
    writeback_thread(int new_file, const writeback_progress &so_far, std::string previous_file);
    writeback_thread(const writeback_thread &) = delete;
    writeback_thread &operator=(const writeback_thread &) = delete;
    ~writeback_thread();

    bool running() const { return thread.joinable(); }
    // Tells the thread that written bytes of the file are written, whose
    // write-back it starts. Returns 0, or the errno of a write-back that
    // failed before, after which the thread starts none.
    int tell_written(std::uint64_t written);
    // Ends the thread, once it has dropped the previous file's pages; what
    // was written since its last write-back is left to the final sync.
    // Returns 0 or the errno of a write-back that failed.
    int finish();

private:
    void hand_over_while_written();
    // Under the lock: whether WRITEBACK_STEP more was written than was handed over.
    bool more_to_hand_over() const { return written - handed >= WRITEBACK_STEP; }

    const int fd;
    const std::string previous;
    writeback_progress progress;  // the thread's own once it runs
    std::mutex lock;
    std::condition_variable woken;
    // Under the lock: what the file has, as told, and what of it was handed
    // to the disk; whether the thread waits to be told more or to end; the
    // first write-back error.
    std::uint64_t written, handed;
    bool waits = false, ending = false;
    int error = 0;
    std::thread thread;
};
