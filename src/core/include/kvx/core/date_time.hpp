#pragma once
// Time stamps of generated files: local time of the devices' home zone
// "Europe/Kiev", ISO 8601 to the second with the zone offset.
#include <chrono>
#include <string>

namespace kvx {

/// The current time, for example "2025-03-01T14:05:09+02:00".
std::string date_time_iso();

/// The given instant in the same form (summer time gives "+03:00").
std::string date_time_iso(std::chrono::system_clock::time_point instant);

}  // namespace kvx
