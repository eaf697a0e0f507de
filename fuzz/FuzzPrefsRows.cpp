// The preference store's row reader: rows of any kind and bytes, written past the store's
// CHECK as another program could, then opened, read and reported as the game would.
//
// Input: rows separated by '\n'; a row's first byte picks the value's kind (integer,
// real, text, blob, null), the bytes up to '=' are the key, the rest the value.

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path folder = "/dev/shm/invertia-fuzz-prefs-" + std::to_string(::getpid());
    static const bool quiet = [] {
        inv::Log::setEchoToStderr(false);
        return true;
    }();
    (void)quiet;
    const fs::path file = folder / "prefs.sqlite";
    // An empty store made once and copied for each input: making one costs far more than reading it.
    static const std::string empty = [&] {
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::create_directories(folder);
        { inv::PreferenceStore fresh(file); }
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    std::ofstream(file, std::ios::binary) << empty;

    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "PRAGMA ignore_check_constraints=ON", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, value) VALUES(?1, ?2)", -1, &insert, nullptr);
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    for (int rows = 0; at < input.size() && rows < 16; ++rows) {
        std::size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        const std::string row = input.substr(at, end - at);
        at = end + 1;
        if (row.empty()) continue;
        const std::size_t eq = row.find('=', 1);
        const std::string key = row.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
        const std::string value = eq == std::string::npos ? "" : row.substr(eq + 1);
        sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        switch (static_cast<unsigned char>(row[0]) % 5) {
        case 0: {
            std::int64_t v = 0;
            std::memcpy(&v, value.data(), std::min(value.size(), sizeof v));
            sqlite3_bind_int64(insert, 2, v);
            break;
        }
        case 1: {
            double v = 0;
            std::memcpy(&v, value.data(), std::min(value.size(), sizeof v));
            sqlite3_bind_double(insert, 2, v);
            break;
        }
        case 2: sqlite3_bind_text(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT); break;
        case 3: sqlite3_bind_blob(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT); break;
        default: sqlite3_bind_null(insert, 2); break;
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);

    try {
        inv::PreferenceStore store(file);
        nlohmann::json report = nlohmann::json::object();
        for (const auto& e : store.entries()) {
            (void)store.getInt(e.key);
            (void)store.getFloat(e.key);
            (void)store.getString(e.key);
            switch (e.kind) {
            case inv::PreferenceStore::Entry::Kind::Int: report[e.key] = e.i; break;
            case inv::PreferenceStore::Entry::Kind::Float: report[e.key] = e.f; break;
            case inv::PreferenceStore::Entry::Kind::String: report[e.key] = e.s; break;
            }
        }
        // As the report writer does: invalid UTF-8 must never stop it.
        (void)report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const inv::PrefsError&) {
    }
    inv::Log::clearHistory();
    return 0;
}
