/*
 * Turns the JSON text of an update manifest into a checked UpdateManifest, and orders dotted
 * version numbers. The text is parsed to one root object, its keys are then read by name and type,
 * and the values are checked last. What is refused here leaves as an UpdateError of kind Check;
 * keys that are not looked up are ignored. Parsing and compare_versions share version_pieces, so a
 * version accepted in a manifest can also be compared.
 */
#include "kvx/update/update_manifest.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "kvx/core/json_text.hpp"
#include "kvx/update/update_error.hpp"

namespace kvx {
namespace {

using nlohmann::json;

// A manifest is one flat object; anything nested deeper is not one.
constexpr std::size_t MAX_DEPTH = 4;

[[noreturn]] void bad(const std::string& text) { throw UpdateError(UpdateErrorKind::Check, text); }

// Splits at the dots and reads each piece as a decimal number: "1.10.2" gives {1, 10, 2}. A piece
// that is empty, holds a sign or letter, or overflows is refused, so "", "1." and "1..2" all
// throw.
std::vector<unsigned long long> version_pieces(std::string_view text) {
    std::vector<unsigned long long> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        unsigned long long value = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size())
            bad("Version is not numeric: " + std::string(text));
        pieces.push_back(value);
        if (dot == std::string_view::npos) return pieces;
        start = dot + 1;
    }
}

bool is_sha256(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// An optional key that is absent reads as an empty string, the same as one present with an empty
// value.
std::string text_key(const json& object, const char* key, bool required) {
    const auto it = object.find(key);
    if (it == object.end()) {
        if (required) bad(std::string("Manifest key is missing: ") + key);
        return {};
    }
    if (!it->is_string()) bad(std::string("Manifest key must be a string: ") + key);
    return it->get<std::string>();
}

}  // namespace

UpdateManifest parse_update_manifest(std::string_view json_text) {
    json root;
    try {
        root = parse_json<json>(json_text, MAX_DEPTH);
    } catch (const JsonError& e) {
        bad(e.kind == JsonError::Kind::too_deep ? "Manifest is nested too deeply" : "Manifest is not valid JSON");
    }
    if (!root.is_object()) bad("Manifest is not a JSON object");

    UpdateManifest m;
    m.app = text_key(root, "app", true);
    m.version = text_key(root, "version", true);
    m.package_url = text_key(root, "package_url", true);
    m.sha256 = text_key(root, "sha256", true);
    m.notes = text_key(root, "notes", false);
    m.updater_url = text_key(root, "updater_url", false);
    m.updater_sha256 = text_key(root, "updater_sha256", false);
    if (const auto it = root.find("mandatory"); it != root.end()) {
        if (!it->is_boolean()) bad("Manifest key must be a boolean: mandatory");
        m.mandatory = it->get<bool>();
    }
    // Called for its throw alone: a version that is not numeric fails here and not in a later
    // comparison.
    version_pieces(m.version);
    if (!is_sha256(m.sha256)) bad("Manifest key is not a SHA-256 checksum: sha256");
    // An empty updater checksum passes at this point; UpdateService::ensure_updater refuses it
    // after the download.
    if (!m.updater_sha256.empty() && !is_sha256(m.updater_sha256))
        bad("Manifest key is not a SHA-256 checksum: updater_sha256");
    return m;
}

int compare_versions(std::string_view a, std::string_view b) {
    std::vector<unsigned long long> x = version_pieces(a);
    std::vector<unsigned long long> y = version_pieces(b);
    const std::size_t n = std::max(x.size(), y.size());
    // Zeros fill the shorter version, so "1.2" equals "1.2.0". The vectors then compare from the
    // left as numbers, which puts 1.10 above 1.9.
    x.resize(n, 0);
    y.resize(n, 0);
    if (x == y) return 0;
    return x > y ? 1 : -1;
}

}  // namespace kvx
