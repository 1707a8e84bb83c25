// The ".104" loader and writer on arbitrary bytes: any input either loads and
// saves, or fails with an exception. What was saved always loads again (the
// loader is a strict XML judge, namespaces included), keeps every entry with
// its attributes in order and the settings and INFO as they were, and saves
// to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/iec104/iec104_config.hpp"

namespace {

using kvx::AttributeList;

std::vector<AttributeList> entries_of(const kvx::Iec104Config& cfg) {
    std::vector<AttributeList> out;
    for (const auto& e : cfg.do_elements) out.push_back(e.items());
    return out;
}

AttributeList attributes_of(pugi::xml_node n) {
    AttributeList out;
    for (pugi::xml_attribute a : n.attributes()) out.emplace_back(a.name(), a.value());
    return out;
}

bool inside_entry(pugi::xml_node n) {
    for (; n; n = n.parent())
        if (std::string_view(n.name()) == "DO") return true;
    return false;
}

// The settings as the settings view shows them: every element below CONFIG
// with its attributes; entries (DO) found there belong to the signal list.
std::vector<std::pair<std::string, AttributeList>> settings_of(const kvx::Iec104Config& cfg) {
    std::vector<std::pair<std::string, AttributeList>> out;
    for (pugi::xml_node n : cfg.config_elements)
        if (!inside_entry(n)) out.emplace_back(n.name(), attributes_of(n));
    return out;
}

// `saved` is `loaded` with namespace declarations the writer added at its end.
bool same_entry(const AttributeList& loaded, const AttributeList& saved) {
    if (saved.size() < loaded.size()) return false;
    for (size_t i = 0; i < saved.size(); ++i) {
        if (i < loaded.size() ? saved[i] != loaded[i] : !saved[i].first.starts_with("xmlns:")) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* stamp = "2025-01-01T00:00:00+02:00";
    std::string saved;
    std::vector<AttributeList> entries;
    std::vector<std::pair<std::string, AttributeList>> settings;
    AttributeList info;
    try {
        auto cfg = kvx::Iec104Config::from_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
        if (!cfg.do_elements.empty()) cfg.set_field(0, "dataLabel", "x\n\"y\"\r\t<&>");
        cfg.remove_entry(0);
        saved = cfg.prepare_to_save(stamp);
        entries = entries_of(cfg);
        settings = settings_of(cfg);
        info = attributes_of(cfg.info_element);
    } catch (const std::exception&) {
        return 0;
    }
    const auto again = kvx::Iec104Config::from_bytes(saved);
    const auto reloaded = entries_of(again);
    if (reloaded.size() != entries.size()) std::abort();
    for (size_t i = 0; i < entries.size(); ++i)
        if (!same_entry(entries[i], reloaded[i])) std::abort();
    if (settings_of(again) != settings) std::abort();
    // INFO keeps its attributes; the save stamps two of them.
    AttributeList info_again = attributes_of(again.info_element);
    if (info_again.size() < info.size()) std::abort();
    for (size_t i = 0; i < info.size(); ++i)
        if (info[i].first != info_again[i].first ||
            (info[i].first != "created" && info[i].first != "createdBy" && info[i].second != info_again[i].second))
            std::abort();
    if (again.prepare_to_save(stamp) != saved) std::abort();
    return 0;
}
