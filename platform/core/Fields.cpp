/*
 * Checks a JSON value's kind before converting it, so a mismatch becomes a FieldError quoting the
 * value instead of the library's own exception.
 */
#include "platform/core/Fields.h"

#include <nlohmann/json.hpp>

namespace inv::fieldjson {

double number(const Json& j) {
    if (!j.is_number()) throw FieldError("expected a number, found " + j.dump());
    return j.get<double>();
}

std::int64_t wholeNumber(const Json& j, const char* expected) {
    // The stored kind decides, so 3.0 is refused although its value is whole.
    if (!j.is_number_integer()) throw FieldError(std::string("expected ") + expected + ", found " + j.dump());
    return j.get<std::int64_t>();
}

bool boolean(const Json& j) {
    if (!j.is_boolean()) throw FieldError("expected true or false, found " + j.dump());
    return j.get<bool>();
}

std::string text(const Json& j) {
    if (!j.is_string()) throw FieldError("expected a text, found " + j.dump());
    return j.get<std::string>();
}

std::size_t listSize(const Json& j) {
    if (!j.is_array()) throw FieldError("expected a list, found " + j.dump());
    return j.size();
}

// The index must be below listSize: past the end, the library's out_of_range escapes, not a
// FieldError.
const Json& item(const Json& j, std::size_t index) { return j.at(index); }

bool isNull(const Json& j) { return j.is_null(); }

} // namespace inv::fieldjson
