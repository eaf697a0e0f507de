/*
 * Records what a coroutine waits for and decides when that wait is over. Each co_await passes
 * through an await_transform overload, which fills the promise's wait record; routineWaitDone
 * later judges that record against the clock, the frame count or a condition.
 */
#include "Routine.h"

#include "Log.h"
#include "Stacktrace.h"
#include "Time.h"

#include <exception>

namespace inv {

namespace {
// Scaled time adds up frame times in doubles; allow for the rounding of many small steps.
constexpr double kTimeSlack = 1e-6;
} // namespace

// Resets the whole record, so the overloads must set until or polled after this call, not before.
void Routine::promise_type::setWait(RoutineWait::Kind kind) {
    wait = {};
    wait.kind = kind;
    wait.sinceFrame = Time::frameCount();
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(NextFrame) {
    setWait(RoutineWait::Kind::Frame);
    return {};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitForSeconds w) {
    setWait(RoutineWait::Kind::Scaled);
    // Waiting 2 seconds at time 10 stores 12. A zero or negative wait still lasts until the next
    // frame, because of the frame test in routineWaitDone.
    wait.until = Time::time() + static_cast<double>(w.seconds);
    return {};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitForSecondsRealtime w) {
    setWait(RoutineWait::Kind::Realtime);
    wait.until = Time::unscaledTime() + static_cast<double>(w.seconds);
    return {};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(const WaitUntil& w) {
    setWait(RoutineWait::Kind::Condition);
    wait.polled = w.condition;
    return {};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(const WaitWhile& w) {
    setWait(RoutineWait::Kind::ConditionWhile);
    wait.polled = w.condition;
    return {};
}

void Routine::promise_type::unhandled_exception() {
    std::string what = "unknown exception";
    try {
        // Rethrowing inside the handler is how the exception's type is found. It is logged and
        // goes no further, and the coroutine then runs to its final suspend point.
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Log::Exception("exception in routine of '" + ownerName + "': " + what, captureStackTrace(1));
}

bool routineWaitDone(const RoutineWait& wait) {
    using K = RoutineWait::Kind;
    if (wait.kind == K::None) return true;
    // A wait begun in frame 41 can end in frame 42 at the earliest, and its condition isn't called
    // before then.
    if (Time::frameCount() <= wait.sinceFrame) return false;
    switch (wait.kind) {
    case K::None:
    case K::Frame: return true;
    case K::Scaled: return Time::time() + kTimeSlack >= wait.until;
    case K::Realtime: return Time::unscaledTime() + kTimeSlack >= wait.until;
    case K::Condition: return !wait.polled || wait.polled();
    // An empty condition ends the wait here too, rather than holding the routine forever.
    case K::ConditionWhile: return !wait.polled || !wait.polled();
    case K::Polled: return !wait.polled || wait.polled();
    }
    return true;
}

} // namespace inv
