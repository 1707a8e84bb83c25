#pragma once
// Result of a field check on the IEC 61850 side. A check never throws: it
// says whether the value may be written, with a message for the user, and
// whether an accepted value is merely not recommended (a warning).
#include <string>

namespace kvx::scl {

struct ValidationResult {
    bool ok = true;
    std::string message;
    bool warning = false;

    static ValidationResult valid() { return {}; }
    static ValidationResult invalid(std::string text) { return {false, std::move(text), false}; }
    static ValidationResult warn(std::string text) { return {true, std::move(text), true}; }
};

}  // namespace kvx::scl
