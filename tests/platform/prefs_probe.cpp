// A second process for the preference store tests: what one process writes,
// another must read, and a value set right before a kill -9 must survive.
//
//   prefs_probe <file> set <int|float|string> <key> <value> [--kill]
//   prefs_probe <file> get <int|float|string> <key>
//   prefs_probe <file> hold <milliseconds>
//   prefs_probe <file> purchase <skin> <price> --kill-at <step>
//
// Floats travel as their 32-bit pattern in hex so nothing is rounded on the way.
// `get` prints the value, or "<absent>" when the key is missing or of another kind.
// `hold` takes the store's write lock as another program would, prints "held" once it
// has it, and lets go after that long. `purchase` buys a skin as the shop does, in one
// transaction, and dies by SIGKILL just before the given step of its save (1 is BEGIN),
// or right after the save for a step past the last.
#include "platform/core/Prefs.h"

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

namespace {

float floatFromBits(const std::string& hex) {
    const auto bits = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string bitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

int usage() {
    std::fprintf(stderr, "usage: prefs_probe <file> set <int|float|string> <key> <value> [--kill]\n"
                         "       prefs_probe <file> get <int|float|string> <key>\n"
                         "       prefs_probe <file> hold <milliseconds>\n"
                         "       prefs_probe <file> purchase <skin> <price> --kill-at <step>\n");
    return 2;
}

} // namespace

int hold(const std::string& file, int milliseconds) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prefs_probe: could not take the write lock: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

int purchase(const std::string& file, const std::string& skin, int price, int killAt) {
    inv::PreferenceStore store(file);
    store.setWriteFault([killAt](int step) {
        if (step == killAt) std::raise(SIGKILL);
        return 0;
    });
    inv::Prefs::use(&store);
    {
        inv::Prefs::Transaction purchase;
        inv::Prefs::setInt("Coins", inv::Prefs::getInt("Coins") - price);
        inv::Prefs::setInt(skin, 1);
        inv::Prefs::setString("Sprite", skin);
    }
    std::raise(SIGKILL); // saved: dies before any checkpoint or exit of its own
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[2]) == "hold") return hold(argv[1], std::atoi(argv[3]));
    if (argc >= 7 && std::string(argv[2]) == "purchase" && std::string(argv[5]) == "--kill-at")
        return purchase(argv[1], argv[3], std::atoi(argv[4]), std::atoi(argv[6]));
    if (argc < 5) return usage();
    const std::string file = argv[1], command = argv[2], kind = argv[3], key = argv[4];
    try {
        inv::PreferenceStore store(file);
        if (command == "set" && argc >= 6) {
            const std::string value = argv[5];
            if (kind == "int") store.setInt(key, static_cast<int32_t>(std::stol(value)));
            else if (kind == "float") store.setFloat(key, floatFromBits(value));
            else if (kind == "string") store.setString(key, value);
            else return usage();
            if (argc >= 7 && std::string(argv[6]) == "--kill") {
                // No destructor, no checkpoint, no flush: only what SetX committed.
                std::raise(SIGKILL);
            }
            return 0;
        }
        if (command == "get") {
            for (const auto& entry : store.entries()) {
                if (entry.key != key) continue;
                using Kind = inv::PreferenceStore::Entry::Kind;
                if (kind == "int" && entry.kind == Kind::Int) std::printf("%d\n", entry.i);
                else if (kind == "float" && entry.kind == Kind::Float) std::printf("%s\n", bitsOf(entry.f).c_str());
                else if (kind == "string" && entry.kind == Kind::String) std::fwrite(entry.s.data(), 1, entry.s.size(), stdout);
                else break;
                return 0;
            }
            std::printf("<absent>\n");
            return 0;
        }
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "prefs_probe: %s\n", e.what());
        return 1;
    }
}
