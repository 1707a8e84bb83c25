// The template package reader on arbitrary package files: every operation either
// answers or throws TemplatePackageError.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "kvx/core/atomic_file.hpp"
#include "kvx/packages/template_package_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kvx-fuzz-pkg-" + std::to_string(::getpid()) + ".pkg");
    kvx::write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(data), size));
    kvx::TemplatePackageReader reader(path, kvx::ZipLimits{1u << 20, 8u << 20});
    try {
        reader.load_manifest();
        for (const auto& item : reader.manifest()->value("templates", nlohmann::ordered_json::array())) {
            try {
                reader.read_template_files(item);
            } catch (const kvx::TemplatePackageError&) {
            }
        }
        for (const auto& item : reader.get_valid_templates()) reader.read_template_xml(item);
    } catch (const kvx::TemplatePackageError&) {
    }
    return 0;
}
