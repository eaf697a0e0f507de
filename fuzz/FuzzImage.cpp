// Image files as sprites: any bytes as a sprite's PNG file, read with every check the game makes
// (the header's size before decoding, the chunks whole, the file's kind and length), then, when it
// decodes, worn by a sprite in a scene and drawn through the renderer's queue for a frame.

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/Graphics.h"
#include "platform/render/Registration.h"
#include "platform/render/SpriteRenderer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

// Most mutations break a chunk's checksum, and libpng stops at the first bad one: set every whole
// chunk's checksum right, so the inputs reach the decoder's inflating, filtering and interlacing.
void mendChecksums(std::string& png) {
    auto at32 = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(png[i])) << 24 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(png[i + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(png[i + 2])) << 8 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(png[i + 3]));
    };
    for (std::size_t at = 8; png.size() >= at + 12;) {
        const std::uint32_t length = at32(at);
        if (length > png.size() - at - 12) break;
        const std::uint32_t crc = crc32(reinterpret_cast<const std::uint8_t*>(png.data()) + at + 4, length + 4);
        for (int k = 0; k < 4; ++k) png[at + 8 + length + k] = static_cast<char>(crc >> (24 - 8 * k));
        at += 12 + std::size_t{length};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file =
        "/dev/shm/invertia-fuzz-image-" + std::to_string(::getpid()) + ".png";
    // Never destroyed: at exit the engine would outlive the pools it draws on.
    static inv::Engine* engine = [] {
        inv::Log::setEchoToStderr(false);
        inv::registerRender();
        inv::EngineConfig config;
        config.headless = true;
        config.resourceDir = INVERTIA_FUZZ_FIXTURES;
        return new inv::Engine(config);
    }();
    {
        std::string png(reinterpret_cast<const char*>(data), size);
        mendChecksums(png);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
    }
    std::string whyNot;
    std::shared_ptr<inv::Texture> texture = inv::Texture::loadFile(file, whyNot);
    if (texture) {
        // What a sprite does with it: the whole picture at the game's scale, in view of the camera.
        if (texture->width() <= 0 || texture->height() <= 0 ||
            texture->pixels().size() != static_cast<std::size_t>(texture->width()) * texture->height() * 4)
            __builtin_trap();
        inv::SceneObject& o = engine->createObject("Sprite");
        o.addComponent<inv::SpriteRenderer>().sprite = inv::Sprite::create(texture, inv::defaultPixelsPerUnit("Fuzz"));
        engine->frame(1.0 / 60.0);
        engine->destroy(&o);
        engine->frame(1.0 / 60.0);
    } else if (whyNot.empty()) {
        __builtin_trap(); // a refusal always says why
    }
    inv::Log::clearHistory();
    return 0;
}
