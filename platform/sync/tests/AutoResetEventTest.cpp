/*
 * Tests that one set is taken by a single wait, that Reset clears a set nobody took, and that a
 * Set from another thread ends an unlimited Wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AutoResetEvent.h"
#include "TestWait.h"

using platform::AutoResetEvent;
using namespace std::chrono_literals;

TEST(AutoResetEvent, ASetIsTakenByOneWaitOnly) {
    AutoResetEvent event;
    EXPECT_FALSE(event.WaitFor(0ms));
    event.Set();
    event.Set();  // sets do not count up
    EXPECT_TRUE(event.WaitFor(0ms));
    // The successful wait just before this one reset the event.
    EXPECT_FALSE(event.WaitFor(0ms));
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.WaitFor(0ms));
}

TEST(AutoResetEvent, ASetFromAnotherThreadEndsAWaitWithoutLimit) {
    AutoResetEvent event;
    std::atomic<bool> waiting{false}, woke{false};
    std::thread waiter([&] {
        waiting = true;
        event.Wait();
        woke = true;
    });
    // The flag is raised just before Wait, so Set may come before or after Wait begins; either way
    // the set stays until the wait takes it.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return waiting.load(); }));
    EXPECT_FALSE(woke.load());
    event.Set();
    waiter.join();
    EXPECT_TRUE(woke.load());
    // Wait reset the event when it returned.
    EXPECT_FALSE(event.WaitFor(0ms));
}
