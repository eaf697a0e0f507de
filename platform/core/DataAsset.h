#pragma once
// Data assets: objects stored with the project as JSON under resources/ (not components of a
// scene object), shared by every field that names them.
//
//   resources/Data/Console Resources.json:
//   { "type": "TallyglassResources", "fields": { "DefaultStyle": { ... } } }
//
// A field of type std::shared_ptr<T> (T derived from DataAsset) names one by its resource path
// without extension ("Data/Console Resources"), or null. Each asset type registers a reader of
// its "fields" with registerDataAssetType. An asset is read once per file and kept for the
// process; a missing file, an unknown type or a bad field is a load error naming the file.

#include "platform/core/Fields.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace inv {

class DataAsset {
public:
    virtual ~DataAsset() = default;
    const std::string& assetName() const { return assetName_; }
    const std::string& assetType() const { return assetType_; }

private:
    friend std::shared_ptr<DataAsset> loadDataAsset(const std::string& resourcePath);
    std::string assetName_;
    std::string assetType_;
};

// Reads an asset's "fields" object (null when the file has none) into a new asset.
using DataAssetReader = std::function<std::shared_ptr<DataAsset>(const Json& fields, LoadContext& ctx)>;
void registerDataAssetType(const std::string& typeName, DataAssetReader reader);

// "Data/X" -> resources/Data/X.json under the running engine's resource folder, else under
// resourceRoot(). Throws FieldError.
std::shared_ptr<DataAsset> loadDataAsset(const std::string& resourcePath);

template <class T>
struct FieldOps<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<DataAsset, T>>> {
    static void load(std::shared_ptr<T>& v, const Json& j, LoadContext&) {
        if (fieldjson::isNull(j)) {
            v = nullptr;
            return;
        }
        const std::string path = fieldjson::text(j);
        auto asset = loadDataAsset(path);
        v = std::dynamic_pointer_cast<T>(asset);
        if (!v) throw FieldError("\"" + path + "\" is a " + asset->assetType() + ", not the asset this field takes");
    }
    static void copy(std::shared_ptr<T>& d, const std::shared_ptr<T>& s, CloneContext&) { d = s; }
};

} // namespace inv
