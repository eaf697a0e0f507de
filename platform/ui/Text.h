#pragma once
// A text label, drawn with SDL_ttf from a font under resources/ (UTF-8 text,
// words wrapped within the rectangle's width, line feeds kept). The label is
// rendered once into a texture of white glyphs and tinted with its colour when
// drawn, so only a change of the text, the font, its size, boldness, alignment or
// the rectangle's width renders it again; colour and alpha changes cost nothing.
// Works without a display.
//
// Scene fields: "text", "fontSize" (pixels, default 14), "color", "raycastTarget",
// "alignment" ("UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
// "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"), "font" (a resource path
// without extension, default "Fonts/DejaVuSans"; bold uses "<font>-Bold" when that
// file exists, else a synthesised bold), "bold".
// Fonts are looked up under the engine's resource folder, then under resourceRoot().

#include "platform/ui/Graphic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace inv {

class Text : public Graphic {
public:
    enum class Alignment { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

    int fontSize = 14;
    std::string font = "Fonts/DejaVuSans";
    bool bold = false;
    Alignment alignment = Alignment::UpperLeft;

    Text();
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

    // The rendered label for the present settings and width: null for an empty text or a missing font.
    const Texture* texture();
    // Height the text needs at the rectangle's present width (0 for an empty text).
    float preferredHeight();
    // Width of the longest line, unwrapped.
    float preferredWidth();
    // The text as it is measured and drawn: CR LF and a lone CR are one line end, tabs are spaces to
    // the next stop of four columns, and line ends at the very end go (they would only widen a label).
    static std::string displayForm(const std::string& text);
    // How many times the label has been rendered (for tests and the frame budget).
    std::uint64_t renderCount() const { return renderCount_; }

    void buildQuads(const Rect& localRect, std::vector<UiLocalQuad>& out) override;
    static void describe(ComponentTypeBuilder<Text>& type);

private:
    const Texture* renderAt(int wrapWidth);
    int currentWrapWidth() const;

    std::string text_;
    std::string shown_; // displayForm(text_) of the last rendering
    std::shared_ptr<Texture> texture_;
    struct Key {
        std::string text, font;
        int size = 0, wrap = 0;
        bool bold = false;
        int horizontal = 0;
        bool operator==(const Key&) const = default;
    };
    Key rendered_;
    std::vector<std::uint8_t> spare_; // the texture's previous pixels, room for the next rendering
    bool hasRendered_ = false;
    bool textureValid_ = false;
    std::uint64_t renderCount_ = 0;
};

} // namespace inv
