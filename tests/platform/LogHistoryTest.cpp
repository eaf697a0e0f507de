// The engine log's history, which the headless report shows: it keeps the newest messages up to
// its bounds, whole and in order, and says how many older ones went.

#include "tests/support/Harness.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using inv::Log;
using inv::LogType;

namespace {

// Writes numbered messages through Log::write and checks what the history holds afterwards, first
// by reading it directly and then through a session's report. Because each message carries its
// number, a kept message shows its place in the written sequence, so a gap or a wrong order is
// noticed. The log is shared static state, so every run begins with a fresh launch or a clear.
TEST(LogHistory, KeepsTheNewestMessagesUpToItsBoundsAndCountsTheRest) {
    const struct {
        const char* what;
        std::size_t messages;
        std::size_t length; // of each message
        std::size_t kept;
    } cases[] = {
        {"fewer than the bound", 50, 10, 50},
        {"exactly the bound", Log::kHistoryLimit, 10, Log::kHistoryLimit},
        {"twenty times the bound", 20 * Log::kHistoryLimit, 10, Log::kHistoryLimit},
        {"long messages, bound by their bytes", 200, 1 << 20, Log::kHistoryBytes / (1 << 20)},
        {"one message longer than all the room", 3, Log::kHistoryBytes + 1, 1},
    };
    for (const auto& c : cases) {
        harness::freshLaunch();
        for (std::size_t i = 0; i < c.messages; ++i) {
            std::string text = std::to_string(i);
            // The number leads and dots pad it, so a cut or misplaced message can be told from its
            // first characters. The max keeps resize from shortening a number that is longer than
            // the asked length.
            text.resize(std::max(c.length, text.size()), '.');
            Log::write(LogType::Info, text, "");
        }
        const auto& history = Log::history();
        ASSERT_EQ(history.size(), c.kept) << c.what;
        EXPECT_EQ(Log::droppedFromHistory(), c.messages - c.kept) << c.what;
        // The newest, in order and whole.
        for (std::size_t k = 0; k < history.size(); ++k) {
            // The index of the k-th kept message counts from the oldest survivor: three oversized
            // messages with one kept give 3 - 1 + 0 = 2, so the last one written must be there.
            const std::string number = std::to_string(c.messages - c.kept + k);
            EXPECT_EQ(history[k].message.compare(0, number.size(), number), 0) << c.what << " #" << k;
            EXPECT_GE(history[k].message.size(), c.length) << c.what;
        }
    }
    Log::clearHistory();
    EXPECT_TRUE(Log::history().empty());
    EXPECT_EQ(Log::droppedFromHistory(), 0u) << "a clear starts the count again";
}

TEST(LogHistory, TheReportShowsTheKeptMessagesAndHowManyWentBefore) {
    harness::FixtureSession s("Plain");
    Log::clearHistory();
    // Odd numbers are warnings, so the last message, 199999, must come back with the level
    // "warning".
    for (int i = 0; i < 200000; ++i) Log::write(i % 2 ? LogType::Warning : LogType::Error, "holding F4 " + std::to_string(i), "at a\nat b\n");
    const inv::Json report = s.session->report();
    ASSERT_EQ(report["log"].size(), Log::kHistoryLimit);
    EXPECT_EQ(report["logDropped"], 200000 - Log::kHistoryLimit);
    EXPECT_EQ(report["log"].back()["message"], "holding F4 199999");
    EXPECT_EQ(report["log"].front()["message"], "holding F4 " + std::to_string(200000 - Log::kHistoryLimit));
    EXPECT_EQ(report["log"].back()["level"], "warning");
}

} // namespace
