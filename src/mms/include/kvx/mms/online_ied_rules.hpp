#pragma once
// The rules by which the online reader turns what an IEC 61850 server lists
// into the runtime external IED record: the IED name guessed from the
// logical-device names, LN names split into prefix, class and instance,
// dataset member references parsed, types and CDCs inferred from attribute
// names, and the GOOSE destination address written as SCL writes it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kvx/mms/mms_data.hpp"
#include "kvx/mms/mms_pdu.hpp"
#include "kvx/scl/runtime_external_ied.hpp"

namespace kvx::mms {

/// The IED name behind the logical-device names of a server at `ip`.
std::string detect_ied_name(const std::vector<std::string>& ld_names, const std::string& ip);
/// The LD instance: the LD name without the IED name in front.
std::string normalise_ld_name(const std::string& ld_name, const std::string& ied_name);
/// The access point name the record carries (see the reader).
std::string detect_ap_name(const std::vector<scl::RuntimeLogicalDevice>& lds);

struct LnNameParts {
    std::string prefix;
    std::string lnClass;
    std::string lnInst;
    friend bool operator==(const LnNameParts&, const LnNameParts&) = default;
};
/// As IEC 61850 builds LN names: prefix + four-letter class + numeric
/// instance; "LLN0" is the class LLN0 without instance.
LnNameParts split_ln_name(const std::string& ln_name);

/// The IEC 61850 reference of an MMS variable name with its FC:
/// dom / LN$FC$DO$DA -> "dom/LN.DO.DA[FC]". Empty when the item has no FC part.
std::string member_reference(const ObjectName& mms_name);
/// A dataset entry from a member reference "LD/LN.DO[.DA...][FC]"; absent
/// when the reference lacks "/", "[" or a "." after the LN.
std::optional<scl::RuntimeDatasetEntry> parse_member_reference(const std::string& reference);

/// The basic type a data attribute name implies.
std::string infer_btype(const std::string& name, const std::string& fc);
/// "SPC" or "SPS" from the attribute names of a data object, else empty.
std::string cdc_hint(const std::vector<scl::RuntimeDaChild>& children);

/// The SCL basic type of an attribute that the server describes as `type`
/// (IEC 61850-8-1 mapping): "Struct" for a structure, "Enum" for an integer
/// that holds one of the standard enumerations (see standard_enumeration),
/// empty when the MMS type maps to none.
std::string basic_type_of(const MmsTypeSpec& type, const std::string& name, const std::string& do_name);
/// The standard enumeration (IEC 61850-7-3, 7-4) that the attribute `name`
/// of the data object `do_name` holds, or null: dirGeneral, ctlModel, the
/// behaviour of Beh and Mod, and so on.
const scl::RuntimeAttributeType* standard_enumeration(const std::string& name, const std::string& do_name);
/// The CDC of a data object from its typed attributes and the names of its
/// sub-data-objects, when the attributes tell it; else empty.
std::string infer_cdc(const std::vector<scl::RuntimeDaChild>& children, const std::vector<std::string>& sub_objects);

/// The direct attributes of one data object over all its FCs, "name[FC]",
/// from the named-variable list of its domain. `do_path` is the DO name,
/// dotted for sub-objects.
std::vector<std::string> data_directory_with_fc(const std::vector<std::string>& variable_names,
                                                const std::string& ln_name, const std::string& do_path);
/// A data-directory entry "name[FC]" (or a bare name) as a DA child record.
scl::RuntimeDaChild da_child_from_directory(const std::string& entry);

/// Destination address texts as SCL writes them.
std::string mac_address_text(const std::string& octets);
std::string appid_text(std::uint64_t appid);
std::string vlan_id_text(std::uint64_t vid);

}  // namespace kvx::mms
