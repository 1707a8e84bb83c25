#pragma once
// The IEC 60870-5-104 plug-in: the device's ".104" XML configuration.
#include "kvx/protocols/base_protocol.hpp"

namespace kvx {

class IEC104Protocol : public BaseProtocol {
public:
    /// The class attributes: id "iec104", title "IEC 104", extension ".104",
    /// templates, "xlsx" export and device exchange, sections IEC104_MENU.
    static const ProtocolInfo& class_info();

    explicit IEC104Protocol(Host& app) : BaseProtocol(app) {}

    const ProtocolInfo& info() const override { return class_info(); }
    bool has_data() const override;
    void load_from_bytes(std::string_view data) override;
    void load_from_file(const std::filesystem::path& file_path) override;
    bool save_to_file(const std::filesystem::path& file_path) override;
};

}  // namespace kvx
