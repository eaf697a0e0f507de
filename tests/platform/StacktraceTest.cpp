#include "platform/core/Stacktrace.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

constexpr int kNamedFunctionFirstLine = __LINE__;
[[gnu::noinline]] std::string traceFromInsideNamedFunction(int skip) {
    std::string trace = inv::captureStackTrace(skip);
    // Work after the call keeps it from becoming a tail call, which would take
    // this frame off the stack at -O2.
    trace += "";
    asm volatile("" ::: "memory");
    return trace;
}
constexpr int kNamedFunctionLastLine = __LINE__;

// Inlined whatever the optimisation: its line in the trace must be its own, above its caller's.
constexpr int kInlinedFirstLine = __LINE__;
[[gnu::always_inline]] inline std::string traceFromInlinedHelper() {
    std::string trace = inv::captureStackTrace();
    trace += "";
    return trace;
}
constexpr int kInlinedLastLine = __LINE__;

[[gnu::noinline]] std::string traceThroughInlinedHelper() {
    std::string trace = traceFromInlinedHelper();
    asm volatile("" ::: "memory");
    return trace;
}

// The line number of a trace line that reads "... at <file>:<line>", or -1.
int lineIn(const std::string& traceLine, const std::string& file) {
    std::smatch match;
    if (!std::regex_search(traceLine, match, std::regex(" at .*" + file + ":(\\d+)$"))) return -1;
    return std::stoi(match[1]);
}

[[gnu::noinline]] std::string traceFromDepth(int depth) {
    if (depth == 0) return inv::captureStackTrace();
    std::string trace = traceFromDepth(depth - 1);
    asm volatile("" ::: "memory");
    return trace;
}

TEST(StackTrace, InnermostLineIsTheCallerWithItsFileAndLine) {
    inv::warmUpStackTraces();
    const std::vector<std::string> lines = linesOf(traceFromInsideNamedFunction(0));
    ASSERT_FALSE(lines.empty());
    // The capture machinery itself is left out: the first frame is the caller.
    EXPECT_NE(lines[0].find("traceFromInsideNamedFunction"), std::string::npos) << lines[0];
    std::smatch match;
    ASSERT_TRUE(std::regex_search(lines[0], match, std::regex(R"( at .*StacktraceTest\.cpp:(\d+))"))) << lines[0];
    const int line = std::stoi(match[1]);
    EXPECT_GE(line, kNamedFunctionFirstLine);
    EXPECT_LE(line, kNamedFunctionLastLine);
    // The test body that called the named function comes right after it.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find("InnermostLineIsTheCallerWithItsFileAndLine"), std::string::npos) << lines[1];
}

TEST(StackTrace, SkipLeavesOutFramesAboveTheCaller) {
    const std::vector<std::string> lines = linesOf(traceFromInsideNamedFunction(1));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("SkipLeavesOutFramesAboveTheCaller"), std::string::npos) << lines[0];
    for (const std::string& line : lines) EXPECT_EQ(line.find("traceFromInsideNamedFunction"), std::string::npos) << line;
}

TEST(StackTrace, AnInlinedCallIsALineOfItsOwnAboveItsCaller) {
    const std::string trace = traceThroughInlinedHelper();
    const std::vector<std::string> lines = linesOf(trace);
    ASSERT_GE(lines.size(), 2u) << trace;
    EXPECT_NE(lines[0].find("traceFromInlinedHelper"), std::string::npos) << trace;
    const int line = lineIn(lines[0], "StacktraceTest\\.cpp");
    EXPECT_GE(line, kInlinedFirstLine) << trace;
    EXPECT_LE(line, kInlinedLastLine) << trace;
    EXPECT_NE(lines[1].find("traceThroughInlinedHelper"), std::string::npos) << trace;
    EXPECT_GT(lineIn(lines[1], "StacktraceTest\\.cpp"), kInlinedLastLine) << trace;
}

// The debug information is read once, on the warm-up's thread; traces asked for meanwhile, from
// any thread, wait for it and come out whole.
TEST(StackTrace, TracesTakenWhileTheDebugInformationIsReadComeOutWhole) {
    inv::warmUpStackTraces();
    std::vector<std::string> traces(4);
    std::vector<std::thread> threads;
    for (std::string& t : traces) threads.emplace_back([&t] { t = traceFromInsideNamedFunction(0); });
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(inv::stackTracesReady());
    for (const std::string& trace : traces) {
        const std::vector<std::string> lines = linesOf(trace);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("traceFromInsideNamedFunction"), std::string::npos) << trace;
        EXPECT_GE(lineIn(lines[0], "StacktraceTest\\.cpp"), kNamedFunctionFirstLine) << trace;
    }
}

TEST(StackTrace, DeepStacksAreCutAtSixtyFourFrames) {
    const std::vector<std::string> lines = linesOf(traceFromDepth(200));
    EXPECT_EQ(lines.size(), 64u);
    for (const std::string& line : lines) EXPECT_NE(line.find("traceFromDepth"), std::string::npos) << line;
}

} // namespace

namespace {

TEST(StackTrace, ALibraryThrowAndAnUnseenOneStillGiveATrace) {
    // Thrown inside the standard library: the hook sees it too; the first frames are the library's,
    // this test's own frame follows.
    std::string trace;
    try {
        (void)std::stoi("not a number");
    } catch (...) {
        trace = inv::stackTraceOfCurrentException();
    }
    // Where the library's thrower stands depends on what the compiler inlined into this test (std::stoi
    // and the helpers under it are templates): above this test's own line, named, in its library.
    const std::vector<std::string> lines = linesOf(trace);
    std::size_t thrower = lines.size(), test = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (thrower == lines.size() && lines[i].find("__throw_invalid_argument") != std::string::npos) thrower = i;
        if (test == lines.size() && lines[i].find("ALibraryThrowAndAnUnseenOneStillGiveATrace") != std::string::npos) test = i;
    }
    ASSERT_LT(thrower, lines.size()) << "taken at the throw:\n" << trace;
    EXPECT_NE(lines[thrower].find("libstdc++"), std::string::npos) << "a library frame names its library:\n" << trace;
    ASSERT_LT(test, lines.size()) << trace;
    EXPECT_LT(thrower, test) << trace;
    EXPECT_GT(lineIn(lines[test], "StacktraceTest\\.cpp"), 0) << trace;

    // Nine throws later the first one is no longer remembered: the report falls back to where it is caught.
    std::exception_ptr first;
    try {
        throw std::runtime_error("first");
    } catch (...) {
        first = std::current_exception();
    }
    for (int i = 0; i < 9; ++i) {
        try {
            throw std::runtime_error("later");
        } catch (...) {
        }
    }
    try {
        std::rethrow_exception(first);
    } catch (...) {
        trace = inv::stackTraceOfCurrentException();
    }
    EXPECT_FALSE(trace.empty());
}

} // namespace
