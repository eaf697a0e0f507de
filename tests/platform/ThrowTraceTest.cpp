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

// The first line of a trace names the throwing function, in this file's companion, at the throw's line.
void expectThrownAt(const std::string& trace, const std::string& function, int line) {
    const std::vector<std::string> lines = linesOf(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(function), std::string::npos) << trace;
    EXPECT_NE(lines[0].find("TestComponents.cpp:" + std::to_string(line)), std::string::npos) << trace;
}

TEST(ThrowTraces, AnUpdateThatThrowsTwoCallsDownIsReportedAtItsThrow) {
    for (const bool platformError : {false, true}) {
        SCOPED_TRACE(platformError ? "a platform error" : "a standard exception");
        harness::TestSession s("Plain");
        DeepThrower& thrower = s.engine().createObject("Deep").addComponent<DeepThrower>();
        thrower.platformError = platformError;
        s.step(2);
        const auto logged = exceptionsLogged();
        ASSERT_EQ(logged.size(), 1u);
        expectThrownAt(logged[0].stackTrace, "failDeepInside", DeepThrower::frameThrowLine);
        const std::vector<std::string> lines = linesOf(logged[0].stackTrace);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_NE(lines[1].find("callTheFailingPart"), std::string::npos) << logged[0].stackTrace;
        EXPECT_NE(lines[2].find("DeepThrower::onFrame"), std::string::npos) << logged[0].stackTrace;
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
        expectThrownAt(logged[0].stackTrace, "FailLater", DeepThrower::routineThrowLines[which - 1]);
    }
}

} // namespace
