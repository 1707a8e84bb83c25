#include "kvx/packages/template_package_reader.hpp"

#include <algorithm>
#include <memory>
#include <system_error>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/json_text.hpp"
#include "kvx/packages/sha256.hpp"

namespace kvx {
namespace fs = std::filesystem;
namespace {

const char* const kManifestName = "manifest.json";
// A manifest lists templates in a few KB; its JSON tree takes many times its bytes.
constexpr std::size_t kMaxManifestBytes = std::size_t{4} << 20;

// Opens the package for one operation, mapping every failure to the reader's texts.
std::unique_ptr<ZipReader> open_package(const fs::path& path, const ZipLimits& limits) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw TemplatePackageError("Файл пакета не знайдено: " + path.string());
    try {
        // A package never holds more than its entries may inflate to.
        return std::make_unique<ZipReader>(read_file_bytes(path, limits.max_total_size), limits);
    } catch (const ZipError& e) {
        if (e.kind == ZipError::Kind::NotZip || e.kind == ZipError::Kind::Damaged)
            throw TemplatePackageError("Пошкоджений пакет шаблонів");
        throw TemplatePackageError("Помилка читання manifest: " + std::string(e.what()));
    } catch (const std::exception& e) {
        throw TemplatePackageError("Помилка читання manifest: " + std::string(e.what()));
    }
}

std::string text_of(const TemplateItem& item, const char* key) {
    if (item.is_object()) {
        const auto it = item.find(key);
        if (it != item.end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

std::string required_text(const TemplateItem& item, const char* key) {
    if (!item.is_object() || !item.contains(key) || !item[key].is_string())
        throw TemplatePackageError(std::string("Template record has no \"") + key + "\"");
    return item[key].get<std::string>();
}

std::string read_entry(ZipReader& zip, const std::string& name) {
    try {
        return zip.read(name);
    } catch (const ZipError& e) {
        throw TemplatePackageError(e.what());
    }
}

// A template file is written to the device under its "fileName", which no
// checksum covers: it must name a file, not a path. Refused are the empty name,
// "." and "..", separators ("/", "\\", and ":" of a drive or stream) and control
// characters (a line break would end the FTP command that carries the name).
void check_file_name(const std::string& name) {
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       std::none_of(name.begin(), name.end(), [](char c) {
                           const auto u = static_cast<unsigned char>(c);
                           return c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F;
                       });
    if (!plain) throw TemplatePackageError("Недопустиме ім'я файлу шаблону: \"" + name + "\"");
}

// The names of an item's files: those it hands out to be written to the device.
// The item's own "fileName" may be missing (it then names nothing).
void check_item_names(const TemplateItem& item) {
    if (!item.is_object()) return;
    if (item.contains("fileName")) check_file_name(text_of(item, "fileName"));
    const auto files = item.find("files");
    if (files == item.end() || !files->is_array()) return;
    for (const auto& file : *files) check_file_name(text_of(file, "fileName"));
}

// The main file of an item, checked against the item's sum; an empty one is no template.
std::string verified_main_file(ZipReader& zip, const TemplateItem& item) {
    check_item_names(item);
    const std::string entry = required_text(item, "file");
    const std::string expected = required_text(item, "sha256");
    std::string data = read_entry(zip, entry);
    if (sha256_bytes(data) != expected)
        throw TemplatePackageError("Шаблон пошкоджений або змінений: " + text_of(item, "fileName"));
    if (data.empty()) throw TemplatePackageError("Шаблон порожній: " + text_of(item, "fileName"));
    return data;
}

}  // namespace

TemplatePackageReader::TemplatePackageReader(fs::path package_path, ZipLimits limits)
    : package_path_(std::move(package_path)), limits_(limits) {}

void TemplatePackageReader::load_manifest() {
    auto zip = open_package(package_path_, limits_);
    if (!zip->contains(kManifestName)) throw TemplatePackageError("У пакеті відсутній manifest.json");
    try {
        const std::string text = zip->read(kManifestName);
        if (text.size() > kMaxManifestBytes)
            throw std::runtime_error("manifest has " + std::to_string(text.size()) + " bytes, more than the limit of " +
                                     std::to_string(kMaxManifestBytes >> 20) + " MiB");
        auto parsed = parse_json(text);
        if (!parsed.is_object()) throw std::runtime_error("manifest is not a JSON object");
        manifest_ = std::move(parsed);
    } catch (const std::exception& e) {
        throw TemplatePackageError("Помилка читання manifest: " + std::string(e.what()));
    }
}

std::vector<TemplateItem> TemplatePackageReader::get_valid_templates() {
    if (!manifest_) load_manifest();
    std::vector<TemplateItem> valid;
    const auto it = manifest_->find("templates");
    if (it == manifest_->end() || !it->is_array()) return valid;
    auto zip = open_package(package_path_, limits_);
    for (const auto& item : *it) {
        try {
            verified_main_file(*zip, item);
            valid.push_back(item);
        } catch (const TemplatePackageError&) {
            // an altered or incomplete template is left out of the list
        }
    }
    return valid;
}

std::string TemplatePackageReader::read_template_xml(const TemplateItem& item) const {
    auto zip = open_package(package_path_, limits_);
    return verified_main_file(*zip, item);
}

std::vector<TemplateFileRecord> TemplatePackageReader::read_template_files(const TemplateItem& item) const {
    auto zip = open_package(package_path_, limits_);
    check_item_names(item);
    std::vector<TemplateFileRecord> records;
    const auto files = item.is_object() ? item.find("files") : item.end();
    if (!item.is_object() || files == item.end() || !files->is_array() || files->empty()) {
        TemplateFileRecord r;
        r.data = verified_main_file(*zip, item);
        r.fileName = text_of(item, "fileName");
        check_file_name(r.fileName);
        r.path = text_of(item, "file");
        r.size = r.data.size();
        r.sha256 = text_of(item, "sha256");
        records.push_back(std::move(r));
        return records;
    }
    for (const auto& file : *files) {
        TemplateFileRecord r;
        r.fileName = text_of(file, "fileName");
        r.path = required_text(file, "path");
        r.sha256 = required_text(file, "sha256");
        r.data = read_entry(*zip, r.path);
        if (sha256_bytes(r.data) != r.sha256)
            throw TemplatePackageError("Файл шаблону пошкоджений або змінений: " + r.fileName);
        r.size = r.data.size();
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace kvx
