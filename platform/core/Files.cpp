#include "platform/core/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace inv::Files {

namespace {

std::string quoted(const fs::path& p) {
    std::string out = p.string();
    out.insert(out.begin(), '\'');
    out.push_back('\'');
    return out;
}

[[noreturn]] void fail(const std::string& what, const fs::path& file, const std::string& why) {
    throw FileError(what + " " + quoted(file) + " " + why);
}


struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A link is followed to what it names, so writing replaces the target and keeps the link.
fs::path resolved(const fs::path& file) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(file, ec);
    if (ec || !fs::is_symlink(link)) return file;
    const fs::path target = fs::weakly_canonical(file, ec);
    return ec ? file : target;
}

void writeAll(int fd, const std::string& bytes, const std::string& what, const fs::path& file) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(what, file, std::string("cannot be written: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

const char* kindOf(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string readRegular(const fs::path& file, std::uintmax_t maxBytes, const std::string& what) {
    // O_NONBLOCK: opening a FIFO nobody writes to would otherwise wait for ever.
    Fd in{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (in.fd < 0) {
        if (errno == ENOENT) fail(what, file, "does not exist");
        fail(what, file, std::string("cannot be read: ") + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) fail(what, file, std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) fail(what, file, std::string("is ") + kindOf(st.st_mode) + ", not a file");
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        fail(what, file, "is larger than " + std::to_string(maxBytes) + " bytes");
    std::string text;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        // A file still growing while it is read is cut at the cap, not followed.
        if (got == text.size()) {
            if (text.size() > maxBytes) fail(what, file, "is larger than " + std::to_string(maxBytes) + " bytes");
            text.resize(text.size() + 4096);
        }
        const ssize_t n = ::read(in.fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(what, file, std::string("cannot be read: ") + std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

void write(const fs::path& given, const std::string& bytes, const std::string& what) {
    const fs::path file = resolved(given);
    struct stat st {};
    const bool exists = ::lstat(file.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) fail(what, given, "is a folder");
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a FIFO takes the bytes as they come; renaming over it would
        // replace it with a plain file. A FIFO nobody reads is refused, not waited on.
        Fd out{::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
        if (out.fd < 0) {
            if (errno == ENXIO) fail(what, given, std::string("is ") + kindOf(st.st_mode) + " that nobody reads");
            fail(what, given, std::string("cannot be written: ") + std::strerror(errno));
        }
        const int flags = ::fcntl(out.fd, F_GETFL);
        if (flags >= 0) ::fcntl(out.fd, F_SETFL, flags & ~O_NONBLOCK);
        writeAll(out.fd, bytes, what, given);
        return;
    }

    // Written beside under a name of its own and renamed over, so a reader never sees half a file.
    std::string tmpName = file.string() + ".tmp-XXXXXX";
    Fd out{::mkstemp(tmpName.data())};
    if (out.fd < 0) fail(what, given, std::string("cannot be written: ") + std::strerror(errno));
    const fs::path tmp = tmpName;
    struct Remove {
        const fs::path& p;
        bool keep = false;
        ~Remove() {
            if (!keep) {
                std::error_code ec;
                fs::remove(p, ec);
            }
        }
    } cleanup{tmp};
    // mkstemp makes 0600; the file keeps the permissions it had, or gets the usual ones.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(out.fd, mode);
    writeAll(out.fd, bytes, what, given);
    if (::fsync(out.fd) != 0 && errno != EINVAL)
        fail(what, given, std::string("cannot be written: ") + std::strerror(errno));
    if (::close(out.fd) != 0) {
        out.fd = -1;
        fail(what, given, std::string("cannot be written: ") + std::strerror(errno));
    }
    out.fd = -1;
    if (std::rename(tmp.c_str(), file.c_str()) != 0)
        fail(what, given, std::string("cannot be written: ") + std::strerror(errno));
    cleanup.keep = true;
}

void checkWritable(const fs::path& given, const std::string& what) {
    if (given.empty()) throw FileError(what + ": empty path");
    const fs::path file = resolved(given);
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail(what, given, "is a folder");
        if (!S_ISREG(st.st_mode)) {
            if (::access(file.c_str(), W_OK) != 0)
                fail(what, given, std::string("cannot be written: ") + std::strerror(errno));
            return;
        }
    }
    const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
    struct stat pst {};
    if (::stat(parent.c_str(), &pst) != 0) fail(what, given, "is in a folder that does not exist");
    if (!S_ISDIR(pst.st_mode)) fail(what, given, "is in " + quoted(parent) + ", which is not a folder");
    // The file is replaced through a new one beside it, so it is the folder that must be writable.
    if (::access(parent.c_str(), W_OK | X_OK) != 0)
        fail(what, given, "is in a folder that cannot be written: " + std::string(std::strerror(errno)));
}

std::string printable(const std::string& text, std::size_t maxBytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    const std::size_t n = std::min(text.size(), maxBytes);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (text.size() > n) out += "...";
    return out;
}

fs::path followLinks(const fs::path& file) {
    std::error_code ec;
    fs::path at = fs::absolute(file, ec);
    if (ec) return file;
    for (int hops = 0; hops < 40; ++hops) {
        // Links that lead somewhere are resolved here; a dangling last one is left as it is.
        std::error_code canonicalError;
        const fs::path resolvedAt = fs::weakly_canonical(at, canonicalError);
        if (!canonicalError) at = resolvedAt;
        std::error_code linkError;
        if (!fs::is_symlink(fs::symlink_status(at, linkError))) return at;
        const fs::path target = fs::read_symlink(at, linkError);
        if (linkError) return at;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return at; // a loop of links: it names nothing a file could be written to
}

namespace {

struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // in the folder of that device and inode, for a file not made yet
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const fs::path& file) {
    const fs::path real = followLinks(file);
    struct stat st {};
    if (::stat(real.c_str(), &st) == 0) return {true, st.st_dev, st.st_ino, {}};
    const fs::path folder = real.has_parent_path() ? real.parent_path() : fs::path(".");
    if (::stat(folder.c_str(), &st) == 0) return {false, st.st_dev, st.st_ino, real.filename().string()};
    return {false, 0, 0, real.lexically_normal().string()};
}

} // namespace

bool sameFile(const fs::path& a, const fs::path& b) { return identityOf(a) == identityOf(b); }

} // namespace inv::Files
