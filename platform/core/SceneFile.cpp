/*
 * Turns the JSON text of a scene or template into a list of live objects, and refuses bad input
 * with a SceneError that says where it is. Text is read, checked for nesting depth and parsed,
 * then a Builder works in two passes: it creates the objects and components, and after that sets
 * the component fields, so that a field can refer to an object further down. Templates placed in a
 * scene are fetched through the engine and copied. Limits on depth, object count and coordinates
 * are checked along the way, and one Builder serves one file.
 */
#include "platform/core/FieldReflection.h"
#include "platform/core/SceneFile.h"

#include "platform/core/Files.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace inv::SceneFile {

namespace {

std::string lineAndColumn(const std::string& text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

std::string readFile(const std::filesystem::path& file, const char* what) {
    try {
        return Files::readRegular(file, Files::kMaxSceneFileBytes, what);
    } catch (const Files::FileError& e) {
        // Changed to a SceneError, so callers have one kind of failure to catch for reading and
        // for parsing.
        throw SceneError(e.what());
    }
}

// A range no placement or size in a level comes near, and far inside what the
// physics library can work with: a box of 1e20 aborts it outright.
constexpr float kLargestCoordinate = 1e6f;
constexpr float kLargestScale = 1e4f;

// Uses %g to keep limits short in messages: 1e4 prints as 10000 and 1e6 as 1e+06.
std::string numberText(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

void checkRange(const Vec3& v, float largest, const char* what) {
    // The test is written as "not within" because a comparison with NaN is false, so NaN is
    // refused too.
    for (float c : {v.x, v.y, v.z})
        if (!(std::fabs(c) <= largest))
            throw FieldError(std::string("\"") + what + "\" must lie within -" + numberText(largest) + " .. " +
                             numberText(largest) + ", not " + numberText(c));
}

// Height of an object tree; bounded, since every tree was built under the depth limit.
int heightOf(const Transform& t) {
    // An object without children has height 1.
    int tallest = 0;
    for (const Transform* child : t.children()) tallest = std::max(tallest, heightOf(*child));
    return tallest + 1;
}

// Nesting of lists and objects in the text, checked before the JSON reader (and
// everything that walks its result) recurses that deep.
void checkNesting(const std::string& text, const std::string& label) {
    // Counts open brackets outside strings. It doesn't check that they match; the JSON reader does
    // that afterwards.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the character after a backslash, so an escaped quote doesn't end the string
            // and later brackets are still counted correctly.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonNesting)
                throw SceneError(label + ": nested deeper than " + std::to_string(kMaxJsonNesting) + " levels at " +
                                 lineAndColumn(text, i));
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

// Builds the objects of one file. Call buildObjects or buildObject first, then applyFields, then
// take. The pending fields point into the parsed JSON, so the document has to stay alive until
// applyFields has returned.
class Builder final : public LoadContext {
public:
    Builder(Engine& engine, std::string label) : engine_(engine), label_(std::move(label)) {}

    void buildObjects(const Json& list, const std::string& where) {
        if (!list.is_array()) fail(where, "\"objects\" must be a list");
        for (std::size_t i = 0; i < list.size(); ++i)
            buildObject(list[i], nullptr, where + "objects[" + std::to_string(i) + "]", 1);
    }

    // `depth`: 1 for a root object.
    SceneObject* buildObject(const Json& j, Transform* parent, const std::string& place, int depth) {
        static const std::set<std::string> known = {"name", "id", "tag", "active", "layer", "position", "rotation",
                                                    "scale", "components", "children", "prefab", "comment"};
        if (!j.is_object()) fail(place, "an object must be a JSON object");
        const std::string name = j.contains("name") ? text(j["name"], place, "name") : "SceneObject";
        // An unnamed template instance is known by its template in messages.
        const bool unnamedCopy = !j.contains("name") && j.contains("prefab") && j["prefab"].is_string();
        const std::string here =
            place + " '" + (unnamedCopy ? Files::printable(j["prefab"].get<std::string>()) : name) + "'";
        // Unknown keys are refused, so a misspelt one is reported and not silently ignored.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!known.count(it.key())) fail(here, "unknown key \"" + it.key() + "\"");

        if (depth > kMaxObjectDepth)
            fail(here, "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");

        SceneObject* object = nullptr;
        if (j.contains("prefab")) {
            if (j.contains("components") || j.contains("children"))
                fail(here, "a template instance can't list components or children");
            const std::string path = text(j["prefab"], here, "prefab");
            SceneObject* tmpl = templateAt(path, here);
            // The template's root sits at `depth` itself, hence the - 1: a template of height 3
            // placed at depth 4 reaches level 6.
            if (depth - 1 + heightOf(tmpl->transform()) > kMaxObjectDepth)
                fail(here, "template '" + path + "' placed here nests objects deeper than " +
                               std::to_string(kMaxObjectDepth) + " levels");
            // Counted before the copy is made, so a load over the limit stops without building
            // those objects.
            countObjects(weightOf(*tmpl), here);
            auto copy = engine_.copyDetached(*tmpl);
            // The first entry is taken as the copy's root. The pointer stays good when the owners
            // move into objects_ below, since the objects themselves don't move.
            object = copy.front().get();
            object->setName(j.contains("name") ? name : tmpl->name());
            for (auto& o : copy) objects_.push_back(std::move(o));
            if (parent) object->transform().setParent(parent, false);
        } else {
            countObjects(1, here);
            objects_.push_back(std::make_unique<SceneObject>(name));
            object = objects_.back().get();
            if (parent) object->transform().setParent(parent, false);
        }
        if (j.contains("id")) {
            const std::string id = text(j["id"], here, "id");
            // emplace leaves the first entry in place when the id is taken, and its false result
            // reports the duplicate. Ids are kept per Builder, so the ones inside a template file
            // neither clash with these nor can be referred to from here.
            if (!ids_.emplace(id, object).second) fail(here, "id \"" + id + "\" is used twice");
        }
        if (j.contains("tag")) object->setTag(text(j["tag"], here, "tag"));
        if (j.contains("layer")) {
            if (!j["layer"].is_number_integer()) fail(here, "\"layer\" must be a whole number");
            // Read as 64 bits and tested before narrowing; 4294967296 cast straight to int would
            // usually turn into 0 and pass.
            const std::int64_t layer = j["layer"].get<std::int64_t>();
            if (layer < 0 || layer > 31) fail(here, "\"layer\" must be 0 .. 31, not " + std::to_string(layer));
            object->setLayer(static_cast<int>(layer));
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) fail(here, "\"active\" must be true or false");
            object->setActive(j["active"].get<bool>());
        }
        Transform& t = object->transform();
        // The loaders throw a FieldError that knows only the value; the catch below adds which
        // object it was.
        try {
            if (j.contains("position")) {
                Vec3 p;
                FieldOps<Vec3>::load(p, j["position"], *this);
                checkRange(p, kLargestCoordinate, "position");
                t.setLocalPosition(p);
            }
            if (j.contains("rotation")) {
                const float r = jsonNumber(j["rotation"], "rotation");
                // Borrows the vector check for a single number; the two zeros are in range anyway.
                checkRange({r, 0, 0}, kLargestCoordinate, "rotation");
                t.setLocalRotation(r);
            }
            if (j.contains("scale")) {
                Vec3 s;
                FieldOps<Vec3>::load(s, j["scale"], *this);
                checkRange(s, kLargestScale, "scale");
                // Two numbers mean a flat scale, where z has to be 1. The Vec3 loader would leave
                // it 0, so [2, 3] is set as (2, 3, 1).
                if (!j["scale"].is_array() || j["scale"].size() != 2) t.setLocalScale(s);
                else t.setLocalScale({s.x, s.y, 1});
            }
        } catch (const FieldError& e) {
            fail(here, e.what());
        }
        if (j.contains("components")) {
            const Json& comps = j["components"];
            if (!comps.is_array()) fail(here, "\"components\" must be a list");
            for (std::size_t i = 0; i < comps.size(); ++i)
                buildComponent(*object, comps[i], here + " components[" + std::to_string(i) + "]");
        }
        if (j.contains("children")) {
            const Json& kids = j["children"];
            if (!kids.is_array()) fail(here, "\"children\" must be a list");
            // Each level adds its own part to the place text, so an error deep in the tree shows
            // the whole path down to it.
            for (std::size_t i = 0; i < kids.size(); ++i)
                buildObject(kids[i], &t, here + " > children[" + std::to_string(i) + "]", depth + 1);
        }
        return object;
    }

    // Creates a component and hands it to the object. Its fields are only noted in pending_ here,
    // since they may name objects that don't exist yet.
    void buildComponent(SceneObject& object, const Json& j, const std::string& place) {
        static const std::set<std::string> known = {"type", "enabled", "fields", "comment"};
        if (!j.is_object()) fail(place, "a component must be a JSON object");
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!known.count(it.key())) fail(place, "unknown key \"" + it.key() + "\"");
        if (!j.contains("type")) fail(place, "a component needs a \"type\"");
        const std::string typeName = text(j["type"], place, "type");
        const ComponentType* type = ComponentType::find(typeName);
        if (!type) fail(place, "unknown component type '" + typeName + "'");
        // `create` stays empty for abstract types and for those without a default constructor.
        if (!type->create) fail(place, "component type '" + typeName + "' can't be placed in a scene");
        std::unique_ptr<Component> c = type->create();
        if (j.contains("enabled")) {
            if (!j["enabled"].is_boolean()) fail(place, "\"enabled\" must be true or false");
            c->setEnabled(j["enabled"].get<bool>());
        }
        // Kept because the object takes over ownership on the next line, while the pending fields
        // still need the component.
        Component* raw = c.get();
        object.adoptComponent(std::move(c), type);
        if (j.contains("fields")) {
            const Json& fields = j["fields"];
            if (!fields.is_object()) fail(place, "\"fields\" must be an object");
            // Fields are set once every object exists, so references may point forward.
            pending_.push_back({raw, &fields, place + " (" + typeName + ")"});
        }
    }

    // The second pass, to be run once after all objects of the file are built. A reference to an
    // id in the last object of the file works from a component in the first, as ids_ is complete
    // by now.
    void applyFields() {
        for (const auto& p : pending_) {
            const ComponentType& type = p.component->type();
            for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
                const FieldInfo* f = type.field(it.key());
                if (!f) fail(p.place, "'" + it.key() + "' is not a field of " + type.name);
                try {
                    f->load(*p.component, it.value(), *this);
                } catch (const FieldError& e) {
                    fail(p.place, "field '" + it.key() + "': " + e.what());
                } catch (const SceneError&) {
                    // This error goes on unchanged; the general handler below would put a second
                    // place in front of it.
                    throw;
                } catch (const std::exception& e) {
                    // Catches what a loader throws besides FieldError, such as a JSON type error,
                    // so that this too is reported with its component and field.
                    fail(p.place, "field '" + it.key() + "': " + e.what());
                }
            }
        }
    }

    // Turns a reference in a field into an object: null stays null, "prefab" gives the template
    // itself and not a copy, and "ref" looks up an id of this file. If both keys are present,
    // "prefab" wins. Errors are FieldErrors, to which applyFields adds the place.
    SceneObject* resolveObject(const Json& value) override {
        if (value.is_null()) return nullptr;
        if (!value.is_object()) throw FieldError("expected {\"ref\": id} or {\"prefab\": path}, found " + value.dump());
        if (value.contains("prefab")) {
            if (!value["prefab"].is_string()) throw FieldError("\"prefab\" must be a path");
            const std::string path = value["prefab"].get<std::string>();
            SceneObject* tmpl = nullptr;
            try {
                tmpl = &engine_.prefab(path);
            } catch (const SceneError& e) {
                // As a FieldError it gets the component and field put in front; a SceneError would
                // pass through applyFields without them.
                throw FieldError(e.what());
            }
            // Named in a field, a template is there to be copied (a pool copies its list as it wakes):
            // each naming counts as one copy, so a list of thousands can't build millions of objects.
            built_ += weightOf(*tmpl);
            // Naming a template of weight 50 three times adds 150, although no copy is made here.
            if (built_ > kMaxObjectsPerLoad)
                throw FieldError("builds more than " + std::to_string(kMaxObjectsPerLoad) +
                                 " objects, counting a copy of each template named in a field (here '" +
                                 Files::printable(path) + "')");
            return tmpl;
        }
        if (!value.contains("ref") || !value["ref"].is_string())
            throw FieldError("expected {\"ref\": id} or {\"prefab\": path}, found " + value.dump());
        const std::string id = value["ref"].get<std::string>();
        // Only complete once the first pass is over, so an id looked up during that pass might be
        // reported as missing.
        auto it = ids_.find(id);
        if (it == ids_.end()) throw FieldError("no object with id \"" + id + "\"");
        return it->second;
    }

    // Never returns, which lets callers use a checked pointer or value right after it without an
    // else.
    [[noreturn]] void fail(const std::string& place, const std::string& message) const {
        throw SceneError(label_ + ": " + (place.empty() ? "" : place + ": ") + message);
    }

    std::string text(const Json& j, const std::string& place, const char* key) const {
        if (!j.is_string()) fail(place, std::string("\"") + key + "\" must be a text");
        return j.get<std::string>();
    }

    SceneObject* templateAt(const std::string& path, const std::string& place) {
        try {
            return &engine_.prefab(path);
        } catch (const SceneError& e) {
            // Adds where the template was placed to the message about the template itself.
            fail(place, e.what());
        }
    }

    // Hands over ownership and leaves the list empty, so it belongs after applyFields and is
    // called once.
    std::vector<std::unique_ptr<SceneObject>> take() { return std::move(objects_); }
    // Can be larger than the number of objects returned, since templates named in fields are
    // counted as well.
    std::size_t built() const { return built_; }

private:
    // Counts the object itself and everything below it.
    static std::size_t objectCount(const Transform& t) {
        std::size_t n = 1;
        for (const Transform* child : t.children()) n += objectCount(*child);
        return n;
    }

    std::size_t weightOf(const SceneObject& tmpl) const {
        const std::size_t weight = engine_.prefabWeight(tmpl);
        // A weight of 0 means there is none on record, so the template's tree is counted instead.
        return weight ? weight : objectCount(tmpl.transform());
    }

    // Small files can still expand without bound: templates that each place the next one twice.
    void countObjects(std::size_t more, const std::string& place) {
        // Shared by the whole load, children and template copies included. Doubling adds up fast:
        // ten levels that each place the next template twice come to 1024 copies of the last one.
        built_ += more;
        if (built_ > kMaxObjectsPerLoad)
            fail(place, "builds more than " + std::to_string(kMaxObjectsPerLoad) + " objects");
    }

private:
    struct PendingFields {
        Component* component;
        // Points into the parsed document and doesn't own it.
        const Json* fields;
        std::string place;
    };
    Engine& engine_;
    std::string label_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::map<std::string, SceneObject*> ids_;
    std::vector<PendingFields> pending_;
    std::size_t built_ = 0;
};

Json parseJson(const std::string& text, const std::string& label) {
    // Has to come before the parse, which is where deep nesting would start to cost stack.
    checkNesting(text, label);
    try {
        return Json::parse(text);
    } catch (const Json::out_of_range& e) {
        // A number too large for a double ("1e400"): the reader names the number but not its place.
        std::string what = e.what();
        std::string where;
        // The reader's message quotes the number between apostrophes. Its text is searched for in
        // the file to get a place, and the first occurrence is the one reported.
        const auto open = what.find('\'');
        const auto close = what.rfind('\'');
        if (open != std::string::npos && close > open + 1) {
            const auto at = text.find(what.substr(open + 1, close - open - 1));
            if (at != std::string::npos) where = " at " + lineAndColumn(text, at);
        }
        // Cuts off the library's own prefix and keeps the sentence from "number" on. If the word
        // isn't there, the message stays whole.
        const auto start = what.find("number");
        if (start != std::string::npos) what = what.substr(start);
        throw SceneError(label + ": not valid JSON" + where + ": " + what);
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        const auto colon = what.find("parse error");
        if (colon != std::string::npos) what = what.substr(colon);
        // The reader counts bytes from 1 and lineAndColumn from 0, so byte 5 becomes offset 4. A
        // byte of 0 has nothing to subtract from and would wrap round.
        throw SceneError(label + ": not valid JSON at " + lineAndColumn(text, e.byte == 0 ? 0 : e.byte - 1) + ": " +
                         what);
    }
}

} // namespace

// Builds a scene from text alone, with label used just for messages. A missing "objects" gives an
// empty scene and a missing "name" an empty one, which loadScene fills in from the file.
Built parseScene(Engine& engine, const std::string& text, const std::string& label) {
    const Json doc = parseJson(text, label);
    if (!doc.is_object()) throw SceneError(label + ": a scene file must be a JSON object");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "name" && it.key() != "objects" && it.key() != "comment")
            throw SceneError(label + ": unknown key \"" + it.key() + "\"");
    Built built;
    if (doc.contains("name")) {
        if (!doc["name"].is_string()) throw SceneError(label + ": \"name\" must be a text");
        built.name = doc["name"].get<std::string>();
    }
    Builder b(engine, label);
    if (doc.contains("objects")) b.buildObjects(doc["objects"], "");
    // Needs doc, which the pending fields point into, and must follow buildObjects so that all ids
    // are known.
    b.applyFields();
    built.objects = b.take();
    return built;
}

// True for a relative path that stays below its folder: "enemies/bat" passes, while "/bat" and
// "enemies/../bat" don't. Only a whole part equal to ".." is refused, so "a..b" is a valid name.
// Backslashes are refused on each platform, since some treat them as separators and others as
// ordinary characters.
bool isResourceName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) return false;
    const std::filesystem::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

Built loadScene(Engine& engine, const std::filesystem::path& file) {
    Built built = parseScene(engine, readFile(file, "scene file"), file.string());
    // Scenes are loaded by their file's name: one that calls itself otherwise could never be loaded
    // again by its own name (a retry reloads the active scene by name).
    if (!built.name.empty() && built.name != file.stem().string())
        throw SceneError(file.string() + ": the scene is named \"" + built.name + "\" but its file is \"" +
                         file.stem().string() + ".json\"; a scene's \"name\" must be its file's name");
    // From here on the name is never taken from anywhere but the file's stem, whether it was
    // written out or left away.
    if (built.name.empty()) built.name = file.stem().string();
    return built;
}

std::vector<std::unique_ptr<SceneObject>> loadTemplate(Engine& engine, const std::filesystem::path& file,
                                                      const std::string& label, std::size_t* weight) {
    // Holds the labels of templates whose load is under way. It is static because a nested
    // template is loaded by a further call, which has to see the labels of the outer ones.
    static std::set<std::string> loading; // a template that contains itself would never end
    if (!isResourceName(label))
        throw SceneError("template '" + label + "' is not a path inside the resources folder");
    // The non-throwing form: a name too long for the file system is just no template.
    std::error_code missing;
    if (!std::filesystem::exists(file, missing))
        throw SceneError("no template '" + label + "' (" + file.string() + ")" +
                         (missing ? ": " + missing.message() : std::string()));
    // Tested before the insert, so exactly kMaxTemplateNesting loads may be open at once.
    if (loading.size() >= static_cast<std::size_t>(kMaxTemplateNesting))
        throw SceneError(file.string() + ": templates placed inside templates more than " +
                         std::to_string(kMaxTemplateNesting) + " deep");
    // The insert fails if the label is already being loaded further out, which means the chain has
    // come back to itself.
    if (!loading.insert(label).second) throw SceneError(file.string() + ": template '" + label + "' contains itself");
    // Takes the label out again on return and on a throw. Without it, one failed load would make
    // each later try report that the template contains itself. It is declared after the insert has
    // succeeded, so a refused inner load doesn't remove the mark of the outer one.
    struct Unmark {
        std::string l;
        ~Unmark() { loading.erase(l); }
    } unmark{label};
    const std::string text = readFile(file, "template file");
    const Json doc = parseJson(text, file.string());
    Builder b(engine, file.string());
    // A template file is a single object without a list round it, so it is built as a root at
    // depth 1 and comes first in the result.
    b.buildObject(doc, nullptr, "template", 1);
    b.applyFields();
    // Read after applyFields, because templates named in fields add to the count there. A null
    // weight means the caller doesn't need it.
    if (weight) *weight = b.built();
    return b.take();
}

} // namespace inv::SceneFile
