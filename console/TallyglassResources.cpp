/*
 * Fills a style from the "DefaultStyle" JSON of a data asset and picks an icon or tint from it by
 * log kind. The loader registered here starts from an asset with its built-in defaults, and
 * readStyle then overwrites just the fields the data names. An unknown key or a value of the wrong
 * shape leaves the loader as a FieldError, so a misspelt name is reported.
 */
#include "console/TallyglassResources.h"

#include "platform/core/FieldReflection.h"
#include "platform/render/Graphics.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>

// The reference is to the asset's own field, so it lives no longer than the asset; the pointer in
// it is null where the data gave no sprite.
const std::shared_ptr<inv::Sprite>& TallyglassResources::GetIconSpriteFromLogType(TallyglassLogType type) const {
    switch (type) {
    case TallyglassLogType::Warning: return DefaultStyle.WarningSprite;
    case TallyglassLogType::Info: return DefaultStyle.InfoSprite;
    default: return DefaultStyle.ErrorSprite;
    }
}

inv::Color TallyglassResources::GetColorFromLogType(TallyglassLogType type) const {
    switch (type) {
    case TallyglassLogType::Warning: return DefaultStyle.WarningColor;
    case TallyglassLogType::Info: return DefaultStyle.LogColor;
    default: return DefaultStyle.ErrorColor;
    }
}

namespace {

// The table pairs each JSON name with a reader bound by reference to a field of this very style,
// so it is built anew on every call. A new style field needs an entry here to be loadable.
void readStyle(TallyglassStyle& style, const inv::Json& j, inv::LoadContext& ctx) {
    using Reader = std::function<void(const inv::Json&)>;
    auto colour = [&](inv::Color& c) { return Reader([&c, &ctx](const inv::Json& v) { inv::FieldOps<inv::Color>::load(c, v, ctx); }); };
    auto sprite = [&](std::shared_ptr<inv::Sprite>& s) {
        return Reader([&s, &ctx](const inv::Json& v) { inv::FieldOps<std::shared_ptr<inv::Sprite>>::load(s, v, ctx); });
    };
    const std::map<std::string, Reader> fields = {
        {"FirstColor", colour(style.FirstColor)},     {"SecondColor", colour(style.SecondColor)},
        {"InfoSprite", sprite(style.InfoSprite)},     {"WarningSprite", sprite(style.WarningSprite)},
        {"ErrorSprite", sprite(style.ErrorSprite)},   {"ScrollLocked", sprite(style.ScrollLocked)},
        {"ScrollUnlocked", sprite(style.ScrollUnlocked)}, {"WarningColor", colour(style.WarningColor)},
        {"ErrorColor", colour(style.ErrorColor)},     {"LogColor", colour(style.LogColor)}};
    // Checked first because items() would also walk an array, with "0", "1" and so on as keys.
    if (!j.is_object()) throw inv::FieldError("DefaultStyle must be an object");
    for (const auto& [key, value] : j.items()) {
        auto it = fields.find(key);
        if (it == fields.end()) throw inv::FieldError("DefaultStyle has no field \"" + key + "\"");
        try {
            it->second(value);
        } catch (const inv::FieldError& e) {
            // Puts the field's name in front, so a failure in ErrorColor reads
            // "DefaultStyle.ErrorColor: ...".
            throw inv::FieldError("DefaultStyle." + key + ": " + e.what());
        }
    }
}

} // namespace

void TallyglassResources::registerAssetType() {
    inv::registerDataAssetType("TallyglassResources", [](const inv::Json& fields, inv::LoadContext& ctx) {
        auto asset = std::make_shared<TallyglassResources>();
        if (fields.is_null()) return std::shared_ptr<inv::DataAsset>(asset);
        if (!fields.is_object()) throw inv::FieldError("\"fields\" must be an object");
        for (const auto& [key, value] : fields.items()) {
            if (key != "DefaultStyle") throw inv::FieldError("TallyglassResources has no field \"" + key + "\"");
            readStyle(asset->DefaultStyle, value, ctx);
        }
        return std::shared_ptr<inv::DataAsset>(asset);
    });
}
