#include "kvx/core/date_time.hpp"

#include <date/tz.h>

#include <stdexcept>

namespace kvx {
namespace {

// The zone is looked up once; newer databases keep "Europe/Kiev" only as a link
// to "Europe/Kyiv", so the new name is the fallback when the link is missing.
const date::time_zone* device_zone() {
    static const date::time_zone* zone = [] {
        try {
            return date::locate_zone("Europe/Kiev");
        } catch (const std::runtime_error&) {
            return date::locate_zone("Europe/Kyiv");
        }
    }();
    return zone;
}

}  // namespace

std::string date_time_iso(std::chrono::system_clock::time_point instant) {
    const auto local = date::make_zoned(device_zone(), std::chrono::floor<std::chrono::seconds>(instant));
    return date::format("%FT%T%Ez", local);
}

std::string date_time_iso() { return date_time_iso(std::chrono::system_clock::now()); }

}  // namespace kvx
