// Remote settings fetched over the HTTP layer from a loopback server, and the device's URL opener.

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/services/DeviceFacts.h"
#include "platform/services/RemoteSettings.h"

#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace inv;

namespace {

// The settings are taken by value and moved into the options, so a call can pass a braced list; an
// empty list adds no settings.
harness::Options plain(std::vector<std::pair<std::string, std::string>> settings) {
    harness::Options o{"Plain"};
    o.settings = std::move(settings);
    return o;
}

// Steps the session until the fetch reports done, with a 1 ms sleep per round so the answer has
// real time to arrive. After 3000 rounds, at least 3 s, it gives up. The ASSERT then leaves just
// this helper: the calling test goes on to its own checks.
void stepUntilFetched(harness::TestSession& s) {
    for (int i = 0; i < 3000 && !RemoteSettings::fetchDone(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.step();
    }
    ASSERT_TRUE(RemoteSettings::fetchDone());
}

// Matches a substring and counts warnings alone, so an error with the same text does not satisfy
// it.
bool warned(const std::string& part) {
    for (const auto& r : Log::history())
        if (r.type == LogType::Warning && r.message.find(part) != std::string::npos) return true;
    return false;
}

TEST(RemoteSettings, TheAnswerOverridesTheBuildsValueAndAFailureKeepsIt) {
    loopback::Server server;
    server.http.Get("/good", [](const httplib::Request&, httplib::Response& r) {
        // One answer covers two rules: Version goes from 1.25 to 2.5 although Name, in the same
        // object, is text and draws a warning.
        r.set_content(R"({"Version": 2.5, "Other": 1, "Name": "text"})", "application/json");
    });
    server.http.Get("/broken", [](const httplib::Request&, httplib::Response& r) { r.set_content("<html>", "text/html"); });
    server.http.Get("/error", [](const httplib::Request&, httplib::Response& r) { r.status = 500; });
    // The routes are in place before the server starts, so no request can arrive ahead of its
    // handler.
    server.start();
    struct Case {
        std::string url;
        float version;
        const char* warning;
    };
    const Case cases[] = {
        {server.url("/good"), 2.5f, "'Name' is not a number"},
        {server.url("/broken"), 1.25f, "not a JSON object"},
        {server.url("/error"), 1.25f, "status 500"},
        {loopback::refusedUrl(), 1.25f, "could not be fetched"},
        {"", 1.25f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        harness::TestSession s{plain({{"remote.Version", "1.25"}, {"remoteSettings.url", c.url}})};
        // This has to come before the stepping: for /good the value is 2.5 afterwards.
        EXPECT_EQ(RemoteSettings::getFloat("Version", 0), 1.25f) << "the build's value until an answer comes";
        stepUntilFetched(s);
        EXPECT_EQ(RemoteSettings::getFloat("Version", 0), c.version);
        EXPECT_EQ(RemoteSettings::getFloat("Missing", 7), 7.0f);
        // A null warning, as in the row with the empty address, means that warnings go unchecked
        // there, not that their absence is tested.
        if (c.warning) {
            EXPECT_TRUE(warned(c.warning)) << c.warning;
        }
        EXPECT_EQ(harness::errorsInLog(), "");
    }
}

// Adds 1 for each matching entry, where warned() stops at the first; a repeated warning shows up
// here as 2.
int warningsAbout(const std::string& part) {
    int n = 0;
    for (const auto& r : Log::history()) n += r.type == LogType::Warning && r.message.find(part) != std::string::npos;
    return n;
}

// A number beyond a float's range would read as infinity and beat every installed version: fetched
// or of the build, it is ignored with one warning.
TEST(RemoteSettings, NumbersAFloatCannotHoldAreIgnoredWithOneWarning) {
    // All four are finite as doubles but beyond a float's largest value, about 3.403e38; 3.5e38
    // lies just past that edge.
    const char* fetched[] = {"1e308", "1e39", "-1e39", "3.5e38"};
    loopback::Server server;
    for (const char* v : fetched) {
        const std::string body = std::string(R"({"Version": )") + v + R"(, "Other": 2})";
        // The handler runs after this loop turn has ended, so it keeps its own copy of body.
        server.http.Get(std::string("/") + v, [body](const httplib::Request&, httplib::Response& r) {
            r.set_content(body, "application/json");
        });
    }
    server.start();
    for (const char* v : fetched) {
        SCOPED_TRACE(v);
        harness::TestSession s{plain({{"remote.Version", "1.25"}, {"remoteSettings.url", server.url(std::string("/") + v)}})};
        stepUntilFetched(s);
        EXPECT_EQ(RemoteSettings::getFloat("Version", 0), 1.25f) << "the build's value stays";
        EXPECT_EQ(RemoteSettings::getFloat("Other", 0), 2.0f) << "the rest of the answer is read";
        // The quotes are part of the search: a warning naming 'remote.Version' would not match, as
        // no quote stands directly before Version there.
        EXPECT_EQ(warningsAbout("'Version'"), 1);
    }

    // The build's own value, as the settings file can hold it.
    const nlohmann::ordered_json built[] = {1e308, 1e39, "inf", "-inf", "nan", "1e400"};
    // 1e308 and 1e39 are written as JSON numbers, the rest as strings, since JSON has no number
    // for infinity or NaN and 1e400 is beyond a double.
    for (const auto& v : built) {
        SCOPED_TRACE(v.dump());
        harness::TempDir resources;
        // copy_file does not create missing directories, so Scenes has to exist first.
        std::filesystem::create_directories(resources / "Scenes");
        std::filesystem::copy_file(harness::fixtures() / "Scenes" / "Plain.json", resources / "Scenes" / "Plain.json");
        std::ifstream in(harness::fixtures() / "Settings.json");
        nlohmann::ordered_json settings = nlohmann::ordered_json::parse(in);
        settings["remote.Version"] = v;
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the session below is built.
        std::ofstream(resources / "Settings.json") << settings.dump(2);
        harness::Options o{"Plain"};
        o.resourceDir = resources.path();
        harness::TestSession s{o};
        s.step(2);
        EXPECT_EQ(RemoteSettings::getFloat("Version", 0), 0.0f) << "the caller's default";
        // The second read is there for the count that follows: asking again must not log a second
        // warning.
        EXPECT_EQ(RemoteSettings::getFloat("Version", 0), 0.0f);
        EXPECT_EQ(warningsAbout("'remote.Version'"), 1);
        EXPECT_EQ(harness::errorsInLog(), "");
    }
}

TEST(DeviceFacts, OpensOnlyStoreAndWebPages) {
    harness::TestSession s{plain({})};
    struct Case {
        std::string url;
        DeviceFacts::UrlResult result;
    };
    // The refused rows differ in what is wrong: another scheme, a dash before the scheme, a blank,
    // a line break, a semicolon, or nothing at all.
    const Case cases[] = {
        {"market://details?id=com.invertia.game", DeviceFacts::UrlResult::Recorded},
        {"https://example.org/invertia", DeviceFacts::UrlResult::Recorded}, // headless: recorded, not opened
        {"http://example.org/", DeviceFacts::UrlResult::Recorded},
        {"file:///etc/passwd", DeviceFacts::UrlResult::Refused},
        {"javascript:alert(1)", DeviceFacts::UrlResult::Refused},
        {"-https://example.org", DeviceFacts::UrlResult::Refused},
        {"https://example.org/a b", DeviceFacts::UrlResult::Refused},
        {"https://example.org/\n--help", DeviceFacts::UrlResult::Refused},
        {"market://details?id=x;rm -rf ~", DeviceFacts::UrlResult::Refused},
        {"", DeviceFacts::UrlResult::Refused},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceFacts::openUrl(c.url), c.result) << c.url;
    // Three of the ten addresses remain, in call order; refused ones leave no entry.
    EXPECT_EQ(DeviceFacts::openedUrls(),
              (std::vector<std::string>{"market://details?id=com.invertia.game", "https://example.org/invertia", "http://example.org/"}));
}

TEST(DeviceFacts, TheVersionComesFromTheBuildUnlessASettingSaysOtherwise) {
    {
        // The inner block ends this session before the next one is built with a different setting.
        harness::TestSession s{plain({})};
        EXPECT_EQ(DeviceFacts::applicationVersion(), Application::version());
    }
    harness::TestSession s{plain({{"device.applicationVersion", "2.7"}})};
    EXPECT_EQ(DeviceFacts::applicationVersion(), "2.7");
}

} // namespace
