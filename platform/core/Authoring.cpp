#include "platform/core/Authoring.h"

#include "platform/core/Engine.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/SceneFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace inv::Authoring {

namespace {

void validateTree(SceneObject& object, int& count) {
    ++count;
    // Copied first: a handler may add or remove components of its own object.
    std::vector<Component*> components;
    for (const auto& c : object.components()) components.push_back(c.get());
    for (Component* c : components) Engine::callHandler(*c, "onValidate", [c] { c->onValidate(); });
    // The child count is read afresh each time round, as a handler may reparent.
    for (int i = 0; i < object.transform().childCount(); ++i)
        validateTree(object.transform().getChild(i)->sceneObject(), count);
}

// A float as the shortest decimal that reads back as the same float (2, 0.1, -4.5), so a
// value written back looks like one typed by hand rather than 0.10000000149011612.
std::string numberText(float v) {
    if (v == std::trunc(v) && std::fabs(v) < 1e9f) return std::to_string(static_cast<long long>(v));
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Where each value of a JSON text lies, so that a change rewrites only its own bytes and the
// rest of a hand-kept file (its layout, 0.10, 1e2, \u00e9) stays as it was.
struct Span {
    enum class Kind { Object, Array, Scalar };
    struct Member;
    Kind kind = Kind::Scalar;
    std::size_t begin = 0, end = 0; // the value's text, [begin, end)
    std::vector<Member> members;    // of an object, in the text's order
    std::vector<Span> items;        // of an array

    // The last member of that name, the one the scene reader keeps.
    const Span* member(const std::string& key) const;
};

struct Span::Member {
    std::string key; // decoded
    std::size_t keyBegin = 0;
    Span value;
};

const Span* Span::member(const std::string& key) const {
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->key == key) return &it->value;
    return nullptr;
}

// Reads the spans of a text the JSON reader has already accepted.
class Scanner {
public:
    explicit Scanner(const std::string& text) : t_(text) {}

    Span document() {
        if (t_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3; // the reader skips a byte-order mark too
        space();
        return value(0);
    }

private:
    [[noreturn]] void fail() const {
        throw SceneError("unexpected text at byte " + std::to_string(i_) + " while placing the changes");
    }
    char peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }
    void expect(char c) {
        if (peek() != c) fail();
        ++i_;
    }
    void space() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
    }
    // Past the closing quote of the string that starts here.
    void skipString() {
        expect('"');
        while (i_ < t_.size() && t_[i_] != '"') i_ += t_[i_] == '\\' ? 2 : 1;
        expect('"');
    }
    // The comma-separated entries of the object or list opening here, each read by `entry`.
    template <class Entry>
    void entries(char close, Entry entry) {
        ++i_;
        space();
        if (peek() == close) {
            ++i_;
            return;
        }
        for (;;) {
            entry();
            space();
            if (peek() != ',') break;
            ++i_;
            space();
        }
        expect(close);
    }
    Span value(int depth) {
        if (depth > SceneFile::kMaxJsonNesting) fail();
        Span s;
        s.begin = i_;
        const char c = peek();
        if (c == '{') {
            s.kind = Span::Kind::Object;
            entries('}', [&] {
                Span::Member m;
                m.keyBegin = i_;
                skipString();
                const std::string raw = t_.substr(m.keyBegin, i_ - m.keyBegin);
                m.key = raw.find('\\') == std::string::npos ? raw.substr(1, raw.size() - 2)
                                                             : nlohmann::json::parse(raw).get<std::string>();
                space();
                expect(':');
                space();
                m.value = value(depth + 1);
                s.members.push_back(std::move(m));
            });
        } else if (c == '[') {
            s.kind = Span::Kind::Array;
            entries(']', [&] { s.items.push_back(value(depth + 1)); });
        } else if (c == '"') {
            skipString();
        } else {
            const std::size_t from = i_;
            while (i_ < t_.size() && std::string_view(",]} \t\r\n").find(t_[i_]) == std::string_view::npos) ++i_;
            if (i_ == from) fail();
        }
        s.end = i_;
        return s;
    }

    const std::string& t_;
    std::size_t i_ = 0;
};

struct Edit {
    std::size_t at = 0, length = 0; // the bytes replaced (none for an insertion)
    std::string text;
};

struct Walk {
    const std::string& text;
    const std::map<const SceneObject*, Vec3>& before;
    std::vector<Edit> edits;
    int moved = 0;

    void replace(const Span& s, std::string with) { edits.push_back({s.begin, s.end - s.begin, std::move(with)}); }

    // A new member at the end of an object, laid out like the last one there.
    void addMember(const Span& object, const std::string& member) {
        if (object.members.empty()) {
            edits.push_back({object.begin + 1, 0, member});
            return;
        }
        const Span::Member& last = object.members.back();
        std::size_t lead = last.keyBegin;
        while (lead > object.begin + 1 && std::string_view(" \t\r\n").find(text[lead - 1]) != std::string_view::npos) --lead;
        std::string gap = text.substr(lead, last.keyBegin - lead);
        if (gap.empty()) gap = " ";
        edits.push_back({last.value.end, 0, "," + gap + member});
    }

    void movePosition(const Span& node, const Vec3& was, const Vec3& now) {
        const float a[3] = {was.x, was.y, was.z};
        const float b[3] = {now.x, now.y, now.z};
        for (float v : b)
            if (!std::isfinite(v)) throw std::runtime_error("a part moved to a position that is not a number");
        const Span* p = node.member("position");
        if (!p) {
            addMember(node, "\"position\": [" + numberText(b[0]) + ", " + numberText(b[1]) + ", " + numberText(b[2]) + "]");
            return;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            if (a[k] == b[k]) continue;
            if (p->kind == Span::Kind::Array) {
                // [x, y] leaves z at 0: a z that moved is added after y.
                if (k < p->items.size()) replace(p->items[k], numberText(b[k]));
                else if (!p->items.empty()) edits.push_back({p->items.back().end, 0, ", " + numberText(b[k])});
            } else if (p->kind == Span::Kind::Object) {
                const std::string axis(1, "xyz"[k]);
                if (const Span* m = p->member(axis)) replace(*m, numberText(b[k]));
                else addMember(*p, "\"" + axis + "\": " + numberText(b[k]));
            }
        }
    }

    void visit(const Span& node, const SceneObject& object) {
        if (node.kind != Span::Kind::Object) return;
        const Vec3 now = object.transform().localPosition();
        auto it = before.find(&object);
        if (it != before.end() && !(it->second == now)) {
            movePosition(node, it->second, now);
            ++moved;
        }
        // A template instance's children come from the template file, not from this one.
        if (node.member("prefab")) return;
        const Span* children = node.member("children");
        if (!children || children->kind != Span::Kind::Array) return;
        const auto& kids = object.transform().children();
        for (std::size_t i = 0; i < children->items.size() && i < kids.size(); ++i)
            visit(children->items[i], kids[i]->sceneObject());
    }
};

std::string applied(std::string text, std::vector<Edit> edits) {
    // From the end backwards, so the offsets still to come stay where they were.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    for (const Edit& e : edits) text.replace(e.at, e.length, e.text);
    return text;
}

} // namespace

void validate(SceneObject& object) {
    int count = 0;
    validateTree(object, count);
}

FileResult validateFile(const std::filesystem::path& file) {
    Engine& engine = Engine::current();
    // Checked before it is read: a FIFO would hang the command and a folder is no file at all.
    const std::string text = Files::readRegular(file, Files::kMaxSceneFileBytes, "the file");
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        throw SceneError(file.string() + ": not valid JSON: " + e.what());
    }
    const bool scene = doc.is_object() && doc.contains("objects") && !doc.contains("components") &&
                       !doc.contains("children") && !doc.contains("prefab");

    std::vector<std::unique_ptr<SceneObject>> objects;
    if (scene) objects = SceneFile::loadScene(engine, file).objects;
    else objects = SceneFile::loadTemplate(engine, file, file.stem().string());

    std::map<const SceneObject*, Vec3> before;
    std::vector<SceneObject*> roots;
    for (const auto& o : objects) {
        before[o.get()] = o->transform().localPosition();
        if (!o->transform().parent()) roots.push_back(o.get());
    }
    FileResult result;
    for (SceneObject* root : roots) validateTree(*root, result.objects);

    const Span top = Scanner(text).document();
    Walk walk{text, before, {}, 0};
    if (scene) {
        if (const Span* list = top.member("objects"))
            for (std::size_t i = 0; i < list->items.size() && i < roots.size(); ++i) walk.visit(list->items[i], *roots[i]);
    } else if (!roots.empty()) {
        walk.visit(top, *roots.front());
    }
    result.moved = walk.moved;
    // Written beside and renamed over the real file (through a link, which stays a link).
    if (result.moved > 0) Files::write(file, applied(text, std::move(walk.edits)), "the file");
    return result;
}

} // namespace inv::Authoring
