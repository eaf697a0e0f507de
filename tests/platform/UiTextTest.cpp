// Text labels drawn with SDL_ttf without a display, and the text field built on them.

#include "tests/support/Harness.h"
#include "tests/support/UiSupport.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

using namespace inv;
using harness::FixtureSession;
using ui_support::find;
using ui_support::RecordingQueue;

namespace {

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
    EXPECT_LT(t->width(), 17 * 32);
    EXPECT_GE(t->height(), 32);
    EXPECT_LT(t->height(), 64);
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
    const int plainInk = opaquePixels(*probe.texture());
    probe.setText("ñ");
    EXPECT_GT(opaquePixels(*probe.texture()), plainInk);
    probe.setText("¿¡");
    EXPECT_GT(probe.texture()->width(), 8);

    RecordingQueue q;
    ui::drawCanvases(q);
    bool drawn = false;
    for (const auto& e : q.screen) {
        if (e.quad.texture != t) continue;
        drawn = true;
        ui_support::expectColor(e.quad.color, {1, 0.8f, 0, 1}, "tinted with the label's colour");
        const Rect b = ui_support::boundsOf(e.quad);
        EXPECT_NEAR(b.x + b.width / 2, 640, 1) << "centred in its rectangle";
        EXPECT_NEAR(b.y + b.height / 2, 360, 1);
    }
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
        EXPECT_EQ(Text::displayForm(c.text), c.cleaned);
        const auto raw = drawn(c.text), clean = drawn(c.cleaned);
        EXPECT_EQ(raw.width, clean.width);
        EXPECT_EQ(raw.height, clean.height);
        EXPECT_FLOAT_EQ(raw.preferredWidth, clean.preferredWidth);
        EXPECT_TRUE(raw.pixels == clean.pixels) << "drawn alike";
    }
    EXPECT_LT(drawn("A\r\nB").height, 3 * oneLine - oneLine / 2) << "two lines tall, not three";
    EXPECT_EQ(drawn("A\n").width, drawn("A").width) << "a trailing line feed does not widen a one-line label";
}

TEST(UiText, WordsWrapWithinTheRectangleWidth) {
    FixtureSession s("UiText");
    Text* narrow = find<Text>(s.engine(), "Narrow");
    const Texture* t = narrow->texture();
    ASSERT_NE(t, nullptr);
    EXPECT_LE(t->width(), 200);
    EXPECT_GE(t->height(), 3 * 20) << "the sentence needs several lines at 200 px";
    const float wrapped = narrow->preferredHeight();
    EXPECT_EQ(wrapped, static_cast<float>(t->height()));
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
    EXPECT_EQ(greeting->renderCount(), 1u);
    greeting->color = {0, 0, 1, 1};
    greeting->setText(greeting->text());
    ui::drawCanvases(q);
    EXPECT_EQ(greeting->renderCount(), 1u) << "colour and an unchanged text cost no rendering";
    const std::uint64_t version = greeting->texture()->version();
    greeting->setText("¡Otra vez!");
    ui::drawCanvases(q);
    EXPECT_EQ(greeting->renderCount(), 2u);
    EXPECT_GT(greeting->texture()->version(), version) << "the same texture gets the new pixels";
    for (auto change : {+[](Text& t) { t.fontSize = 40; }, +[](Text& t) { t.bold = true; },
                        +[](Text& t) { t.alignment = Text::Alignment::UpperRight; }}) {
        const auto before = greeting->renderCount();
        change(*greeting);
        ui::drawCanvases(q);
        EXPECT_EQ(greeting->renderCount(), before + 1);
    }
}

TEST(UiText, BoldUsesTheBoldFontAndAMissingFontIsReportedOnce) {
    FixtureSession s("UiText");
    Text* greeting = find<Text>(s.engine(), "Greeting");
    const int regular = greeting->texture()->width();
    greeting->bold = true;
    EXPECT_GT(greeting->texture()->width(), regular);

    Text* lost = find<Text>(s.engine(), "Lost");
    lost->font = "Fonts/NoSuchFontHere"; // a name of its own: fonts are looked up once per process
    EXPECT_EQ(lost->texture(), nullptr);
    EXPECT_EQ(lost->preferredHeight(), 0);
    RecordingQueue q;
    ui::drawCanvases(q);
    ui::drawCanvases(q);
    int reports = 0;
    for (const auto& r : Log::history())
        if (r.message.find("Fonts/NoSuchFontHere") != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);

    greeting->setText("");
    EXPECT_EQ(greeting->texture(), nullptr);
    EXPECT_EQ(greeting->preferredHeight(), 0);
}

TEST(UiText, ATextFieldShowsItsTextAndReportsTheHeightItNeeds) {
    FixtureSession s("UiScroll");
    s.step();
    InputField* field = find<InputField>(s.engine(), "Field");
    Text* shown = find<Text>(s.engine(), "Field Text");
    EXPECT_EQ(field->text(), "first");
    EXPECT_EQ(shown->text(), "first") << "the scene's text reaches the label when the field is enabled";
    const float oneLine = field->preferredHeight();
    EXPECT_GT(oneLine, 10);
    field->setText("Division by zero\n  at Player.Update\n  at Engine.frame");
    EXPECT_EQ(shown->text(), field->text());
    EXPECT_NEAR(field->preferredHeight(), 3 * oneLine, 3);
    field->setText("A message\n");
    EXPECT_GE(field->preferredHeight(), oneLine);
}

} // namespace
