// HTTP requests against a loopback server: bodies, headers, status codes, the outcome kinds,
// redirects, limits, and the release of a request that is dropped before it is done.

#include "platform/services/Http.h"

#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace inv;

namespace {

// Steps frames (with a little real time for the server thread) until the request is done.
int stepUntilDone(harness::TestSession& s, const HttpRequest& request, int maxFrames = 2000) {
    int frames = 0;
    // The sleep gives the server thread time to answer, and the step lets the session take in what
    // has arrived. After maxFrames it returns without failing, so the caller's check of the
    // outcome is what reports a request that is still pending.
    while (!request.isDone() && frames < maxFrames) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.step();
        ++frames;
    }
    return frames;
}

// The same, for requests that take seconds of real time: gives up after `limit`.
void stepUntilDoneWithin(harness::TestSession& s, const HttpRequest& request, std::chrono::seconds limit) {
    // A steady clock is used because a change of the system time would shorten or stretch the
    // limit. Giving up is silent here too, and the caller's checks catch it.
    const auto began = std::chrono::steady_clock::now();
    while (!request.isDone() && std::chrono::steady_clock::now() - began < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s.step();
    }
}

// Registers its routes before the server starts, so no request can meet a half-filled table. Each
// test gets a server and a session of its own.
struct HttpFixture : ::testing::Test {
    void SetUp() override {
        server.http.Get("/text", [](const httplib::Request&, httplib::Response& r) { r.set_content("hello, runner", "text/plain"); });
        // The length 4 is given because the body starts with a zero byte, which would otherwise
        // end the string at once.
        server.http.Get("/binary", [](const httplib::Request& q, httplib::Response& r) {
            // Echoes the agent after four bytes that no text would hold.
            std::string body("\x00\xff\x10\x80", 4);
            body += q.get_header_value("User-Agent");
            r.set_content(body, "audio/mpeg");
        });
        // The digits in the path become the status, so /status/404 answers 404. A 204 answer has
        // no body by definition, so none is set for it.
        server.http.Get("/status/(\\d+)", [](const httplib::Request& q, httplib::Response& r) {
            r.status = std::stoi(q.matches[1]);
            if (r.status != 204) r.set_content("status", "text/plain");
        });
        server.http.Get("/moved", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/text"); });
        // Redirects to itself without end, so the client's own redirect limit has to stop it. The
        // next route leads to a file URL, which tests that the target of a redirect is held to the
        // same rules as the first address.
        server.http.Get("/loop", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/loop"); });
        server.http.Get("/elsewhere", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("file:///etc/passwd"); });
        server.http.Get("/big", [](const httplib::Request&, httplib::Response& r) { r.set_content(std::string(5000, 'x'), "text/plain"); });
        server.start();
    }
    // Declared before the session and so destroyed after it: requests still open are dropped while
    // the server is there.
    loopback::Server server;
    harness::TestSession s{"Plain"};
};

TEST_F(HttpFixture, TextAndBinaryBodiesComeWholeWithTheirStatusAndHeaders) {
    HttpRequest text = HttpRequest::get(server.url("/text"));
    // No frame has been stepped since the request was made, so it must still read as pending.
    EXPECT_FALSE(text.isDone());
    EXPECT_EQ(text.outcome(), HttpOutcome::Pending);
    stepUntilDone(s, text);
    EXPECT_EQ(text.outcome(), HttpOutcome::Answered);
    EXPECT_EQ(text.statusCode(), 200);
    EXPECT_EQ(text.text(), "hello, runner");
    EXPECT_TRUE(text.error().empty());

    HttpOptions options;
    options.headers = {{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"}};
    HttpRequest binary = HttpRequest::get(server.url("/binary"), options);
    stepUntilDone(s, binary);
    ASSERT_EQ(binary.outcome(), HttpOutcome::Answered);
    // Four raw bytes plus the 41 characters of the agent string. A body cut at its leading zero
    // byte would be far shorter, and stopping here protects the indexing below.
    ASSERT_EQ(binary.data().size(), 4u + 41u);
    EXPECT_EQ(binary.data()[0], std::byte{0x00});
    EXPECT_EQ(binary.data()[1], std::byte{0xff});
    EXPECT_EQ(binary.text().substr(4), "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    // Both requests are still held by this test, so the count falls to zero because they finished,
    // not because they were dropped.
    EXPECT_EQ(HttpModule::current()->pendingCount(), 0u) << "released once done";
}

TEST_F(HttpFixture, EachEndingHasItsOutcome) {
    struct Case {
        std::string url;
        HttpOutcome outcome;
        long status;
        std::string body;
    };
    // A 404 or 500 counts as answered, since the server did reply. /moved ends with the status and
    // body of its target, not with 302. Refused covers schemes that are not allowed, an empty
    // address and too many redirects, and there the status stays 0.
    const std::vector<Case> cases = {
        {server.url("/status/404"), HttpOutcome::Answered, 404, "status"},
        {server.url("/status/500"), HttpOutcome::Answered, 500, "status"},
        {server.url("/status/204"), HttpOutcome::Answered, 204, ""},
        {server.url("/moved"), HttpOutcome::Answered, 200, "hello, runner"},
        {loopback::refusedUrl(), HttpOutcome::ConnectionError, 0, ""},
        {server.url("/loop"), HttpOutcome::Refused, 0, ""},
        {server.url("/elsewhere"), HttpOutcome::Refused, 0, ""},
        {"file:///etc/passwd", HttpOutcome::Refused, 0, ""},
        {"ftp://127.0.0.1/", HttpOutcome::Refused, 0, ""},
        {"", HttpOutcome::Refused, 0, ""},
    };
    for (const Case& c : cases) {
        HttpRequest r = HttpRequest::get(c.url);
        stepUntilDone(s, r);
        EXPECT_EQ(r.outcome(), c.outcome) << c.url << ": " << httpOutcomeName(r.outcome()) << " " << r.error();
        EXPECT_EQ(r.statusCode(), c.status) << c.url;
        EXPECT_EQ(r.text(), c.body) << c.url;
        // An error text is required whenever there was no answer, as the status of 0 and the empty
        // body explain nothing by themselves.
        if (c.outcome != HttpOutcome::Answered) {
            EXPECT_FALSE(r.error().empty()) << c.url;
        }
    }
}

TEST_F(HttpFixture, LimitsStopARequestAsRefusedOrAsAConnectionError) {
    HttpOptions small;
    // The route sends 5000 bytes, five times this limit. The part that arrived before the stop
    // must be thrown away and not handed out as a body.
    small.maxBodyBytes = 1000;
    HttpRequest big = HttpRequest::get(server.url("/big"), small);
    stepUntilDone(s, big);
    EXPECT_EQ(big.outcome(), HttpOutcome::Refused);
    EXPECT_TRUE(big.text().empty()) << "no half body";
    EXPECT_NE(big.error().find("1000 bytes"), std::string::npos) << big.error();

    HttpOptions oneRedirect;
    // With no redirects allowed the 302 is returned as an answer, unlike /loop, where following
    // stops at the limit and the request is refused.
    oneRedirect.maxRedirects = 0;
    HttpRequest moved = HttpRequest::get(server.url("/moved"), oneRedirect);
    stepUntilDone(s, moved);
    EXPECT_EQ(moved.outcome(), HttpOutcome::Answered) << "without following, the redirect itself is the answer";
    EXPECT_EQ(moved.statusCode(), 302);

    // A server that takes the request and never answers: the low-speed time-out ends it.
    HttpOptions impatient;
    // The limit of 10 seconds below is only a guard for the test. The request should end by itself
    // after about one second without data.
    impatient.lowSpeedSeconds = 1;
    HttpRequest hang = HttpRequest::get(server.url("/hang"), impatient);
    stepUntilDoneWithin(s, hang, std::chrono::seconds(10));
    EXPECT_EQ(hang.outcome(), HttpOutcome::ConnectionError) << hang.error();

    // A server that sends exactly one byte a second never trips the low-speed time-out: the
    // limit on the whole transfer ends it.
    HttpOptions patient;
    // The text "timed out" is checked below because a dropped connection would give the same
    // outcome for another reason.
    patient.totalSeconds = 2;
    HttpRequest drip = HttpRequest::get(server.url("/drip"), patient);
    stepUntilDoneWithin(s, drip, std::chrono::seconds(20));
    EXPECT_EQ(drip.outcome(), HttpOutcome::ConnectionError) << drip.error();
    EXPECT_NE(drip.error().find("timed out"), std::string::npos) << drip.error();
    EXPECT_TRUE(drip.text().empty()) << "no half body";

    // A line break in a value would start a new header line, and a colon in a name would move the
    // border between name and value. Such headers throw from get itself, before a request exists.
    for (const auto& header : std::vector<std::pair<std::string, std::string>>{
             {"X-Test", "a\r\nInjected: yes"}, {"", "empty name"}, {"Bad:Name", "v"}}) {
        HttpOptions o;
        o.headers = {header};
        EXPECT_THROW(HttpRequest::get(server.url("/text"), o), std::invalid_argument) << header.first;
    }
}

TEST_F(HttpFixture, ADroppedRequestIsReleasedAtOnceAndOneOutlivingItsEngineReadsAsRefused) {
    {
        HttpRequest hang = HttpRequest::get(server.url("/hang"));
        // Twenty frames let the request get under way, so the drop at the end of this block hits a
        // live transfer and not one that has yet to start.
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            s.step();
        }
        EXPECT_FALSE(hang.isDone());
        EXPECT_EQ(HttpModule::current()->pendingCount(), 1u);
    }
    EXPECT_EQ(HttpModule::current()->pendingCount(), 0u) << "gone with its last holder";

    HttpRequest released = HttpRequest::get(server.url("/hang"));
    s.step();
    // Ends the request while its handle lives on. The handle must then read as done and refused,
    // or a loop waiting for isDone would never finish.
    released.release();
    EXPECT_TRUE(released.isDone());
    EXPECT_EQ(released.outcome(), HttpOutcome::Refused);
    EXPECT_EQ(HttpModule::current()->pendingCount(), 0u);

    // A request that outlives its engine reads as refused instead of dangling.
    HttpRequest orphan = HttpRequest::get(server.url("/hang"));
    // Destroys the session while the handle is still held. After this the checks ask the handle
    // alone, which must answer without reaching into the engine that is gone.
    s.session.reset();
    EXPECT_TRUE(orphan.isDone());
    EXPECT_EQ(orphan.outcome(), HttpOutcome::Refused);
}

} // namespace
