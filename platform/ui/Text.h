#pragma once
// A text label, drawn with SDL_ttf from a font under resources/ (UTF-8 text, line feeds kept).
// The label lays out and renders only what can be seen of it: the lines and the part of each line
// that lie inside its rectangle (as its overflow settings say) and inside the masks above it and
// the screen. A label of a million characters in a small box costs what the box shows. What it
// shows is rendered once into a texture of white glyphs and tinted with its colour when drawn, so
// only a change of the text, the font, its size, boldness, alignment, overflow, the rectangle or
// the part in view renders it again; colour and alpha changes cost nothing. A label that can't be
// seen (wholly outside its masks, under an inactive parent, switched off) holds no texture.
// Works without a display.
//
// Scene fields: "text", "fontSize" (pixels, default 14), "color", "raycastTarget",
// "alignment" ("UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
// "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"), "font" (a resource path
// without extension, default "Fonts/DejaVuSans"; bold uses "<font>-Bold" when that
// file exists, else a synthesised bold), "bold",
// "horizontalOverflow": "Wrap" (the default: words wrap within the rectangle's width, a word
//   wider than it is broken; a rectangle narrower than a pixel does not wrap) or "Cut" (lines are
//   not wrapped and are cut at the rectangle's sides),
// "verticalOverflow": "Overflow" (the default: lines past the rectangle's bottom still show, as
//   far as the masks above let them) or "Truncate" (only the lines that fit wholly in the
//   rectangle show).
// Text taller than its rectangle shows its beginning: it starts at the rectangle's top whatever
// the vertical alignment (truncated, the lines that fit are aligned as a block).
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
    enum class HorizontalOverflow { Wrap, Cut };
    enum class VerticalOverflow { Overflow, Truncate };

    int fontSize = 14;
    std::string font = "Fonts/DejaVuSans";
    bool bold = false;
    Alignment alignment = Alignment::UpperLeft;
    HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
    VerticalOverflow verticalOverflow = VerticalOverflow::Overflow;

    Text();
    ~Text() override;
    const std::string& text() const { return text_; }
    void setText(std::string text);

    // The label as it would be drawn now, within its rectangle and the masks above it: null for an
    // empty text, a missing font or a label of which nothing can be seen.
    const Texture* texture();
    // Bytes of the texture the label holds now (0 when it holds none).
    std::size_t textureBytes() const;
    // Height the whole text needs at the rectangle's present width (0 for an empty text).
    float preferredHeight();
    // Width of the longest line, unwrapped.
    float preferredWidth();
    // The text as it is measured and drawn: CR LF and a lone CR are one line end, tabs are spaces to
    // the next stop of four columns, and line ends at the very end go (they would only widen a label).
    static std::string displayForm(const std::string& text);
    // How many times the label has been rendered (for tests and the frame budget).
    std::uint64_t renderCount() const { return renderCount_; }
    // Bytes of its text that the label has looked at to lay it out, since the text was last set.
    std::uint64_t laidOutBytes() const;

    void buildQuads(const Rect& localRect, std::vector<UiLocalQuad>& out) override;
    void buildVisibleQuads(const Rect& localRect, const Rect& visible, std::vector<UiLocalQuad>& out) override;
    void onDisable() override;

    // A pass over the canvases: the labels that hold a texture but were not drawn in it give it back
    // at its end (they scrolled out of view, or their canvas went).
    static void beginDrawPass();
    static void endDrawPass();
    static void describe(ComponentTypeBuilder<Text>& type);

private:
    struct Layout; // the lines laid out so far, kept while the text and the font stay

    const Texture* renderVisible(const Rect& localRect, const Rect& visible);
    void releaseTexture();
    void dropTexture();
    Layout* layoutFor(void* font, int wrapWidth);

    std::string text_;
    std::uint64_t textVersion_ = 1;
    std::shared_ptr<Texture> texture_;
    std::unique_ptr<Layout> layout_;
    struct Key {
        std::uint64_t textVersion = 0;
        void* font = nullptr;
        int horizontal = 0, vertical = 0, hOverflow = 0, vOverflow = 0;
        Rect rect;
        int window[4] = {0, 0, 0, 0};
        bool operator==(const Key& o) const;
    };
    Key rendered_;
    bool hasRendered_ = false;
    bool textureValid_ = false;
    std::vector<std::uint8_t> spare_; // the texture's previous pixels, room for the next rendering
    std::uint64_t renderCount_ = 0;
    int placedLeft_ = 0, placedBottom_ = 0; // where the texture lies in the label's own space
    std::uint64_t drawnInPass_ = 0;
    bool listed_ = false; // in the list of labels holding a texture
};

} // namespace inv
