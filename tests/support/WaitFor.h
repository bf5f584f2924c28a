#pragma once
// Waits for a state, never for a moment: polls a condition until it holds or the
// deadline passes. The deadline is generous (the machine may be busy); it only matters
// when the state never comes. Returns whether the condition held in the end.
//
//   ASSERT_TRUE(WaitFor([&] { return !link.IsRunning(); })) << "the operation did not end";
//   ASSERT_TRUE(WaitFor([&] { return Requests().size() >= 3; }, std::chrono::seconds(60)));
//
// Window and dialog tests, whose waits must keep the event loop turning, use
// QTest::qWaitFor or QTRY_VERIFY_WITH_TIMEOUT instead.

#include <chrono>
#include <thread>

inline constexpr std::chrono::milliseconds kWaitForDeadline{60000};

template <typename Condition>
bool WaitFor(Condition&& condition, std::chrono::milliseconds deadline = kWaitForDeadline,
             std::chrono::milliseconds step = std::chrono::milliseconds(10))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(step);
    }
    return true;
}
