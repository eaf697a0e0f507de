#pragma once
// Scene files: one readable JSON document per scene under resources/Scenes/.
//
// {
//   "name": "Level 1",                       (optional; the file's stem otherwise)
//   "objects": [
//     { "name": "Runner", "id": "runner", "tag": "Player", "active": true, "layer": 0,
//       "position": [0, -4.5, 0], "rotation": 0, "scale": [1, 1, 1],
//       "components": [
//         { "type": "Player", "enabled": true,
//           "fields": { "speed": 10, "gameOverPanel": {"ref": "panel"},
//                       "scoreText": {"ref": "score", "component": "Text"},
//                       "segment": {"prefab": "Prefabs/Segment A"} } } ],
//       "children": [ ... ] },
//     { "prefab": "Prefabs/Segment A", "name": "First Segment", "position": [10, 0, 0] }
//   ]
// }
// Button bindings are lists of {"target": id, "component": type, "method": handler, "arg": value}.
// A template file (resources/Prefabs/X.json) holds one object in the same form.
// Everything is checked before anything runs: a bad file is one SceneError naming the file and the place.

#include "platform/core/Engine.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace inv::SceneFile {

// Limits on what one file may ask for, each a SceneError naming the file and the place.
constexpr int kMaxObjectDepth = 64;            // objects inside objects, templates included
constexpr int kMaxJsonNesting = 256;           // lists and objects inside each other in the text
constexpr int kMaxTemplateNesting = 16;        // templates placing templates placing templates
// Objects one scene or template builds; a template named in a field (a pool's list) counts as a copy.
constexpr std::size_t kMaxObjectsPerLoad = 50000;

// A scene or template name that stays inside the resources folder: relative, no "..".
bool isResourceName(const std::string& name);

struct Built {
    std::string name;
    std::vector<std::unique_ptr<SceneObject>> objects; // creation order; not live yet
};

Built loadScene(Engine& engine, const std::filesystem::path& file);
Built parseScene(Engine& engine, const std::string& text, const std::string& fileLabel);
// `weight`, when given, gets what the template built with the copies its fields name (see Engine::prefabWeight).
std::vector<std::unique_ptr<SceneObject>> loadTemplate(Engine& engine, const std::filesystem::path& file,
                                                      const std::string& label, std::size_t* weight = nullptr);

} // namespace inv::SceneFile
