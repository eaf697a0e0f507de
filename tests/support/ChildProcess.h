#pragma once
// Another process for a test: the game itself, or the preference store's probe. Its standard
// output (or error) comes back through a pipe, read while it runs or once it is done.

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace harness {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, int stream = STDOUT_FILENO) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], stream);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~ChildProcess() {
        if (out_ >= 0) ::close(out_);
        wait();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads until `line` has been printed (true) or the child closed its end (false).
    bool waitFor(const std::string& line) {
        while (text_.find(line + "\n") == std::string::npos)
            if (!readSome()) return false;
        return true;
    }
    // Everything it prints, once it closes its end.
    const std::string& readAll() {
        while (readSome()) {
        }
        return text_;
    }
    bool running() {
        if (pid_ < 0 || done_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) finish(status);
        return !done_;
    }
    void wait() {
        if (pid_ < 0 || done_) return;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        finish(status);
    }
    // After wait(): the exit status (-1 when killed by a signal), and that signal (0 when it exited).
    int exitCode() const { return exitCode_; }
    int signal() const { return signal_; }

private:
    bool readSome() {
        if (out_ < 0) return false;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(out_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
        }
        if (n <= 0) return false;
        text_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    void finish(int status) {
        done_ = true;
        if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool done_ = false;
    int exitCode_ = -1;
    int signal_ = 0;
    std::string text_;
};

} // namespace harness
