#pragma once
// Tries the console out: function keys raise sample messages of each kind and two sample
// exceptions through the log. F1 info, F2 warning, F3 error, F4 held an error every frame,
// F5 a not-implemented exception, F6 a null-reference exception.

#include "platform/core/Component.h"

#include <stdexcept>

// The error of a feature that is not there yet.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class TallyglassTestScript final : public inv::Component {
public:
    void onFrame() override;
    static void describe(inv::ComponentTypeBuilder<TallyglassTestScript>& type);
};
