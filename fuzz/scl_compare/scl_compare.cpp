// Two outside SCL documents (the bytes split at the first NUL; without one,
// a document and its own save) through the compare and both output forms. A
// document compared with itself is equal, and so are a save and the save of
// that save; hostile templates (types naming themselves, deep nesting) must
// neither hang the compare nor exhaust its stack.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "kvx/compare/difference_text.hpp"
#include "kvx/compare/scl_compare.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace {

using kvx::scl::Iec61850Config;

std::unique_ptr<Iec61850Config> load(std::string bytes) {
    try {
        return Iec61850Config::from_bytes(std::move(bytes));
    } catch (const kvx::scl::SclParseError&) {
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    auto first = load(input.substr(0, split));
    if (!first) return 0;
    if (!kvx::compare::compare_scl(*first, *first).equal()) std::abort();
    std::unique_ptr<Iec61850Config> second;
    if (split != std::string::npos) {
        second = load(input.substr(split + 1));
        if (!second) return 0;
    } else {
        second = load(load(input)->prepare_to_save());
        if (!second) std::abort();  // a saved document always loads
        auto resaved = load(load(second->prepare_to_save())->prepare_to_save());
        if (!kvx::compare::compare_scl(*second, *resaved).equal()) std::abort();
    }
    const kvx::compare::Difference d = kvx::compare::compare_scl(*first, *second);
    (void)kvx::compare::difference_text(d);
    (void)kvx::compare::difference_json(d).dump();
    return 0;
}
