#include "music/JsonHelper.h"

#include "music/Music.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

// A member the record lacks reads as empty; one that is there must be a text, so a list with
// numbers for addresses is refused whole rather than played half.
std::string member(const nlohmann::json& record, const char* name, std::size_t index) {
    auto it = record.find(name);
    if (it == record.end() || it->is_null()) return {};
    if (!it->is_string())
        throw std::runtime_error("song list: Items[" + std::to_string(index) + "]." + name + " is not a text but " +
                                 it->dump());
    return it->get<std::string>();
}

} // namespace

template <>
std::vector<Music::Track> JsonHelper::FromJson<Music::Track>(const std::string& json) {
    const nlohmann::json doc = nlohmann::json::parse(json); // not JSON: parse_error passes through
    if (!doc.is_object())
        throw std::runtime_error("song list: expected an object with \"Items\", found " +
                                 std::string(doc.type_name()));
    std::vector<Music::Track> items;
    auto it = doc.find("Items");
    if (it == doc.end() || it->is_null()) return items;
    if (!it->is_array()) throw std::runtime_error("song list: \"Items\" is not a list");
    items.reserve(it->size());
    for (std::size_t i = 0; i < it->size(); ++i) {
        const nlohmann::json& record = (*it)[i];
        if (!record.is_object())
            throw std::runtime_error("song list: Items[" + std::to_string(i) + "] is not a record");
        items.emplace_back(member(record, "title", i), member(record, "artist", i), member(record, "info", i),
                           member(record, "url", i));
    }
    return items;
}

template <>
std::string JsonHelper::ToJson<Music::Track>(const std::vector<Music::Track>& array, bool prettyPrint) {
    // ordered_json keeps the members as a record declares them (title, artist, info, url).
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const Music::Track& t : array) {
        nlohmann::ordered_json record;
        record["title"] = t.title;
        record["artist"] = t.artist;
        record["info"] = t.info;
        record["url"] = t.url;
        items.push_back(std::move(record));
    }
    nlohmann::ordered_json wrapper;
    wrapper["Items"] = std::move(items);
    return prettyPrint ? wrapper.dump(4) : wrapper.dump();
}

template <>
std::string JsonHelper::ToJson<Music::Track>(const std::vector<Music::Track>& array) {
    return ToJson<Music::Track>(array, false);
}
