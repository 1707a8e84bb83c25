#pragma once
// The fixed, ordered list of protocol plug-ins: "iec104" first, "iec61850"
// second. The order decides extension ties and the order of filters and
// choices everywhere. Stateless: every operation is static.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kvx/core/file_filter.hpp"
#include "kvx/core/host.hpp"
#include "kvx/protocols/base_protocol.hpp"

namespace kvx {

/// A plug-in class: its attributes and how to make an instance.
struct ProtocolClass {
    const ProtocolInfo& (*info)();
    std::unique_ptr<BaseProtocol> (*create)(Host& app);
};

/// Ordered (protocol_id, title) pairs.
using ProtocolChoices = std::vector<std::pair<std::string, std::string>>;

class ProtocolRegistry {
public:
    /// A new plug-in for the main window; an unknown id fails with "Unknown protocol: {id}".
    static std::unique_ptr<BaseProtocol> create(std::string_view protocol_id, Host& app);
    /// The id of the first plug-in (in registry order) claiming the path's
    /// extension, compared in lower case; nothing when none does.
    static std::optional<std::string> detect_by_extension(const std::filesystem::path& file_path);
    static ProtocolChoices choices();
    static std::string default_protocol_id();
    static const ProtocolClass* get_class(std::string_view protocol_id);
    /// Open-dialog filters: all supported files, one per plug-in, all files.
    static FileFilters get_open_filetypes();
    /// The plug-ins offered in the template dialog.
    static ProtocolChoices template_choices();
    static std::vector<std::string> all_protocol_ids();
    /// One new instance of every plug-in, in registry order.
    static std::vector<std::unique_ptr<BaseProtocol>> create_all(Host& app);

    /// The plug-in classes in registry order.
    static const std::vector<ProtocolClass>& classes();
};

}  // namespace kvx
