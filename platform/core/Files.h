#pragma once
// Reading and writing the files a player or a modder names: scene files, templates,
// input scripts, reports, screenshots. A path may name a folder, a device, a FIFO or
// a link, and a file may be endless (/dev/zero); none of that may hang the game,
// eat its memory or replace something that is not a plain file.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace inv::Files {

// What went wrong, with the path and the kind of file in the message.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest scene or template file read (levels are a few hundred KB).
constexpr std::uintmax_t kMaxSceneFileBytes = 16u << 20;
// Largest input script read (a line a frame for hours is a few MB).
constexpr std::uintmax_t kMaxInputScriptBytes = 16u << 20;

// The whole file, which must be a regular file (a link to one is fine) of at most
// `maxBytes`. `what` names it in errors ("the input script").
std::string readRegular(const std::filesystem::path& file, std::uintmax_t maxBytes, const std::string& what);

// Writes `bytes` to `file`. A new file or a regular one is replaced atomically
// (written beside and renamed over, so a reader never sees half of it); a link is
// followed, so it stays a link; a device or a FIFO is written straight into
// (without waiting for a reader); a folder is refused.
void write(const std::filesystem::path& file, const std::string& bytes, const std::string& what);

// Throws unless `write` could go ahead: checked before a long run, so a bad
// report path fails before the first frame instead of after the last.
void checkWritable(const std::filesystem::path& file, const std::string& what);

// "a folder", "a FIFO", "a character device"... for the st_mode of a file that is not a plain one.
const char* kindOf(unsigned mode);

// `text` safe to show in a message: printable ASCII as it is, every other byte as
// \xHH (NUL, terminal escapes, invalid UTF-8), cut after `maxBytes` with "...".
std::string printable(const std::string& text, std::size_t maxBytes = 64);

// Where a path leads: absolute, with every link on the way followed, a dangling one
// included (a link to a file not made yet leads where that file will be).
std::filesystem::path followLinks(const std::filesystem::path& file);

// True when both lead to the same file, whatever links or spellings reach it: an
// existing file is told by its device and inode, one not made yet by the device and
// inode of its folder and its name there.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace inv::Files
