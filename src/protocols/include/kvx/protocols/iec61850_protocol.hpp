#pragma once
// The IEC 61850 plug-in: the device's SCL document (CID, ICD or IID).
#include "kvx/protocols/base_protocol.hpp"

namespace kvx {

class IEC61850Protocol : public BaseProtocol {
public:
    /// The class attributes: id "iec61850", title "IEC 61850", extensions
    /// ".cid" ".icd" ".iid" (saved as ".cid"), templates and device exchange,
    /// no export, sections IEC61850_MENU.
    static const ProtocolInfo& class_info();

    explicit IEC61850Protocol(Host& app) : BaseProtocol(app) {}

    const ProtocolInfo& info() const override { return class_info(); }
    bool has_data() const override;
    void load_from_bytes(std::string_view data) override;
    void load_from_file(const std::filesystem::path& file_path) override;
    bool save_to_file(const std::filesystem::path& file_path) override;
};

}  // namespace kvx
