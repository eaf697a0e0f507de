// A long list inside a mask: the interface reaches only the rows that can show, and whatever
// moves, hides, reorders or unmasks a row, it finds exactly what a walk over every row finds.

#include "tests/support/Harness.h"
#include "tests/support/UiSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace inv;
using harness::FixtureSession;

namespace {

// Ten rows fill the 400 px view. The cases below write positions as plain numbers worked out from
// this height, so changing it means working them out again: row 101, for instance, has its centre
// at -(101.5 * 40) = -4060.
constexpr float kRowHeight = 40;

// A 400x400 view (a mask) at the screen's centre over a list of rows stacked downward from its top,
// each row masked, with an image and a child image.
class ListScene : public FixtureSession {
public:
    // The nesting is canvas, view, content, rows. The step at the end runs a frame over the
    // finished list before a test looks at it.
    explicit ListScene(int rows) : FixtureSession("Plain") {
        SceneObject& canvas = engine().createObject("Canvas");
        canvas.addComponent<Canvas>();
        SceneObject& view = engine().createObject("View", &canvas.transform());
        LayoutRect::addTo(view, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400});
        view.addComponent<RectMask>();
        content = &engine().createObject("Content", &view.transform());
        content->addComponent<LayoutRect>();
        auto& c = *content->getComponent<LayoutRect>();
        // Anchored to the view's top edge with the pivot on that edge, the content grows downward
        // and keeps the view's width. Raising anchoredPosition.y by 4000 lifts it 4000 px, so the
        // view then covers content heights -4000 to -4400, rows 100 to 109.
        c.anchorMin = {0, 1};
        c.anchorMax = {1, 1};
        c.pivot = {0.5f, 1};
        c.sizeDelta = {0, rows * kRowHeight};
        for (int i = 0; i < rows; ++i) addRow(i);
        step();
    }

    SceneObject& addRow(int i) {
        SceneObject& row = engine().createObject("Row " + std::to_string(i), &content->transform());
        // The position is the row's centre, measured down from the content's top: row 0 sits at
        // -20 and covers 0 to -40, row 1 sits at -60. Neighbours touch without overlapping.
        LayoutRect::addTo(row, {0, 1}, {1, 1}, {0, -(i + 0.5f) * kRowHeight}, {0, kRowHeight});
        row.addComponent<Image>();
        row.addComponent<RectMask>();
        SceneObject& mark = engine().createObject("Mark", &row.transform());
        // The mark spans 10 to 30 px from the row's left edge and is lower than the row, so the
        // row's own mask cuts nothing off it until a test moves it.
        LayoutRect::addTo(mark, {0, 0.5f}, {0, 0.5f}, {20, 0}, {20, 20});
        mark.addComponent<Image>();
        rows.push_back(&row);
        return row;
    }

    LayoutRect& rect(int i) { return *rows[static_cast<std::size_t>(i)]->getComponent<LayoutRect>(); }

    // What the walk finds, with the index and with every row walked.
    static std::vector<const Graphic*> graphics(bool indexed) {
        // The switch is global, not part of the scene, so it is put back to true before returning
        // and later walks use the index again.
        ui::setIndexLongLists(indexed);
        std::vector<const Graphic*> out;
        for (const ui::DrawnGraphic& d : ui::collectGraphics()) out.push_back(d.graphic);
        ui::setIndexLongLists(true);
        return out;
    }

    SceneObject* content = nullptr;
    // Held in creation order, which stops matching sibling order once a case reorders rows. An
    // entry stays here after its row is destroyed, so later cases must not use that number.
    std::vector<SceneObject*> rows;
};

TEST(UiList, TheIndexFindsWhatTheWholeWalkFindsWhateverChangesARow) {
    ListScene s(600);
    const std::size_t few = ListScene::graphics(true).size();
    // Ten visible rows with two graphics each make 20, against 1200 in the whole list. The limit
    // leaves room for rows at the view's edges without letting a full walk pass.
    EXPECT_LT(few, 60u) << "a view of ten rows reaches about ten rows, not six hundred";

    // Each change, then the same graphics, in the same order, with and without the index.
    const struct {
        const char* what;
        // Changes pile up on the same scene: from the second case on the list stays scrolled by
        // 4000, and positions in later cases count on that.
        std::function<void(ListScene&)> change;
    } cases[] = {
        {"nothing changed", [](ListScene&) {}},
        {"the content scrolled", [](ListScene& l) { l.content->getComponent<LayoutRect>()->anchoredPosition.y += 4000; }},
        {"a far row moved into view by its rectangle", [](ListScene& l) { l.rect(590).anchoredPosition.y = -4010; }},
        {"a far row moved into view by its transform",
         [](ListScene& l) { l.rows[580]->transform().setLocalPosition({0, 23220 - 4200, 0}); }},
        {"a row grew over the whole view", [](ListScene& l) { l.rect(10).sizeDelta = {0, 30000}; }},
        {"a row scaled", [](ListScene& l) { l.rows[300]->transform().setLocalScale({1, 600, 1}); }},
        {"a row turned", [](ListScene& l) { l.rows[400]->transform().setLocalRotation(30); }},
        {"a row stretched between anchors", [](ListScene& l) { l.rect(450).anchorMin = {0, 0}; }},
        {"a far row's mask switched off, its mark reaching into view",
         [](ListScene& l) {
             // Row 5's centre is at -220, so this puts the mark at -4220, inside the visible -4000
             // to -4400, while the row itself stays far above the view.
             l.rows[5]->transform().find("Mark")->sceneObject().getComponent<LayoutRect>()->anchoredPosition = {20, -4000};
             l.rows[5]->getComponent<RectMask>()->setEnabled(false);
         }},
        {"a far row's mask removed, its mark reaching into view",
         [](ListScene& l) {
             l.rows[6]->transform().find("Mark")->sceneObject().getComponent<LayoutRect>()->anchoredPosition = {20, -4040};
             destroy(l.rows[6]->getComponent<RectMask>());
         }},
        {"a row in view switched off", [](ListScene& l) { l.rows[101]->setActive(false); }},
        {"a row off and on again while far", [](ListScene& l) {
             // The row changes place while it is inactive, so coming back it has to be found at
             // -4090 and not where it last stood.
             l.rows[590]->setActive(false);
             l.rect(590).anchoredPosition.y = -4090;
             l.rows[590]->setActive(true);
         }},
        {"a row in view put first", [](ListScene& l) { l.rows[102]->transform().setAsFirstSibling(); }},
        {"the first row put last", [](ListScene& l) { l.rows[0]->transform().setAsLastSibling(); }},
        {"a row from elsewhere hung in, in view",
         [](ListScene& l) {
             // Built complete outside the list, the row enters through a change of parent and not
             // through creation under the content.
             SceneObject& stray = l.engine().createObject("Stray");
             LayoutRect::addTo(stray, {0, 1}, {1, 1}, {0, -4100}, {0, kRowHeight});
             stray.addComponent<Image>();
             stray.addComponent<RectMask>();
             stray.transform().setParent(&l.content->transform(), false);
         }},
        {"a row in view taken out", [](ListScene& l) { l.rows[103]->transform().setParent(nullptr, false); }},
        {"a row in view destroyed", [](ListScene& l) { destroy(l.rows[104]); }},
        {"a hundred rows added", [](ListScene& l) { for (int i = 600; i < 700; ++i) l.addRow(i); }},
        {"the list hidden and shown", [](ListScene& l) {
             l.content->setActive(false);
             l.content->setActive(true);
         }},
        {"a row's mask switched off while the list was hidden",
         [](ListScene& l) {
             // Row 7's centre is at -300, which brings the mark to -4360. The mask then changes
             // under an inactive parent, and the row must be seen as unmasked once the list
             // returns.
             l.rows[7]->transform().find("Mark")->sceneObject().getComponent<LayoutRect>()->anchoredPosition = {20, -4060};
             l.content->setActive(false);
             l.rows[7]->getComponent<RectMask>()->setEnabled(false);
             l.content->setActive(true);
         }},
    };
    for (const auto& c : cases) {
        c.change(s);
        // The indexed walk comes first, so it has to cope with the change unaided by a full walk.
        // Both run before the step, in the same frame as the change.
        const auto indexed = ListScene::graphics(true), whole = ListScene::graphics(false);
        EXPECT_EQ(indexed, whole) << c.what;
        EXPECT_EQ(ListScene::graphics(true), indexed) << c.what << ": asked again";
        s.step();
    }
    EXPECT_LT(ListScene::graphics(true).size(), 80u) << "after all that, still only what is in view";
}

TEST(UiList, ATapReachesTheRowUnderItWhereverTheListStands) {
    ListScene s(2000);
    // The top, the middle and the very end: 2000 rows are 80000 px tall, and 80000 - 400 = 79600
    // brings the last ten into view.
    for (float scroll : {0.0f, 40000.0f, 79600.0f}) {
        s.content->getComponent<LayoutRect>()->anchoredPosition.y = scroll;
        // The view's top is at y = 160 on the screen; a tap 10 px below it lands on the first row in view.
        std::vector<RaycastResult> hits;
        EventSystem::raycastScreen({640, 170}, hits);
        ASSERT_FALSE(hits.empty()) << scroll;
        // A scroll of 40000 gives row 1000, and 79600 gives row 1990. The tap at x = 640 is far
        // from the mark at the row's left, so the row's own image is the front hit.
        const int expected = static_cast<int>(scroll / kRowHeight);
        EXPECT_EQ(hits.front().sceneObject.get(), s.rows[static_cast<std::size_t>(expected)]) << scroll;
        // Outside the view nothing of the list is hit, though rows lie there.
        EventSystem::raycastScreen({640, 600}, hits);
        // The vector still held the first tap's hits, so this also needs raycastScreen to clear
        // what it is given.
        EXPECT_TRUE(hits.empty()) << scroll;
    }
}

} // namespace
