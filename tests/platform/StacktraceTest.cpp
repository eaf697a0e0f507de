#include "platform/core/Stacktrace.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <exception>
#include <stdexcept>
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
    const std::vector<std::string> lines = linesOf(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("__throw_invalid_argument"), std::string::npos) << "taken at the throw:\n" << trace;
    EXPECT_NE(trace.find("ALibraryThrowAndAnUnseenOneStillGiveATrace"), std::string::npos) << trace;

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
