/*
 * Supplies memory for coroutine frames, records what each co_await waits for, and tells whether
 * that wait is over. await_transform fills the promise's RoutineWait when a routine suspends, and
 * routineWaitDone tests it later against the frame count, the clocks or a condition. Frames of
 * ended routines go to a per-thread pool and are handed out again by size class.
 */
#include "platform/core/Routine.h"

#include "platform/core/Log.h"
#include "platform/core/Stacktrace.h"
#include "platform/core/Time.h"

#include <exception>

namespace inv {

namespace {
// Scaled time adds up frame times in doubles; allow for the rounding of many small steps.
constexpr double kTimeSlack = 1e-6;

// Routine frames by size class of 64 bytes up to 2 KB, a few dozen kept per class.
// Under AddressSanitizer every frame is its own allocation, so a frame freed twice
// (g++ 12 has such bugs) is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolFrames = false;
#else
constexpr bool kPoolFrames = true;
#endif
constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 32;
// A full pool holds 32 blocks in each of 32 classes, 1081344 bytes per thread at most.
constexpr std::size_t kKeptPerClass = 32;

// The link lives inside the freed block itself, so the pool needs no memory of its own for the
// lists.
struct FreeBlock {
    FreeBlock* next;
};

struct FramePool {
    FreeBlock* heads[kClasses] = {};
    std::size_t counts[kClasses] = {};
    ~FramePool();
};

// Set once the thread's pool is gone (thread exit), when frames still ending go straight back.
thread_local bool t_poolGone = false;
thread_local FramePool t_pool;

FramePool::~FramePool() {
    for (FreeBlock*& head : heads) {
        while (head) {
            FreeBlock* next = head->next;
            ::operator delete(static_cast<void*>(head));
            head = next;
        }
    }
    // A plain bool has no destructor, so it can still be read after the pool has been destroyed.
    t_poolGone = true;
}

// Rounds up to whole granules, counting from 0: sizes 1 to 64 give 0, 65 gives 1, 2048 gives 31.
// 2049 gives 32, which is past the last class.
std::size_t sizeClass(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }
} // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t c = sizeClass(size);
    if (!kPoolFrames || c >= kClasses || t_poolGone) return ::operator new(size);
    if (FreeBlock* block = t_pool.heads[c]) {
        t_pool.heads[c] = block->next;
        --t_pool.counts[c];
        return block;
    }
    // Allocates the whole class size, not just `size`, since the block may later serve a larger
    // frame of the same class.
    return ::operator new((c + 1) * kGranule);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    // The size is the one given to operator new, so it leads back to the same class.
    const std::size_t c = sizeClass(size);
    if (!kPoolFrames || c >= kClasses || t_poolGone || t_pool.counts[c] == kKeptPerClass) {
        ::operator delete(frame);
        return;
    }
    auto* block = static_cast<FreeBlock*>(frame);
    block->next = t_pool.heads[c];
    t_pool.heads[c] = block;
    ++t_pool.counts[c];
}

void Routine::promise_type::setWait(RoutineWait::Kind kind) {
    // Clears the last wait, dropping its condition and whatever that captured. Callers must
    // therefore set until or polled after this call.
    wait = {};
    wait.kind = kind;
    wait.sinceFrame = Time::frameCount();
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(NextFrame) {
    setWait(RoutineWait::Kind::Frame);
    return {};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitSeconds w) {
    setWait(RoutineWait::Kind::Scaled);
    // The deadline is fixed when the await begins: 2 seconds awaited at time 10 end at 12.
    wait.until = Time::time() + static_cast<double>(w.seconds);
    return {};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitRealSeconds w) {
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

// The exception is logged and not thrown on, so the coroutine runs to its final suspend and counts
// as finished.
void Routine::promise_type::unhandled_exception() {
    const std::string what = currentExceptionText();
    Log::exception("exception in routine of '" + ownerName + "': " + what, stackTraceOfCurrentException(1));
}

bool routineWaitDone(const RoutineWait& wait) {
    using K = RoutineWait::Kind;
    if (wait.kind == K::None) return true;
    // Even a condition that is already true, or a wait of 0 seconds, holds the routine until a
    // later frame.
    if (Time::frameCount() <= wait.sinceFrame) return false;
    switch (wait.kind) {
    case K::None:
    case K::Frame: return true;
    case K::Scaled: return Time::time() + kTimeSlack >= wait.until;
    case K::Realtime: return Time::unscaledTime() + kTimeSlack >= wait.until;
    // An empty function counts as done; calling it would throw std::bad_function_call.
    case K::Condition: return !wait.polled || wait.polled();
    case K::ConditionWhile: return !wait.polled || !wait.polled();
    case K::Polled: return !wait.polled || wait.polled();
    }
    return true;
}

} // namespace inv
