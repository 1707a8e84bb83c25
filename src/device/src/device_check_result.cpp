/*
 * Turns hexadecimal version strings into dotted decimal text and joins the known facts about a
 * device into one line. Each setter stores the raw string and derives its dotted form at once, so
 * the two stay in step as long as changes go through the setters. prepare_text leaves out whatever
 * has no value.
 */
#include "kvx/device/device_check_result.hpp"

#include <cctype>
#include <vector>

#include "kvx/core/translate.hpp"

namespace kvx {

const std::map<std::string, std::string, std::less<>> DEVICE_PROTOCOL_TITLES = {
    {"iec61850", "IEC 61850"}, {"iec104", "IEC 104"}, {"dnp3", "DNP3"}};

namespace {

// Missing and empty input both become nullopt, so a reader needs to test only the optional.
std::optional<std::string> normalised(const std::optional<std::string>& hex) {
    if (!hex || hex->empty()) return std::nullopt;
    return DeviceCheckResult::hex_to_int_with_point(*hex);
}

bool is_hex_piece(std::string_view piece) {
    if (piece.empty()) return false;
    for (char c : piece)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

std::string DeviceCheckResult::hex_to_int_with_point(std::optional<std::string_view> value) {
    if (!value || value->empty()) return {};
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < value->size(); i += 2) {
        std::string_view piece = value->substr(i, 2);
        // A piece that is not pure hex is copied unchanged. Without the test, stoi would throw on
        // "zz" and would accept a sign, as in "-1".
        pieces.push_back(is_hex_piece(piece) ? std::to_string(std::stoi(std::string(piece), nullptr, 16))
                                             : std::string(piece));
    }
    // Exactly three pieces get a placeholder for the fourth: "0A0102" gives "10.1.2.xx".
    if (pieces.size() == 3) pieces.emplace_back("xx");
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += '.';
        out += pieces[i];
    }
    return out;
}

void DeviceCheckResult::set_hex_device_version(std::optional<std::string> value) {
    hex_device_version_ = std::move(value);
    norm_device_version_ = normalised(hex_device_version_);
}

void DeviceCheckResult::set_hex_comm_unit(std::optional<std::string> value) {
    hex_comm_unit_ = std::move(value);
    norm_comm_unit_ = normalised(hex_comm_unit_);
}

std::string DeviceCheckResult::prepare_text() const {
    std::vector<std::string> items;
    if (norm_device_version_) items.push_back(tr("Device version") + ": " + *norm_device_version_);
    if (hex_comm_unit_ && !hex_comm_unit_->empty())
        items.push_back(tr("Communication unit version") + ": " + hex_to_int_with_point(*hex_comm_unit_));
    if (current_protocol_title && !current_protocol_title->empty())
        items.push_back(tr("Active protocol") + ": " + *current_protocol_title);
    if (ip_address && !ip_address->empty()) items.push_back(tr("IP address") + ": " + *ip_address);
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += std::string(10, ' ');
        out += items[i];
    }
    return out;
}

std::string first_three_version_parts(std::string_view version) {
    std::string out;
    int parts = 0;
    std::size_t start = 0;
    while (parts < 3) {
        std::size_t dot = version.find('.', start);
        std::string_view part = version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (parts) out += '.';
        out += part;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

}  // namespace kvx
