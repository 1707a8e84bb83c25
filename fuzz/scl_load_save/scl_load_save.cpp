// Outside SCL bytes through the whole document path: load, signal tree, the
// stripped forms and the full save, then the saved bytes again, which must
// load and save to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kvx/scl/iec61850_config.hpp"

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
    auto again = Iec61850Config::from_bytes(saved);  // a saved document always loads
    if (again->prepare_to_save() != saved) std::abort();
    return 0;
}
