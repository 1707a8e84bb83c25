// Fuzz target: a value a server sends with the type it gave for it. The input
// is a TypeSpecification element followed by a Data element, both BER, as
// GetVariableAccessAttributes and Read responses carry them. The value is
// decoded, checked against the type, split into leaves and written as text and
// JSON, as the online view and the command-line tool do; quality and time
// decoders run on every bit string and octet string met.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kvx/mms/mms_error.hpp"
#include "kvx/mms/mms_quality.hpp"
#include "kvx/mms/mms_time.hpp"
#include "kvx/mms/mms_value.hpp"
#include "kvx/mms/mms_value_json.hpp"

namespace {

void probe_parts(const kvx::mms::MmsData& value, int depth) {
    using namespace kvx::mms;
    if (depth > MMS_MAX_NESTING) return;
    try {
        if (value.kind == MmsDataKind::bit_string) (void)decode_quality(bit_string_of(value)).text();
        if (value.kind == MmsDataKind::utc_time) (void)decode_utc_time(value.bytes).iso();
        if (value.kind == MmsDataKind::binary_time) (void)decode_binary_time(value.bytes).iso();
    } catch (const MmsError&) {
    }
    for (const MmsData& item : value.items) probe_parts(item, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvx::mms;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        BerReader reader(bytes, "fuzz input");
        const MmsTypeSpec type = decode_type_spec(reader.next());
        (void)type_text(type);
        AccessResult result = decode_access_result(reader.next());
        if (result.success) probe_parts(result.value, 0);
        std::vector<MmsLeaf> leaves;
        append_leaves("LD/LN$ST$Do", type, result, leaves);
        for (const MmsLeaf& leaf : leaves) {
            (void)leaf.text();
            (void)leaf_json(leaf).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        }
    } catch (const MmsError&) {
    }
    return 0;
}
