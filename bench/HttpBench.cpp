// What HTTP requests cost a frame: the poll with nothing in flight, and with a request in flight
// that never finishes (a loopback socket that takes the connection and never answers).

#include "platform/core/Engine.h"
#include "platform/services/Http.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A listening socket nobody accepts on: the kernel completes the connection, the request goes out
// and no answer ever comes.
struct SilentListener {
    SilentListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 64);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/never"; }
    int fd = -1;
    int port = 0;
};

void pollWith(benchmark::State& state, int pending) {
    inv::Engine engine;
    SilentListener listener;
    std::vector<inv::HttpRequest> requests;
    for (int i = 0; i < pending; ++i) requests.push_back(inv::HttpRequest::get(listener.url()));
    for (int i = 0; i < 20; ++i) engine.frame(1.0 / 60.0); // connected and sent
    inv::HttpModule& http = *inv::HttpModule::current();
    for (auto _ : state) http.beginFrame();
    state.counters["pending"] = static_cast<double>(http.pendingCount());
}

void BM_PollNothingInFlight(benchmark::State& state) { pollWith(state, 0); }
void BM_PollRequestsNeverAnswered(benchmark::State& state) { pollWith(state, static_cast<int>(state.range(0))); }

// A whole empty frame with one request in flight, against the same frame without it.
void BM_EmptyFrame(benchmark::State& state) {
    inv::Engine engine;
    SilentListener listener;
    inv::HttpRequest request;
    if (state.range(0) > 0) request = inv::HttpRequest::get(listener.url());
    for (int i = 0; i < 20; ++i) engine.frame(1.0 / 60.0);
    for (auto _ : state) engine.frame(1.0 / 60.0);
}

} // namespace

BENCHMARK(BM_PollNothingInFlight);
BENCHMARK(BM_PollRequestsNeverAnswered)->Arg(1)->Arg(4);
BENCHMARK(BM_EmptyFrame)->Arg(0)->Arg(1);
