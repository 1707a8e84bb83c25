/*
 * Keeps the fixed list of protocol plugins and answers lookups on it: by id, by file extension, or
 * as lists for choosers and file dialogs. Each entry pairs a plugin's class info with a factory,
 * so ids, titles and extensions can be read without constructing a plugin. Instances come only
 * from create and create_all, which hand ownership to the caller. The list's order carries through
 * to every list built from it.
 */
#include "kvx/protocols/protocol_registry.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "kvx/core/translate.hpp"
#include "kvx/protocols/iec104_protocol.hpp"
#include "kvx/protocols/iec61850_protocol.hpp"

namespace kvx {
namespace {

template <class Plugin>
ProtocolClass plugin_class() {
    // Stores the address of the plugin's static class_info, not a call result.
    return {&Plugin::class_info, [](Host& app) -> std::unique_ptr<BaseProtocol> {
                return std::make_unique<Plugin>(app);
            }};
}

std::string lower_ascii(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative char values,
    // which non-ASCII bytes can give.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// Built once, on the first call, and never changed, so pointers into it stay valid until program
// exit.
const std::vector<ProtocolClass>& ProtocolRegistry::classes() {
    static const std::vector<ProtocolClass> list = {plugin_class<IEC104Protocol>(),
                                                    plugin_class<IEC61850Protocol>()};
    return list;
}

// The match is exact and case-sensitive; the caller must not delete the result.
const ProtocolClass* ProtocolRegistry::get_class(std::string_view protocol_id) {
    for (const auto& cls : classes())
        if (cls.info().protocol_id == protocol_id) return &cls;
    return nullptr;
}

std::unique_ptr<BaseProtocol> ProtocolRegistry::create(std::string_view protocol_id, Host& app) {
    const ProtocolClass* cls = get_class(protocol_id);
    if (!cls) throw std::runtime_error("Unknown protocol: " + std::string(protocol_id));
    return cls->create(app);
}

// "Station.CID" yields ".CID", then ".cid", so a plugin's extensions match only if listed in lower
// case with the dot. If two plugins share an extension, the earlier one wins.
std::optional<std::string> ProtocolRegistry::detect_by_extension(const std::filesystem::path& file_path) {
    const std::string ext = lower_ascii(file_path.extension().string());
    if (ext.empty()) return std::nullopt;
    for (const auto& cls : classes()) {
        const auto& exts = cls.info().file_extensions;
        if (std::find(exts.begin(), exts.end(), ext) != exts.end()) return cls.info().protocol_id;
    }
    return std::nullopt;
}

ProtocolChoices ProtocolRegistry::choices() {
    ProtocolChoices out;
    for (const auto& cls : classes()) out.emplace_back(cls.info().protocol_id, cls.info().title);
    return out;
}

// Must equal a listed plugin's protocol_id, or create throws for it.
std::string ProtocolRegistry::default_protocol_id() { return "iec104"; }

FileFilters ProtocolRegistry::get_open_filetypes() {
    std::vector<std::string> all_extensions;
    FileFilters per_class;
    for (const auto& cls : classes()) {
        const auto& exts = cls.info().file_extensions;
        all_extensions.insert(all_extensions.end(), exts.begin(), exts.end());
        per_class.push_back({cls.info().file_dialog_name, extension_patterns(exts)});
    }
    // The combined filter comes first but needs every plugin's extensions, hence the separate
    // per_class list. Two plugins give four filters.
    FileFilters filters{{tr("Supported config files"), extension_patterns(all_extensions)}};
    filters.insert(filters.end(), per_class.begin(), per_class.end());
    filters.push_back({tr("All files"), "*.*"});
    return filters;
}

ProtocolChoices ProtocolRegistry::template_choices() {
    ProtocolChoices out;
    for (const auto& cls : classes())
        if (cls.info().supports_templates) out.emplace_back(cls.info().protocol_id, cls.info().title);
    return out;
}

std::vector<std::string> ProtocolRegistry::all_protocol_ids() {
    std::vector<std::string> ids;
    for (const auto& cls : classes()) ids.push_back(cls.info().protocol_id);
    return ids;
}

std::vector<std::unique_ptr<BaseProtocol>> ProtocolRegistry::create_all(Host& app) {
    std::vector<std::unique_ptr<BaseProtocol>> out;
    for (const auto& cls : classes()) out.push_back(cls.create(app));
    return out;
}

}  // namespace kvx
