// Outside SCL bytes through the whole document path: load, signal tree, the
// stripped forms and the full save, then the saved bytes again, which must
// load and save to the same bytes. The full save prunes templates the
// document has already indexed, so the signal tree is built once more on the
// saved document and must match the tree of the saved bytes loaded afresh.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/xml_inspector.hpp"

namespace {

void flatten(const std::vector<kvx::scl::SignalItem>& items, std::string& out) {
    for (const auto& i : items) {
        out.append(kvx::scl::kind_name(i.kind)).append(" ").append(i.name).append(" ").append(i.type).append("\n");
        flatten(i.children, out);
    }
}

std::string tree_text(const kvx::scl::Iec61850Config& doc) {
    std::string out;
    flatten(doc.signal_tree.get_signal_tree(), out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kvx::scl::Iec61850Config;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Iec61850Config> doc;
    try {
        doc = Iec61850Config::from_bytes(bytes);
    } catch (const kvx::scl::SclParseError&) {
        return 0;
    }
    (void)doc->signal_tree.get_signal_tree();
    (void)doc->prepare_iid(kvx::scl::IidMode::clean);
    std::string saved = doc->prepare_to_save();
    if (!kvx::scl::locate_xml_error(bytes) && kvx::scl::locate_xml_error(saved)) std::abort();
    auto again = Iec61850Config::from_bytes(saved);  // a saved document always loads
    if (tree_text(*doc) != tree_text(*again)) std::abort();
    if (again->prepare_to_save() != saved) std::abort();
    return 0;
}
