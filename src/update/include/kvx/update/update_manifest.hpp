#pragma once
// The update server's manifest ("manifest.json"): what it offers and where the
// updater lies. Every key is checked for presence, type and form.
#include <string>
#include <string_view>

namespace kvx {

struct UpdateManifest {
    std::string app;
    std::string version;
    std::string package_url;
    std::string sha256;
    bool mandatory = false;
    std::string notes;
    std::string updater_url;
    std::string updater_sha256;
};

/// Reads the manifest from its JSON text. Throws UpdateError (Check) naming the
/// first problem: not JSON, not an object, a required key missing, a key of the
/// wrong type, a version that is not dotted numbers, a checksum that is not 64
/// hexadecimal digits.
UpdateManifest parse_update_manifest(std::string_view json_text);

/// Compares two dotted numeric versions: 1 when `a` is newer, -1 when older, 0
/// when equal; the shorter one is padded with zeros (2.1 equals 2.1.0, 2.0.10 is
/// newer than 2.0.9). Throws UpdateError (Check) when a piece is not a number.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace kvx
