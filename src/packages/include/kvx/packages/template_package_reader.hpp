#pragma once
// Reader of template packages: zip archives with "manifest.json" and template files
// whose SHA-256 sums the manifest lists. Only data whose sum matches is handed out.
// Every operation opens the archive anew; only the manifest is cached.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kvx/packages/zip_archive.hpp"

namespace kvx {

/// A template item of the manifest, kept exactly as read (key order included).
using TemplateItem = nlohmann::ordered_json;

/// One verified file of a template.
struct TemplateFileRecord {
    std::string fileName;
    std::string path;    // entry name in the archive
    std::string data;    // the file's bytes
    size_t size = 0;     // length of data
    std::string sha256;  // value from the manifest
};

struct TemplatePackageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TemplatePackageReader {
public:
    /// Stores the path; no file access. `limits` caps what one operation inflates.
    explicit TemplatePackageReader(std::filesystem::path package_path, ZipLimits limits = {});

    const std::filesystem::path& package_path() const { return package_path_; }
    /// The manifest once loaded.
    const std::optional<nlohmann::ordered_json>& manifest() const { return manifest_; }

    void load_manifest();
    /// The items whose main file passes its checksum and is not empty and whose
    /// file names are plain names (no path), in manifest order.
    std::vector<TemplateItem> get_valid_templates();
    /// The verified bytes of the item's main file; an empty file or a file name
    /// that is a path fails like an altered file.
    std::string read_template_xml(const TemplateItem& item) const;
    /// Every file of the item, verified, each with a plain file name; the first
    /// failure ends the operation.
    std::vector<TemplateFileRecord> read_template_files(const TemplateItem& item) const;

private:
    std::filesystem::path package_path_;
    ZipLimits limits_;
    std::optional<nlohmann::ordered_json> manifest_;
};

}  // namespace kvx
