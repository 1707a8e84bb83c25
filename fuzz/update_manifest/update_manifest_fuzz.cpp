// Any manifest text either reads into a manifest whose version compares with
// itself as equal, or is refused with an UpdateError; nothing else may escape.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kvx/update/update_error.hpp"
#include "kvx/update/update_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const kvx::UpdateManifest m =
            kvx::parse_update_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
        if (kvx::compare_versions(m.version, m.version) != 0) std::abort();
    } catch (const kvx::UpdateError&) {
    }
    return 0;
}
