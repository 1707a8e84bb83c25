#pragma once
// Texts the device operations and the status dialog share.
#include <QString>

#include <string>

namespace kvx::gui {

/// "Device {address} is unavailable" in the program's language.
QString device_unavailable_text(const std::string& address);

/// The question asked before a damaged file system is formatted.
inline constexpr const char* DAMAGED_FILE_SYSTEM_QUESTION =
    "The device reports a damaged file system (0xff). Format it now? Every file on the device will be erased; "
    "restore a configuration afterwards with <<Check>>.";

}  // namespace kvx::gui
