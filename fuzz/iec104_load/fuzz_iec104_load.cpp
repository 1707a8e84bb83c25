// The ".104" loader and writer on arbitrary bytes: any input either loads and
// saves, or fails with an exception. What was saved always loads again and
// saves to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "kvx/iec104/iec104_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* stamp = "2025-01-01T00:00:00+02:00";
    std::string saved;
    try {
        auto cfg = kvx::Iec104Config::from_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
        if (!cfg.do_elements.empty()) cfg.set_field(0, "dataLabel", "x\n\"y\"");
        cfg.remove_entry(0);
        saved = cfg.prepare_to_save(stamp);
    } catch (const std::exception&) {
        return 0;
    }
    if (kvx::Iec104Config::from_bytes(saved).prepare_to_save(stamp) != saved) std::abort();
    return 0;
}
