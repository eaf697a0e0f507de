#pragma once
// A skin of the shop: the button shows the skin's picture, is labelled with its price while the
// skin is locked and with its name once owned, buys it with stored coins and selects it. The
// skin's identity is the name of its picture's sprite: the ownership key, the stored "Sprite"
// and the texture under Sprites/.

#include "platform/core/Engine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace inv {
class AudioClip;
class AudioSource;
class Sprite;
class Image;
class Text;
} // namespace inv

class SpriteButton : public inv::Component {
public:
    // The preview of the shop's scene (the image tagged "Player"), set by every button's start.
    static inline inv::Ref<inv::Image> player;
    static inline std::shared_ptr<inv::AudioClip> purchaseSuccess;
    static inline std::shared_ptr<inv::AudioClip> purchaseFailed;

    std::uint16_t price = 0;
    inv::Ref<inv::SceneObject> particleEffect;

    void onWake() override;
    void onStart() override;
    void DoAction();

    static void describe(inv::ComponentTypeBuilder<SpriteButton>& type);

private:
    void selectSkin();
    void placePurchaseEffect();
    void showLabel();

    inv::Ref<inv::Image> image;
    std::string spriteName;
    inv::Ref<inv::Text> text;
    inv::Ref<inv::AudioSource> audioSource;
};

// The sprite of a skin texture as the runner and the preview wear it (4 pixels per unit for
// "Square", 32 otherwise); null for a name that is no texture or could leave Sprites/.
std::shared_ptr<inv::Sprite> skinSprite(const std::string& name);
