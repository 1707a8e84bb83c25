#pragma once
// One look at the device: its files and versions over FTP and the protocol
// decision they give. Changes nothing on the device (the caller decides what
// to do with a CID_BAD marker).
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kvx/device/device_ftp_client.hpp"
#include "kvx/device/protocol_check_service.hpp"
#include "kvx/device/version_reply.hpp"

namespace kvx {

/// File the device leaves when its IEC 61850 configuration is bad.
inline constexpr const char* CID_BAD_MARKER = "CID_BAD";

struct DeviceInspection {
    std::vector<std::string> files;  // as listed, without the CID_BAD marker
    DeviceVersionReply versions;
    std::optional<std::string> cid_bad_name;  // the marker as the device spells it
    ProtocolCheckService service;
    ProtocolDecision decision;
};

/// Names of the files each protocol needs on a device with these versions
/// (the IEC 61850 template's files); asked once the versions are known.
using RequiredFilesLookup =
    std::function<std::map<std::string, std::set<std::string>>(const DeviceVersionReply& versions)>;

/// Lists the files with the version reply (at least five tokens) and decides.
/// Fails with a readable text when the device cannot be listed, with
/// DamagedFileSystemError when its file system is damaged (nothing is changed),
/// or when its versions are invalid.
DeviceInspection inspect_device(DeviceFtpClient& device, const RequiredFilesLookup& required_files = {});

}  // namespace kvx
