#include "platform/services/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>

namespace inv {

namespace detail {
struct HttpTransfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpModule* module = nullptr; // null once the transfer is no longer in flight
    std::string url;
    std::string body;
    std::string error;
    long status = 0;
    HttpOutcome outcome = HttpOutcome::Pending;
    std::size_t maxBody = 0;
    bool overCap = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    void freeHandles() {
        if (easy) curl_easy_cleanup(easy);
        easy = nullptr;
        if (headers) curl_slist_free_all(headers);
        headers = nullptr;
    }
    ~HttpTransfer() { freeHandles(); }
};
} // namespace detail

using detail::HttpTransfer;

namespace {

const std::string kEmpty;

bool httpScheme(const std::string& url) {
    std::string head = url.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

bool hasLineBreak(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

std::size_t receive(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    const std::size_t n = size * count;
    if (t->body.size() + n > t->maxBody) {
        t->overCap = true;
        return 0; // anything but n stops the transfer
    }
    t->body.append(bytes, n);
    return n;
}

HttpOutcome outcomeOf(CURLcode code) {
    switch (code) {
    case CURLE_OK: return HttpOutcome::Answered;
    case CURLE_UNSUPPORTED_PROTOCOL: // a redirect to anything but http or https
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_WRITE_ERROR: return HttpOutcome::Refused;
    default: return HttpOutcome::ConnectionError; // no response came
    }
}

} // namespace

const char* httpOutcomeName(HttpOutcome outcome) {
    switch (outcome) {
    case HttpOutcome::Pending: return "pending";
    case HttpOutcome::Answered: return "answered";
    case HttpOutcome::ConnectionError: return "connection error";
    case HttpOutcome::Refused: return "refused";
    }
    return "refused";
}

// ---- HttpRequest ----

HttpRequest HttpRequest::get(const std::string& url, HttpOptions options) {
    for (const auto& [name, value] : options.headers) {
        if (name.empty() || name.find(':') != std::string::npos || hasLineBreak(name) || hasLineBreak(value))
            throw std::invalid_argument("HTTP header \"" + name + "\" is not a single header line");
    }
    HttpModule* module = HttpModule::current();
    if (!module) throw std::logic_error("no HTTP module in this engine");

    HttpRequest request;
    auto t = std::make_shared<HttpTransfer>();
    request.transfer_ = t;
    t->url = url;
    t->maxBody = options.maxBodyBytes;
    if (!httpScheme(url)) {
        t->outcome = HttpOutcome::Refused;
        t->error = "only http and https addresses are fetched: \"" + url + "\"";
        module->add(t); // counted, never sent
        return request;
    }
    t->easy = curl_easy_init();
    if (!t->easy) throw std::runtime_error("libcurl could not make a request");
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, std::max(0L, options.maxRedirects));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, std::max(1L, options.connectTimeoutSeconds));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, options.lowSpeedBytesPerSecond));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, options.lowSpeedSeconds));
    curl_easy_setopt(e, CURLOPT_TIMEOUT, std::max(1L, options.totalSeconds));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    for (const auto& [name, value] : options.headers)
        t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    module->add(t);
    return request;
}

HttpRequest::HttpRequest(HttpRequest&& other) noexcept : transfer_(std::move(other.transfer_)) {}

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
    if (this != &other) {
        release();
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}

HttpRequest::~HttpRequest() { release(); }

void HttpRequest::release() {
    if (!transfer_) return;
    if (transfer_->module) transfer_->module->remove(*transfer_);
    if (transfer_->outcome == HttpOutcome::Pending) {
        transfer_->outcome = HttpOutcome::Refused;
        transfer_->error = "released before it was done";
    }
    transfer_->freeHandles();
}

bool HttpRequest::isDone() const { return !transfer_ || transfer_->outcome != HttpOutcome::Pending; }
HttpOutcome HttpRequest::outcome() const { return transfer_ ? transfer_->outcome : HttpOutcome::Refused; }
long HttpRequest::statusCode() const { return transfer_ ? transfer_->status : 0; }
const std::string& HttpRequest::text() const { return transfer_ ? transfer_->body : kEmpty; }
std::span<const std::byte> HttpRequest::data() const {
    const std::string& b = text();
    return {reinterpret_cast<const std::byte*>(b.data()), b.size()};
}
const std::string& HttpRequest::error() const { return transfer_ ? transfer_->error : kEmpty; }
const std::string& HttpRequest::url() const { return transfer_ ? transfer_->url : kEmpty; }

// ---- HttpModule ----

HttpModule::HttpModule() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    if (!multi_) throw std::runtime_error("libcurl could not start");
}

HttpModule::~HttpModule() {
    for (auto& t : transfers_) {
        if (t->easy) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
        t->freeHandles();
        t->module = nullptr;
        t->outcome = HttpOutcome::Refused;
        t->error = "the engine closed before it was done";
    }
    transfers_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

HttpModule* HttpModule::current() {
    Engine* e = Engine::currentOrNull();
    return e ? e->module<HttpModule>() : nullptr;
}

void HttpModule::add(const std::shared_ptr<HttpTransfer>& transfer) {
    ++requests_;
    urls_.push_back(transfer->url);
    if (transfer->outcome != HttpOutcome::Pending) return;
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), transfer->easy) != CURLM_OK) {
        transfer->outcome = HttpOutcome::ConnectionError;
        transfer->error = "libcurl could not take the request";
        transfer->freeHandles();
        return;
    }
    transfer->module = this;
    transfers_.push_back(transfer);
}

void HttpModule::remove(HttpTransfer& transfer) {
    if (transfer.easy) curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer.easy);
    transfer.module = nullptr;
    std::erase_if(transfers_, [&](const auto& t) { return t.get() == &transfer; });
}

void HttpModule::finish(HttpTransfer& t, int curlCode) {
    const auto code = static_cast<CURLcode>(curlCode);
    t.outcome = outcomeOf(code);
    if (t.overCap) t.outcome = HttpOutcome::Refused;
    if (t.outcome == HttpOutcome::Answered) {
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
    } else {
        t.body.clear();
        t.error = t.overCap || code == CURLE_FILESIZE_EXCEEDED
                      ? "the body is over " + std::to_string(t.maxBody) + " bytes"
                      : (t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(code)));
    }
}

void HttpModule::beginFrame() {
    if (transfers_.empty()) return; // nothing in flight costs nothing
    CURLM* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        HttpTransfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        if (!t) continue;
        finish(*t, msg->data.result);
        std::shared_ptr<HttpTransfer> keep;
        for (auto& s : transfers_)
            if (s.get() == t) keep = s;
        remove(*t);
        t->freeHandles();
    }
}

// Called once by the subsystem's registration; first, so answers are in before anything runs.
void registerHttpModule() {
    Engine::registerModuleFactory(5, [](Engine&) { return std::make_unique<HttpModule>(); });
}

} // namespace inv
