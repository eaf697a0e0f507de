#pragma once
// The console's look: row colours, kind icons, scroll-lock icons and notification tints, kept in
// a data asset of the project (resources/Data/Console Resources.json).

#include "console/TallyglassLog.h"
#include "platform/core/DataAsset.h"
#include "platform/core/Math.h"

#include <memory>

namespace inv {
class Sprite;
}

struct TallyglassStyle {
    inv::Color FirstColor{1, 1, 1, 1};          // rows at even positions
    inv::Color SecondColor{0.5f, 0.5f, 0.5f, 1}; // rows at odd positions
    std::shared_ptr<inv::Sprite> InfoSprite;
    std::shared_ptr<inv::Sprite> WarningSprite;
    std::shared_ptr<inv::Sprite> ErrorSprite;
    std::shared_ptr<inv::Sprite> ScrollLocked;
    std::shared_ptr<inv::Sprite> ScrollUnlocked;
    inv::Color WarningColor{255 / 255.0f, 193 / 255.0f, 22 / 255.0f, 125 / 255.0f};
    inv::Color ErrorColor{234 / 255.0f, 67 / 255.0f, 53 / 255.0f, 125 / 255.0f};
    inv::Color LogColor{10 / 255.0f, 170 / 255.0f, 240 / 255.0f, 125 / 255.0f}; // the tint of Info
};

class TallyglassResources final : public inv::DataAsset {
public:
    TallyglassStyle DefaultStyle;

    // Warning and Info have their own; anything else (Error, or several bits) is an error's.
    const std::shared_ptr<inv::Sprite>& GetIconSpriteFromLogType(TallyglassLogType type) const;
    inv::Color GetColorFromLogType(TallyglassLogType type) const;

    // The asset type "TallyglassResources"; called by the console's registration.
    static void registerAssetType();
};
