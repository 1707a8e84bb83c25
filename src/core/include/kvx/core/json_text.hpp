#pragma once
// The program's JSON text form: every nesting level indented by four blanks,
// one key or array element per line, "key": value, empty arrays and objects as
// [] and {}, characters outside ASCII written as they are (only quotes,
// backslashes and control characters are escaped), no line break at the end.
// Key order is the order of the ordered_json object. The writer walks any depth
// without recursion.
//
// JSON read from outside (settings, package manifests, update files) goes
// through parse_json: nesting has a limit, checked before the parser builds
// anything, so no value we hold is deeper than what the library's recursive
// copy and comparison take safely.
#include <nlohmann/json.hpp>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvx {

std::string json_text(const nlohmann::ordered_json& value, int indent = 4);

/// Deepest nesting of arrays and objects a JSON text from outside may have. The
/// files the program reads need fewer than ten levels.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

/// A JSON text that is not JSON or nests too deeply.
struct JsonError : std::runtime_error {
    enum class Kind { invalid, too_deep };
    JsonError(Kind k, const std::string& what) : std::runtime_error(what), kind(k) {}
    Kind kind;
};

/// Throws JsonError (too_deep) when arrays and objects in `text` nest deeper
/// than `max_depth`. One pass over the bytes, strings skipped; for a text that
/// is valid JSON up to some point it agrees with a parser up to that point.
void check_json_depth(std::string_view text, std::size_t max_depth);

/// Parses `text` into Json (nlohmann::json or nlohmann::ordered_json). Throws
/// JsonError: "JSON nested deeper than N levels" before anything is built, or
/// "invalid JSON: ..." with the parser's message.
template <class Json = nlohmann::ordered_json>
Json parse_json(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH) {
    check_json_depth(text, max_depth);
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const typename Json::exception& e) {
        throw JsonError(JsonError::Kind::invalid, std::string("invalid JSON: ") + e.what());
    }
}

}  // namespace kvx
