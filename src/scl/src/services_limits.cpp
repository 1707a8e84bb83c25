/*
 * Finds a child of the first Services element in the document, parses a whole number from an
 * attribute, and counts the elements of one tag in the local IED.
 */
#include "kvx/scl/services_limits.hpp"

#include <charconv>
#include <string>

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

pugi::xml_node services_child(const Iec61850Config& config, std::string_view tag) {
    pugi::xml_node services = config.find_first(config.root(), "Services");
    return services ? config.child(services, tag) : pugi::xml_node{};
}

int limit_attribute(pugi::xml_node element, const char* name) {
    std::string text = trim_copy(element.attribute(name).value());
    // std::from_chars accepts no leading plus, so one is dropped first: "+12" gives 12.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, overflow and trailing characters such as "12a" all give 0, which callers cannot
    // tell from a written 0.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return 0;
    return value;
}

int count_in_local_ied(const Iec61850Config& config, std::string_view tag) {
    int count = 0;
    config.for_each(config.get_local_ied(), tag, [&](pugi::xml_node) { ++count; });
    return count;
}

}  // namespace kvx::scl
