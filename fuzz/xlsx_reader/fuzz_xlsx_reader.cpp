// The XLSX reader and the memory-map generator on arbitrary workbook bytes.
#include <cstdint>
#include <exception>
#include <string>

#include "kvx/iec104/xlsx_reader.hpp"
#include "kvx/iec104/xml_from_xlsx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto sheet = kvx::read_active_sheet(std::string(reinterpret_cast<const char*>(data), size));
        kvx::generate_104_bytes(sheet, "VELT-X", "1.0.0.0", "2025-01-01T00:00:00+02:00");
    } catch (const std::exception&) {
    }
    return 0;
}
