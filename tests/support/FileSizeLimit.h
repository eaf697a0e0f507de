#pragma once
// While one lives, no file of this process may grow past `bytes`: the next write past it fails
// as on a full disk (EFBIG where a full disk gives ENOSPC, both "database or disk is full" or a
// disk I/O error to SQLite). Root is held to it too, which a read-only folder can't promise.

#include <csignal>
#include <sys/resource.h>

namespace harness {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN); // else the kernel kills us instead of failing the write
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

} // namespace harness
