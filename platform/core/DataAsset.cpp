/*
 * Turns a resource path into a shared asset object. The path is resolved to a file, its normalised
 * form is looked up in a process-wide cache, and on a miss the JSON is checked and handed to the
 * reader registered for its "type". Both maps are function-local statics, so types can register
 * during static initialisation. A failure throws before anything is cached, so a later call reads
 * the file again.
 */
#include "platform/core/DataAsset.h"

#include "platform/core/Engine.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

namespace inv {

namespace {

std::map<std::string, DataAssetReader>& readers() {
    static std::map<std::string, DataAssetReader> r;
    return r;
}

// Keyed by the full file path: tests may point engines at different resource folders.
std::map<std::string, std::shared_ptr<DataAsset>>& cache() {
    static std::map<std::string, std::shared_ptr<DataAsset>> c;
    return c;
}

// An asset holds values, not scene objects: a reference in it is an error.
class AssetContext final : public LoadContext {
public:
    SceneObject* resolveObject(const Json&) override {
        throw FieldError("a data asset can't refer to scene objects");
    }
};

std::filesystem::path findAsset(const std::string& resourcePath) {
    // The suffix is appended, not swapped in as an extension, so a dot in the name survives:
    // "Data/v1.2" becomes "Data/v1.2.json".
    const std::filesystem::path relative = resourcePath + ".json";
    if (Engine* e = Engine::currentOrNull()) {
        const auto file = e->config().resourceDir / relative;
        if (std::filesystem::is_regular_file(file)) return file;
    }
    // Returned without checking that the file exists; loadDataAsset finds that out when it opens
    // it.
    return resourceRoot() / relative;
}

} // namespace

void registerDataAssetType(const std::string& typeName, DataAssetReader reader) {
    // Registering a name twice replaces the reader, while assets already cached stay as they were
    // read.
    readers()[typeName] = std::move(reader);
}

std::shared_ptr<DataAsset> loadDataAsset(const std::string& resourcePath) {
    const std::filesystem::path file = findAsset(resourcePath);
    const std::string key = file.lexically_normal().string();
    if (auto it = cache().find(key); it != cache().end()) return it->second;
    const std::string label = "data asset \"" + resourcePath + "\" (" + file.string() + "): ";
    std::ifstream in(file, std::ios::binary);
    if (!in) throw FieldError(label + "no such file");
    std::stringstream ss;
    ss << in.rdbuf();
    // With exceptions off, a syntax error gives a discarded value, which the next check turns into
    // a FieldError.
    Json doc = Json::parse(ss.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw FieldError(label + "not a JSON object");
    if (!doc.contains("type") || !doc["type"].is_string()) throw FieldError(label + "needs a \"type\" text");
    for (const auto& [k, v] : doc.items())
        if (k != "type" && k != "fields" && k != "comment") throw FieldError(label + "unknown key \"" + k + "\"");
    const std::string type = doc["type"].get<std::string>();
    auto reader = readers().find(type);
    if (reader == readers().end()) throw FieldError(label + "unknown asset type \"" + type + "\"");
    AssetContext ctx;
    std::shared_ptr<DataAsset> asset;
    try {
        asset = reader->second(doc.contains("fields") ? doc["fields"] : Json(), ctx);
    } catch (const FieldError& e) {
        throw FieldError(label + e.what());
    }
    if (!asset) throw FieldError(label + "could not be read");
    asset->assetName_ = resourcePath;
    asset->assetType_ = type;
    cache().emplace(key, asset);
    return asset;
}

} // namespace inv
