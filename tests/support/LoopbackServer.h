#pragma once
// An HTTP server on 127.0.0.1 for the length of a test, on a port of its own:
//   loopback::Server server;
//   server.http.Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.set_content("yes", "text/plain"); });
//   server.start();  ... server.url("/ok")
// "/hang" is always there: it accepts the request and never answers until the server stops;
// so is "/drip": it answers 200 with a body of 1 MiB sent one byte a second (twelve days).
// Every request it saw is counted.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

namespace loopback {

class Server {
public:
    Server() {
        http.Get("/hang", [this](const httplib::Request&, httplib::Response& r) {
            while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            r.status = 200;
        });
        http.Get("/drip", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(std::size_t{1} << 20, "audio/mpeg",
                                   [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                       if (stopping || !sink.write("x", 1)) return false;
                                       for (int i = 0; i < 100 && !stopping; ++i)
                                           std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                       return !stopping.load();
                                   });
        });
        http.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            ++requests;
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    void start() {
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        stopping = true;
        http.stop();
        if (thread.joinable()) thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    httplib::Server http;
    int port = 0;
    std::atomic<int> requests{0};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// An address on which nothing listens: the connection is refused at once.
inline std::string refusedUrl() { return "http://127.0.0.1:1/"; }

} // namespace loopback
