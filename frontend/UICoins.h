#pragma once
// The menu's coin balance: the text table's prefix and the stored "Coins".

#include "platform/core/Engine.h"

namespace inv {
class Text;
}

class UICoins : public inv::Component {
public:
    void onStart() override;
    void UpdateCoinsText();
    static void describe(inv::ComponentTypeBuilder<UICoins>& type);

private:
    inv::Ref<inv::Text> coinsText;
};
