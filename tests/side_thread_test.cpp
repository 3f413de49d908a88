// Starting a side thread: the signals held around the start and released
// after it, and a thread that cannot be had, for want of memory as much as
// of a thread, told as none rather than ending the run.

#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "side_thread.h"

namespace {

int holds = 0, releases = 0;

void count_hold()
{
    ++holds;
}

void count_release()
{
    ++releases;
}

const side_thread_signals counted = {.hold = count_hold, .release = count_release};

// A body that cannot be moved into the thread's own state, as the state
// cannot be made when memory is short: the thread's start throws there.
struct body_without_room {
    body_without_room() = default;
    body_without_room(body_without_room &&) { throw std::bad_alloc(); }
    void operator()() const {}
};

TEST(SideThread, RunsTheBodyWithTheSignalsHeldAroundItsStart)
{
    holds = releases = 0;
    std::atomic<bool> ran{false};
    std::thread thread = start_side_thread(counted, [&] { ran = true; });
    ASSERT_TRUE(thread.joinable());
    thread.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(releases, 1);
}

TEST(SideThread, NoMemoryForTheThreadGivesNoneWithTheSignalsReleased)
{
    holds = releases = 0;
    std::thread thread;
    EXPECT_NO_THROW(thread = start_side_thread(counted, body_without_room()));
    EXPECT_FALSE(thread.joinable());
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(releases, 1);
}

}  // namespace
