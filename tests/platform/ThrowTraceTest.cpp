// Where an exception that escapes a handler or a routine was thrown: the first line of its logged
// trace is the throwing function at the throw's line.

#include "tests/support/Harness.h"
#include "tests/platform/TestComponents.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}


using testing_components::DeepThrower;

std::vector<inv::LogRecord> exceptionsLogged() {
    std::vector<inv::LogRecord> out;
    for (const auto& r : inv::Log::history())
        if (r.type == inv::LogType::Exception) out.push_back(r);
    return out;
}

// Where the first line naming `function` sits in the trace, and that line carries the throw's file and
// line. Nothing the trace names before it may be one of its callers.
std::size_t expectThrownAt(const std::string& trace, const std::string& function, int line,
                           const std::vector<std::string>& callers) {
    const std::vector<std::string> lines = linesOf(trace);
    std::size_t at = 0;
    while (at < lines.size() && lines[at].find(function) == std::string::npos) ++at;
    EXPECT_LT(at, lines.size()) << "no line names " << function << ":\n" << trace;
    if (at == lines.size()) return at;
    EXPECT_NE(lines[at].find("TestComponents.cpp:" + std::to_string(line)), std::string::npos) << trace;
    for (std::size_t i = 0; i < at; ++i)
        for (const std::string& caller : callers) EXPECT_EQ(lines[i].find(caller), std::string::npos) << trace;
    return at;
}

// The callers follow in their order below `from`.
void expectCallersInOrder(const std::string& trace, std::size_t from, const std::vector<std::string>& callers) {
    const std::vector<std::string> lines = linesOf(trace);
    std::size_t at = from;
    for (const std::string& caller : callers) {
        while (at < lines.size() && lines[at].find(caller) == std::string::npos) ++at;
        EXPECT_LT(at, lines.size()) << caller << " missing or out of order:\n" << trace;
    }
}

// Whatever the compiler inlined or folded (the thrower and its caller are small functions in one file),
// the thrower is named at its throw's line above the calls that led there.
TEST(ThrowTraces, AnUpdateThatThrowsTwoCallsDownIsReportedAtItsThrow) {
    for (const bool platformError : {false, true}) {
        SCOPED_TRACE(platformError ? "a platform error" : "a standard exception");
        harness::TestSession s("Plain");
        DeepThrower& thrower = s.engine().createObject("Deep").addComponent<DeepThrower>();
        thrower.platformError = platformError;
        s.step(2);
        const auto logged = exceptionsLogged();
        ASSERT_EQ(logged.size(), 1u);
        const std::vector<std::string> callers{"callTheFailingPart", "DeepThrower::onFrame", "inv::Engine::frame"};
        const std::size_t at =
            expectThrownAt(logged[0].stackTrace, "failDeepInside", DeepThrower::frameThrowLine, callers);
        expectCallersInOrder(logged[0].stackTrace, at, callers);
    }
}

TEST(ThrowTraces, TwoThrowsOnDifferentLinesOfARoutineReportTheirOwnLines) {
    for (const int which : {1, 2}) {
        SCOPED_TRACE(which);
        harness::TestSession s("Plain");
        DeepThrower& thrower = s.engine().createObject("Routine").addComponent<DeepThrower>();
        thrower.routineLine = which;
        s.step(5);
        const auto logged = exceptionsLogged();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].message.find("routine failure " + std::to_string(which)), std::string::npos);
        const std::vector<std::string> callers{"inv::Engine::resumeRoutines", "inv::Engine::frame"};
        const std::size_t at =
            expectThrownAt(logged[0].stackTrace, "FailLater", DeepThrower::routineThrowLines[which - 1], callers);
        expectCallersInOrder(logged[0].stackTrace, at, callers);
    }
}

} // namespace
