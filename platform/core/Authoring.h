#pragma once
// What authoring tools (not the running game) do to scene data: validate loaded objects, the
// moment at which a component may tidy its own object (line parts up, clamp values), and write
// the result back into the file it came from.

#include "platform/core/SceneObject.h"

#include <filesystem>
#include <string>

namespace inv::Authoring {

// Calls onValidate on every component of the object and its descendants, depth first, each
// object's components in their order. An exception from one handler is logged and the walk goes on.
void validate(SceneObject& object);

struct FileResult {
    int objects = 0; // scene objects that were validated (template instances count as one each)
    int moved = 0;   // of those, the ones whose local position changed and were written back
};

// Loads a scene file (an "objects" list) or a template file (one object) with the engine's
// registered component types, validates every object, and writes the local positions that
// changed back into the file: only the text of the numbers that moved is rewritten (a position
// the file did not give is added), every other byte stays as it was. The file must be a regular
// file (a link to one is followed and stays a link); it is replaced whole by a new file renamed
// over it. The objects inside a template instance are the template's, not the file's: they are
// validated but never written. Throws SceneError for a file that does not load and
// std::runtime_error when it cannot be read or written (the file is then left untouched).
// Needs an engine to exist (the current one builds the objects; none of them wakes).
FileResult validateFile(const std::filesystem::path& file);

} // namespace inv::Authoring
