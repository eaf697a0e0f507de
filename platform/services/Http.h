#pragma once
// HTTP GET requests on libcurl's multi interface. The engine's HTTP module polls every
// request in flight once per frame, at the start of the frame, without blocking; a routine
// waits on a request by awaiting it (it must be a named local of the routine):
//
//     inv::HttpRequest request = inv::HttpRequest::get(url);
//     co_await request;
//     if (request.outcome() == inv::HttpOutcome::Answered && request.statusCode() < 400) ...
//
// A request is released (its transfer stopped and freed) when the HttpRequest goes, so a
// routine that ends with its component takes its request with it and no callback follows.
// Only http:// and https:// addresses are fetched, redirects included. Every request ends in
// bounded time: besides the connect time-out and the low-speed one (which a server sending
// exactly at the minimum speed never trips) the whole transfer has a time limit. A connect
// time-out, a stall, a transfer over its time limit, a refused or broken connection and a host
// that does not resolve are all connection errors; a response of any status is an answer.
// A body over the size cap stops the transfer and gives `Refused`, as does an address that
// is not http or https, or too many redirects. Nothing here blocks a frame.

#include "platform/core/Engine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace inv {

enum class HttpOutcome {
    Pending,         // still in flight
    Answered,        // a response came: see statusCode()
    ConnectionError, // no response: not resolved, refused, timed out, broken off
    Refused,         // stopped by the request's own limits: scheme, redirects, body size
};
const char* httpOutcomeName(HttpOutcome outcome); // "pending", "answered", "connection error", "refused"

struct HttpOptions {
    std::vector<std::pair<std::string, std::string>> headers; // "User-Agent", ...; no line breaks allowed
    long maxRedirects = 5;
    long connectTimeoutSeconds = 10;
    // The transfer counts as stalled when slower than lowSpeedBytesPerSecond for lowSpeedSeconds.
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 30;
    // The longest the whole transfer may take, connection included (at least 1 s: there is no "no limit").
    long totalSeconds = 60;
    std::size_t maxBodyBytes = 16u * 1024u * 1024u;
};

namespace detail {
struct HttpTransfer;
}

class HttpRequest {
public:
    // Sends at once (the first bytes go out at the next poll). Needs a running engine.
    // Throws std::invalid_argument for a header with a line break or an empty name.
    static HttpRequest get(const std::string& url, HttpOptions options = {});

    HttpRequest() = default;
    HttpRequest(HttpRequest&& other) noexcept;
    HttpRequest& operator=(HttpRequest&& other) noexcept;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;
    ~HttpRequest();

    bool isDone() const;
    HttpOutcome outcome() const;
    long statusCode() const; // 0 while pending and when no response came
    // The body as received (text or binary); empty until done.
    const std::string& text() const;
    std::span<const std::byte> data() const;
    const std::string& error() const; // what went wrong, empty for an answer
    const std::string& url() const;
    // Stops and frees the transfer now; the request reads as refused if it was pending.
    void release();

private:
    std::shared_ptr<detail::HttpTransfer> transfer_;
};

// The engine module that owns libcurl's multi handle.
class HttpModule final : public EngineModule {
public:
    HttpModule();
    ~HttpModule() override;
    const char* moduleName() const override { return "http"; }
    static HttpModule* current();

    void beginFrame() override;

    std::size_t pendingCount() const { return transfers_.size(); }
    std::int64_t requestCount() const { return requests_; } // requests made since the engine began
    const std::vector<std::string>& requestedUrls() const { return urls_; }

    // Used by HttpRequest.
    void add(const std::shared_ptr<detail::HttpTransfer>& transfer);
    void remove(detail::HttpTransfer& transfer);

private:
    void finish(detail::HttpTransfer& transfer, int curlCode);
    void* multi_ = nullptr;
    std::vector<std::shared_ptr<detail::HttpTransfer>> transfers_;
    std::int64_t requests_ = 0;
    std::vector<std::string> urls_;
};

} // namespace inv
