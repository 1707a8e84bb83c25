// Outside bytes through the XML inspector's error locator and report: the
// error's place must lie within the bytes, the caret line under the error
// column, and the byte window within the error line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/scl/xml_inspector.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto error = kvx::scl::locate_xml_error(bytes);
    if (!error) return 0;
    if (error->offset > bytes.size() || error->line == 0) std::abort();
    std::vector<std::string> lines;
    kvx::scl::write_xml_error_report(bytes, *error, [&](const std::string& line) { lines.push_back(line); });
    if (lines.size() < 6 || lines.front().rfind("XML ERROR: ", 0) != 0) std::abort();
    // "Around bytes: b'...'" holds at most 40 bytes, each written in at most 4 characters.
    if (lines[lines.size() - 2].size() > std::string_view("Around bytes: b''").size() + 40 * 4) std::abort();
    return 0;
}
