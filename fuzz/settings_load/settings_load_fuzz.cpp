// Any settings file must load without a crash, and what it gives must write a
// file that loads back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kvx/core/app_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<kvx::MonitorRect> monitors = {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};
    const auto settings =
        kvx::AppSettings::from_json_text(std::string_view(reinterpret_cast<const char*>(data), size), monitors);
    if (kvx::AppSettings::from_json_text(settings.to_json_text(), monitors) != settings) std::abort();
    return 0;
}
