#include "platform/core/Authoring.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/SceneFile.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace inv::Authoring {

namespace {

using OrderedJson = nlohmann::ordered_json;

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
OrderedJson number(float v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e9f) return static_cast<long long>(v);
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::stod(std::string(buf, r.ptr));
}

struct Walk {
    const std::map<const SceneObject*, Vec3>& before;
    int moved = 0;

    void visit(OrderedJson& node, const SceneObject& object) {
        const Vec3 now = object.transform().localPosition();
        auto it = before.find(&object);
        if (it != before.end() && !(it->second == now)) {
            node["position"] = OrderedJson::array({number(now.x), number(now.y), number(now.z)});
            ++moved;
        }
        // A template instance's children come from the template file, not from this one.
        if (node.contains("prefab") || !node.contains("children") || !node["children"].is_array()) return;
        OrderedJson& children = node["children"];
        const auto& kids = object.transform().children();
        for (std::size_t i = 0; i < children.size() && i < kids.size(); ++i) visit(children[i], kids[i]->sceneObject());
    }
};

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SceneError(file.string() + ": cannot be read");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeAll(const std::filesystem::path& file, const std::string& text) {
    std::error_code ec;
    // Renaming over a device or a folder would replace it: only plain files are rewritten.
    if (!std::filesystem::is_regular_file(file, ec)) throw std::runtime_error(file.string() + ": not a regular file");
    const std::filesystem::path tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(tmp, ec);
            throw std::runtime_error(file.string() + ": cannot be written");
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        throw std::runtime_error(file.string() + ": cannot be written: " + ec.message());
    }
}

} // namespace

void validate(SceneObject& object) {
    int count = 0;
    validateTree(object, count);
}

FileResult validateFile(const std::filesystem::path& file) {
    Engine& engine = Engine::current();
    const std::string text = readAll(file);
    OrderedJson doc;
    try {
        doc = OrderedJson::parse(text);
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

    Walk walk{before};
    if (scene) {
        OrderedJson& list = doc["objects"];
        for (std::size_t i = 0; i < list.size() && i < roots.size(); ++i) walk.visit(list[i], *roots[i]);
    } else if (!roots.empty()) {
        walk.visit(doc, *roots.front());
    }
    result.moved = walk.moved;
    if (result.moved > 0) {
        std::string out = doc.dump(1);
        if (!text.empty() && text.back() == '\n') out += '\n';
        writeAll(file, out);
    }
    return result;
}

} // namespace inv::Authoring
