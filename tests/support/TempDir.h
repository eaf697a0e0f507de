#pragma once
// A temporary folder of a test's own, removed with everything in it (made writable first,
// since some tests take rights away) when the test ends.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>

namespace harness {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> serial{0};
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("invertia-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + "-" +
                 std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            // Never through a link: that would change the file it points at, outside the folder.
            std::error_code entryError;
            if (!it->is_symlink(entryError))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entryError);
        }
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace harness
