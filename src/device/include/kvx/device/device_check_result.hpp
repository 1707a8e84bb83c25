#pragma once
// What the last device check found: the device's firmware and communication-unit
// versions (hex as reported, and their dotted decimal form), the address that
// passed the check and the protocol chosen as active.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

/// Titles of the device's protocols by key.
extern const std::map<std::string, std::string, std::less<>> DEVICE_PROTOCOL_TITLES;

class DeviceCheckResult {
public:
    /// "0E0D0203" -> "14.13.2.3"; pieces of two characters read as hex (a piece
    /// that is not hex stays as it is); three pieces get "xx" as the fourth.
    static std::string hex_to_int_with_point(std::optional<std::string_view> value);

    void set_hex_device_version(std::optional<std::string> value);
    void set_hex_comm_unit(std::optional<std::string> value);
    const std::optional<std::string>& hex_device_version() const { return hex_device_version_; }
    const std::optional<std::string>& norm_device_version() const { return norm_device_version_; }
    const std::optional<std::string>& hex_comm_unit() const { return hex_comm_unit_; }
    const std::optional<std::string>& norm_comm_unit() const { return norm_comm_unit_; }

    std::optional<std::string> ip_address;
    std::optional<std::string> current_protocol_id;
    std::optional<std::string> current_protocol_title;

    /// One-line summary for the status bar.
    std::string prepare_text() const;

private:
    std::optional<std::string> hex_device_version_;
    std::optional<std::string> norm_device_version_;
    std::optional<std::string> hex_comm_unit_;
    std::optional<std::string> norm_comm_unit_;
};

/// The first three dotted parts of a version text ("14.13.2.3" -> "14.13.2").
std::string first_three_version_parts(std::string_view version);

}  // namespace kvx
