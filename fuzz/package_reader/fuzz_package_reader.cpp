// The template package reader on arbitrary package files: every operation either
// answers or throws TemplatePackageError.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "kvx/packages/template_package_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kvx-fuzz-pkg-" + std::to_string(::getpid()) + ".pkg");
    {
        // a plain write: a durable one per input would only slow the run down
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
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
