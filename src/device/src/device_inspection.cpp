/*
 * Reads a device's file list and versions in one call, sets a marker file apart from the ordinary
 * files and has ProtocolCheckService decide on the protocol. A version reply that cannot be parsed
 * ends the inspection with an exception before any file is looked at.
 */
#include "kvx/device/device_inspection.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kvx {

namespace {
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

DeviceInspection inspect_device(DeviceFtpClient& device, const RequiredFilesLookup& required_files) {
    auto listing = device.list_files_with_version();
    DeviceVersionReply versions = parse_device_version_reply(listing.version_tokens, 5);
    std::vector<std::string> files;
    std::optional<std::string> marker;
    std::set<std::string> bad;
    for (auto& name : listing.files) {
        // The comparison ignores letter case, but the marker keeps the device's own spelling.
        if (upper(name) == CID_BAD_MARKER) {
            marker = name;
            bad.insert("iec61850");
        } else {
            files.push_back(std::move(name));
        }
    }
    ProtocolCheckService service(versions.hex_device_version, versions.hex_comm_unit, files, bad,
                                 required_files ? required_files(versions)
                                                : std::map<std::string, std::set<std::string>>{});
    ProtocolDecision decision = service.check();
    // The moves come last because the service and the lookup above still read these values.
    return {std::move(files), std::move(versions), std::move(marker), std::move(service), std::move(decision)};
}

}  // namespace kvx
