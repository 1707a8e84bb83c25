#pragma once
// The program's JSON text form: every nesting level indented by four blanks,
// one key or array element per line, "key": value, empty arrays and objects as
// [] and {}, characters outside ASCII written as they are (only quotes,
// backslashes and control characters are escaped), no line break at the end.
// Key order is the order of the ordered_json object.
#include <nlohmann/json.hpp>
#include <string>

namespace kvx {

std::string json_text(const nlohmann::ordered_json& value, int indent = 4);

}  // namespace kvx
