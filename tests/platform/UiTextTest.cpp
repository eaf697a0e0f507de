// Text labels drawn with SDL_ttf without a display, and the text field built on them; what a label
// shows as its overflow settings say, and what it costs when its text is far longer than its box.

#include "tests/support/Harness.h"
#include "tests/support/UiSupport.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace inv;
using harness::FixtureSession;
using ui_support::find;
using ui_support::RecordingQueue;

namespace {

// Steps through the alpha bytes, every fourth from index 3, and counts any value above zero, so
// the soft edges of glyphs count as ink too.
int opaquePixels(const Texture& t) {
    int n = 0;
    for (std::size_t i = 3; i < t.pixels().size(); i += 4) n += t.pixels()[i] > 0;
    return n;
}

TEST(UiText, ALabelRendersSpanishTextIntoATextureOfPlausibleSize) {
    FixtureSession s("UiText");
    Text* greeting = find<Text>(s.engine(), "Greeting");
    const Texture* t = greeting->texture();
    ASSERT_NE(t, nullptr);
    // One line of 17 characters at 32 px.
    EXPECT_GT(t->width(), 17 * 8);
    // Loose bounds that hold across font details: between 8 and 32 px a character, so 136 to 544
    // px for the line.
    EXPECT_LT(t->width(), 17 * 32);
    EXPECT_GE(t->height(), 32);
    EXPECT_LT(t->height(), 64);
    // Four bytes a texel with no padding between rows, which the index arithmetic below and in
    // opaquePixels relies on.
    ASSERT_EQ(t->pixels().size(), static_cast<std::size_t>(t->width() * t->height() * 4));
    EXPECT_GT(opaquePixels(*t), 300);
    // Glyphs are white; the colour comes with the quad.
    for (std::size_t i = 0; i < t->pixels().size(); i += 4)
        if (t->pixels()[i + 3] == 255) {
            EXPECT_EQ(t->pixels()[i], 255);
            break;
        }

    // The accented letters are real glyphs: each adds width and ink over its plain neighbour.
    Text& probe = s.engine().createObject("Probe", &greeting->transform()).addComponent<Text>();
    probe.fontSize = 32;
    probe.setText("n");
    // Kept as a number because the next setText changes what the probe's texture holds.
    const int plainInk = opaquePixels(*probe.texture());
    probe.setText("ñ");
    EXPECT_GT(opaquePixels(*probe.texture()), plainInk);
    probe.setText("¿¡");
    EXPECT_GT(probe.texture()->width(), 8);

    RecordingQueue q;
    ui::drawCanvases(q);
    bool drawn = false;
    for (const auto& e : q.screen) {
        // Quads are recognised by their texture pointer, which picks the greeting out from the
        // probe and whatever else the canvas draws.
        if (e.quad.texture != t) continue;
        drawn = true;
        ui_support::expectColor(e.quad.color, {1, 0.8f, 0, 1}, "tinted with the label's colour");
        const Rect b = ui_support::boundsOf(e.quad);
        EXPECT_NEAR(b.x + b.width / 2, 640, 1) << "centred in its rectangle";
        EXPECT_NEAR(b.y + b.height / 2, 360, 1);
    }
    // Without this, a draw that left the greeting out would pass, as the checks in the loop would
    // never run.
    EXPECT_TRUE(drawn);
}

// Console rows and stack traces keep CR, CR LF and tabs: they draw and measure as their cleaned forms,
// pixel for pixel, with no box for a control character and no extra line for a CR LF.
TEST(UiText, LineEndsAndTabsMeasureAndDrawAsTheirCleanedForms) {
    struct Case {
        const char* text;
        const char* cleaned;
    };
    FixtureSession s("UiText");
    Text* label = find<Text>(s.engine(), "Greeting");
    // Renders one text in the shared label and copies the result out, since the next call renders
    // into the same label. A text that gives no texture comes back as zero sizes and no pixels.
    auto drawn = [&](const std::string& text) {
        label->setText(text);
        const Texture* t = label->texture();
        struct Drawn {
            int width = 0, height = 0;
            std::vector<std::uint8_t> pixels;
            float preferredWidth = 0;
        } d;
        if (t) d = {t->width(), t->height(), t->pixels(), label->preferredWidth()};
        return d;
    };
    const int oneLine = drawn("A").height;
    for (const Case& c : {Case{"A\r\nB", "A\nB"}, Case{"A\rB", "A\nB"}, Case{"A\r\n\r\nB", "A\n\nB"},
                          Case{"A\tB", "A   B"}, Case{"AB\tC\r\n\tD", "AB  C\n    D"}, Case{"A\n", "A"},
                          Case{"Score\r\n", "Score"}}) {
        SCOPED_TRACE(c.text);
        // Tabs fill up to the next multiple of four columns, counted afresh on each line: after
        // "A" a tab becomes three spaces, after "AB" two, at a line's start four. CR and CR LF
        // each become one line feed, and a line end closing the text is dropped.
        EXPECT_EQ(Text::displayForm(c.text), c.cleaned);
        const auto raw = drawn(c.text), clean = drawn(c.cleaned);
        EXPECT_EQ(raw.width, clean.width);
        EXPECT_EQ(raw.height, clean.height);
        EXPECT_FLOAT_EQ(raw.preferredWidth, clean.preferredWidth);
        EXPECT_TRUE(raw.pixels == clean.pixels) << "drawn alike";
    }
    // The limit is two and a half lines, halfway between the two lines wanted and the three that
    // would appear if CR and LF each broke the line.
    EXPECT_LT(drawn("A\r\nB").height, 3 * oneLine - oneLine / 2) << "two lines tall, not three";
    EXPECT_EQ(drawn("A\n").width, drawn("A").width) << "a trailing line feed does not widen a one-line label";
}

TEST(UiText, WordsWrapWithinTheRectangleWidth) {
    FixtureSession s("UiText");
    Text* narrow = find<Text>(s.engine(), "Narrow");
    const Texture* t = narrow->texture();
    ASSERT_NE(t, nullptr);
    EXPECT_LE(t->width(), 200);
    // Sixty pixels or more, which a text left on one line would not reach.
    EXPECT_GE(t->height(), 3 * 20) << "the sentence needs several lines at 200 px";
    const float wrapped = narrow->preferredHeight();
    // Measuring and drawing must agree exactly, or a layout that reserves the preferred height
    // would not match the texture drawn.
    EXPECT_EQ(wrapped, static_cast<float>(t->height()));
    // No draw follows: the measurement itself has to notice the new width.
    find<LayoutRect>(s.engine(), "Narrow")->sizeDelta.x = 1000;
    EXPECT_LT(narrow->preferredHeight(), wrapped / 2) << "wider, it needs fewer lines";
    EXPECT_GT(narrow->preferredWidth(), 200);
}

TEST(UiText, ALabelRendersAgainOnlyWhenWhatItShowsChanges) {
    FixtureSession s("UiText");
    Text* greeting = find<Text>(s.engine(), "Greeting");
    RecordingQueue q;
    ui::drawCanvases(q);
    ui::drawCanvases(q);
    // Two draws, one rendering: the first makes the texture and the second reuses it.
    EXPECT_EQ(greeting->renderCount(), 1u);
    // Glyphs are rendered white and tinted by the quad, so a new colour needs no new pixels.
    // Setting the same text again must not count as a change either.
    greeting->color = {0, 0, 1, 1};
    greeting->setText(greeting->text());
    ui::drawCanvases(q);
    EXPECT_EQ(greeting->renderCount(), 1u) << "colour and an unchanged text cost no rendering";
    // The version is read before the text changes, because the texture object stays the same and
    // only this number tells that its pixels were replaced.
    const std::uint64_t version = greeting->texture()->version();
    greeting->setText("¡Otra vez!");
    ui::drawCanvases(q);
    EXPECT_EQ(greeting->renderCount(), 2u);
    EXPECT_GT(greeting->texture()->version(), version) << "the same texture gets the new pixels";
    for (auto change : {+[](Text& t) { t.fontSize = 40; }, +[](Text& t) { t.bold = true; },
                        +[](Text& t) { t.alignment = Text::Alignment::UpperRight; }}) {
        // Read afresh on each pass, as the count keeps growing. The fields are plain members
        // written directly, with no setter to announce the change, so the draw has to notice it.
        // The plus before each lambda turns it into a function pointer, giving the list one
        // element type.
        const auto before = greeting->renderCount();
        change(*greeting);
        ui::drawCanvases(q);
        EXPECT_EQ(greeting->renderCount(), before + 1);
    }
}

TEST(UiText, BoldUsesTheBoldFontAndAMissingFontIsReportedOnce) {
    FixtureSession s("UiText");
    Text* greeting = find<Text>(s.engine(), "Greeting");
    // Taken as a number before bold is set, since the label renders again when next asked for its
    // texture.
    const int regular = greeting->texture()->width();
    greeting->bold = true;
    EXPECT_GT(greeting->texture()->width(), regular);

    Text* lost = find<Text>(s.engine(), "Lost");
    lost->font = "Fonts/NoSuchFontHere"; // a name of its own: fonts are looked up once per process
    // A font that can't be found gives no texture and no height, and the label goes on answering
    // without failing.
    EXPECT_EQ(lost->texture(), nullptr);
    EXPECT_EQ(lost->preferredHeight(), 0);
    RecordingQueue q;
    ui::drawCanvases(q);
    ui::drawCanvases(q);
    // The label has been asked for its texture and its height and been drawn twice by now, yet the
    // missing font may appear in the log a single time.
    int reports = 0;
    for (const auto& r : Log::history())
        if (r.message.find("Fonts/NoSuchFontHere") != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);

    // An empty text holds no texture at all, not a blank one, so callers of texture() must expect
    // null here as well as for a missing font.
    greeting->setText("");
    EXPECT_EQ(greeting->texture(), nullptr);
    EXPECT_EQ(greeting->preferredHeight(), 0);
}

TEST(UiText, ATextFieldShowsItsTextAndReportsTheHeightItNeeds) {
    FixtureSession s("UiScroll");
    // A frame has to run first, so that the field is enabled and has passed its text to the label.
    s.step();
    InputField* field = find<InputField>(s.engine(), "Field");
    Text* shown = find<Text>(s.engine(), "Field Text");
    EXPECT_EQ(field->text(), "first");
    EXPECT_EQ(shown->text(), "first") << "the scene's text reaches the label when the field is enabled";
    const float oneLine = field->preferredHeight();
    EXPECT_GT(oneLine, 10);
    field->setText("Division by zero\n  at Player.Update\n  at Engine.frame");
    EXPECT_EQ(shown->text(), field->text());
    // The tolerance of 3 px allows for line spacing that differs a little from the height of a
    // single line.
    EXPECT_NEAR(field->preferredHeight(), 3 * oneLine, 3);
    field->setText("A message\n");
    // Just a lower bound: whether the trailing line feed adds an empty line to the field's height
    // is left open.
    EXPECT_GE(field->preferredHeight(), oneLine);
}

} // namespace

namespace {

// A label of its own under the fixture's canvas: `size` wide and high at the screen's centre.
Text& makeLabel(FixtureSession& s, const std::string& name, Vec2 size, const std::string& text, int fontSize = 20) {
    // The label goes under the scene's existing canvas and stays active after the call. Callers
    // that draw several in turn switch each one off when done with it.
    SceneObject& canvas = *harness::anyObject(s.engine(), "Canvas");
    SceneObject& o = s.engine().createObject(name, &canvas.transform());
    LayoutRect::addTo(o, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
    Text& t = o.addComponent<Text>();
    t.fontSize = fontSize;
    t.setText(text);
    return t;
}

// The screen bounds of the quad drawn for `label`, or nothing.
std::optional<Rect> drawnBounds(Text& label) {
    // Draws every canvas, then finds the label's quad by its texture. The result is empty both
    // when the label has no texture and when no quad used it, so callers must test it before
    // reading the bounds.
    RecordingQueue q;
    ui::drawCanvases(q);
    const Texture* t = label.texture();
    for (const auto& e : q.screen)
        if (t && e.quad.texture == t) return ui_support::boundsOf(e.quad);
    return std::nullopt;
}

// Repeats "flip gravity gravity ", 21 bytes a round, then cuts to the exact length, possibly
// inside a word: 400 bytes are 19 rounds and a lone "f". The text is plain ASCII, so the cut can't
// split a character.
std::string wordsOf(std::size_t bytes) {
    std::string out;
    for (int i = 0; out.size() < bytes; ++i) out += (i % 3 ? "gravity " : "flip ");
    out.resize(bytes);
    return out;
}

} // namespace

TEST(UiText, WhatALabelShowsFollowsItsOverflowSettings) {
    using H = Text::HorizontalOverflow;
    using V = Text::VerticalOverflow;
    FixtureSession s("UiText");
    const Rect box{490, 340, 300, 40}; // a 300x40 rectangle at the centre of the 1280x720 screen
    const std::string threeLines = "first line\nsecond line\nthird line";
    const std::string longLine = wordsOf(400);
    const struct {
        const char* what;
        std::string text;
        H horizontal;
        V vertical;
        Text::Alignment alignment;
        // Zero stands for several lines whose number depends on the font, checked below by a
        // minimum height.
        int lines;       // lines drawn
        bool insideBox;  // drawn wholly inside the rectangle
    } cases[] = {
        {"lines past the bottom show", threeLines, H::Wrap, V::Overflow, Text::Alignment::UpperLeft, 3, false},
        {"only the whole lines that fit", threeLines, H::Wrap, V::Truncate, Text::Alignment::UpperLeft, 1, true},
        {"a long line wraps", longLine, H::Wrap, V::Overflow, Text::Alignment::UpperLeft, 0, false},
        {"a long line wraps, cut to the box", longLine, H::Wrap, V::Truncate, Text::Alignment::UpperLeft, 1, true},
        {"a long line is cut at the sides", longLine, H::Cut, V::Overflow, Text::Alignment::UpperLeft, 1, true},
        {"taller than its box, a centred text starts at the top", threeLines, H::Wrap, V::Overflow,
         Text::Alignment::MiddleCenter, 3, false},
        {"truncated, the lines that fit are centred", threeLines, H::Wrap, V::Truncate, Text::Alignment::MiddleCenter, 1, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        Text& label = makeLabel(s, "Case " + std::to_string(n++), {box.width, box.height}, c.text);
        label.horizontalOverflow = c.horizontal;
        label.verticalOverflow = c.vertical;
        label.alignment = c.alignment;
        // Measured before the two helper labels below exist, so this case's own helpers are not on
        // the canvas when its label is drawn.
        const auto b = drawnBounds(label);
        ASSERT_TRUE(b) << c.what;
        const float lineHeight = makeLabel(s, "One line", {box.width, box.height}, "A").preferredHeight();
        // The distance from one line to the next, got as the height of two lines less that of one.
        // It can differ from the height of a line, so n lines take (n - 1) * skip + lineHeight:
        // three lines are two skips and one line height.
        const float skip = makeLabel(s, "Two lines", {box.width, box.height}, "A\nB").preferredHeight() - lineHeight;
        if (c.lines > 0) EXPECT_NEAR(b->height, (c.lines - 1) * skip + lineHeight, 1) << c.what;
        else EXPECT_GT(b->height, 3 * skip) << c.what << ": several lines";
        EXPECT_LE(b->width, box.width + 1) << c.what;
        // Leaves out one kind of case: a centred text cut to its box, whose top lies below the
        // box's top. A centred text taller than its box is still checked, as centring it would
        // push its first line out above the rectangle.
        if (c.alignment != Text::Alignment::MiddleCenter || !c.insideBox) {
            EXPECT_NEAR(b->y, box.y, 1) << c.what << ": from the rectangle's top";
        }
        // These bounds have no slack, unlike the width check above: a truncated or cut text may
        // not stick out by even a pixel.
        if (c.insideBox) {
            EXPECT_GE(b->x, box.x) << c.what;
            EXPECT_GE(b->y, box.y) << c.what;
            EXPECT_LE(b->x + b->width, box.x + box.width) << c.what;
            EXPECT_LE(b->y + b->height, box.y + box.height) << c.what;
        }
        // Keeps finished cases out of the draws that follow.
        label.sceneObject().setActive(false);
    }
}

TEST(UiText, AHugeLabelLaysOutAndHoldsOnlyWhatItsBoxShows) {
    FixtureSession s("UiText");
    const struct {
        const char* what;
        std::string text;
        Text::HorizontalOverflow horizontal;
    } cases[] = {
        {"a megabyte of words", wordsOf(1 << 20), Text::HorizontalOverflow::Wrap},
        {"a megabyte of one word", std::string(1 << 20, 'w'), Text::HorizontalOverflow::Wrap},
        {"a megabyte of one line, cut", std::string(1 << 20, 'w'), Text::HorizontalOverflow::Cut},
        {"a megabyte of line feeds and words", [] {
             // A short line and an empty one, 23 bytes a round. No line comes near the box's
             // width, so it is the height that has to stop the layout.
             std::string t;
             while (t.size() < (1u << 20)) t += "at Spawner::onFrame()\n\n";
             return t;
         }(), Text::HorizontalOverflow::Wrap},
        {"a megabyte of bytes that are not UTF-8", std::string(1 << 20, '\xff'), Text::HorizontalOverflow::Wrap},
        {"a megabyte of glyphs without width", [] {
             // Glyphs that add no width never fill a line, so the box's width alone can't end the
             // layout of this text.
             std::string t;
             while (t.size() < (1u << 20)) t += "\xcc\x81"; // a combining accent, alone
             return t;
         }(), Text::HorizontalOverflow::Wrap},
        {"a megabyte of tabs", std::string(1 << 20, '\t'), Text::HorizontalOverflow::Cut},
        {"a megabyte of spaces", std::string(1 << 20, ' '), Text::HorizontalOverflow::Wrap},
        {"a megabyte of NULs", std::string(1 << 20, '\0'), Text::HorizontalOverflow::Wrap},
        {"a megabyte of NULs, cut", std::string(1 << 20, '\0'), Text::HorizontalOverflow::Cut},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The box is small beside the text: 400x100 px at font size 14 shows a handful of lines
        // out of a megabyte.
        Text& label = makeLabel(s, "Huge " + std::to_string(n++), {400, 100}, c.text, 14);
        label.horizontalOverflow = c.horizontal;
        label.verticalOverflow = Text::VerticalOverflow::Truncate;
        RecordingQueue q;
        ui::drawCanvases(q);
        ui::drawCanvases(q);
        // A sixteenth of the text's 1,048,576 bytes at most, so the work and memory follow the box
        // and not the length of the text.
        EXPECT_LT(label.laidOutBytes(), 64u * 1024) << c.what;
        // At most one, not exactly one, because a text with nothing to show may need no rendering.
        // The null check on the texture below allows for the same.
        EXPECT_LE(label.renderCount(), 1u) << c.what << ": drawn twice, rendered once";
        if (const Texture* t = label.texture()) {
            EXPECT_LE(t->width(), 400) << c.what;
            EXPECT_LE(t->height(), 100) << c.what;
        }
        label.sceneObject().setActive(false);
    }
}

TEST(UiText, ALabelThatCantBeSeenHoldsNoTexture) {
    FixtureSession s("UiText");
    SceneObject& canvas = *harness::anyObject(s.engine(), "Canvas");
    SceneObject& view = s.engine().createObject("View", &canvas.transform());
    LayoutRect::addTo(view, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100});
    view.addComponent<RectMask>();
    SceneObject& o = s.engine().createObject("Inside", &view.transform());
    // At 180x40 the label fits wholly inside the 200x100 mask, so it starts out visible.
    LayoutRect& rect = LayoutRect::addTo(o, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {180, 40});
    Text& label = o.addComponent<Text>();
    label.setText("in view");
    RecordingQueue q;
    ui::drawCanvases(q);
    EXPECT_GT(label.textureBytes(), 0u);

    // The label now spans 280 to 320 px above the view's centre, while the mask reaches 50.
    rect.anchoredPosition = {0, 300}; // wholly outside the mask
    ui::drawCanvases(q);
    EXPECT_EQ(label.textureBytes(), 0u) << "scrolled out of its mask";
    // Asking for the texture doesn't bring it back: while the label is out of sight, texture()
    // must give null and not render on demand.
    EXPECT_EQ(label.texture(), nullptr);

    rect.anchoredPosition = {0, 0};
    ui::drawCanvases(q);
    EXPECT_GT(label.textureBytes(), 0u) << "back in view";
    view.setActive(false);
    // Checked with no draw in between, unlike the other cases: switching off a parent has to let
    // go of the texture by itself.
    EXPECT_EQ(label.textureBytes(), 0u) << "under an inactive parent";
    view.setActive(true);
    ui::drawCanvases(q);
    EXPECT_GT(label.textureBytes(), 0u);
    canvas.getComponent<Canvas>()->setEnabled(false);
    // The label is still active here and inside its mask. A draw that skips its canvas has to
    // release the texture all the same.
    ui::drawCanvases(q);
    EXPECT_EQ(label.textureBytes(), 0u) << "its canvas no longer drawn";
}
