#pragma once
// The runtime description of another IED whose GOOSE the device subscribes to.
// It holds only what a subscriber needs: the IED's name and access point, and
// per logical device the GOOSE control blocks with their addressing, timing and
// dataset members (each with the data attributes of its data object). Two
// producers fill it: the SCL file importer and the online MMS reader; the
// runtime importer merges it into the local document.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvx::scl {

/// One top-level data attribute of a member's data object.
struct RuntimeDaChild {
    std::string name;
    std::string fc;
    std::string bType;
    std::string type;

    auto operator<=>(const RuntimeDaChild&) const = default;
};

/// A structured attribute type (an SCL DAType) or an enumeration (an EnumType)
/// that attributes of the record name by `id`: copied from the publisher's
/// templates by the file importer, made from the types an online read reports.
struct RuntimeAttributeType {
    enum class Kind { structure, enumeration };
    struct Member {  // a BDA of a structure, or a value of an enumeration
        std::string name;   // BDA name, or the value's text
        std::string bType;  // structure only
        std::string type;   // structure only: DAType or EnumType id
        int ord = 0;        // enumeration only
        auto operator<=>(const Member&) const = default;
    };
    Kind kind = Kind::structure;
    std::string id;
    std::vector<Member> members;
};

/// One dataset member of a published GOOSE dataset.
struct RuntimeDatasetEntry {
    std::string kind = "da";
    std::string source_ld;
    std::string ldInst;
    std::string prefix;
    std::string lnClass;
    std::string lnInst;
    std::string doName;
    std::string daName;
    std::string fc;
    std::string mms_ref;
    std::string raw;
    std::vector<RuntimeDaChild> do_children;
    std::string do_cdc;
    std::string do_cdc_hint;
    /// For a member below sub-data-objects (doName "A.phsA"): the CDC of each
    /// data object along doName, outermost first (the last one is do_cdc's);
    /// empty when unknown.
    std::vector<std::string> do_path_cdcs;
    std::string do_type_id;
    std::string ln_type_id;
    std::string bType;
    std::string type;
};

/// One GOOSE control block. Fields that are optional are "missing" when the
/// producer did not know them; the importer then uses its own defaults.
struct RuntimeGooseControl {
    std::string kind = "gse_control";
    std::string name;
    std::optional<std::string> goID;
    std::string datSet;
    std::string dataset_ref;
    std::optional<std::string> confRev;
    std::optional<std::string> MinTime;
    std::optional<std::string> MaxTime;
    /// Address parameters of the GSE by `P` type, in source order.
    std::vector<std::pair<std::string, std::string>> dstAddress;
    std::vector<RuntimeDatasetEntry> children;
};

struct RuntimeLogicalDevice {
    std::string kind = "ldevice";
    std::string name;
    std::string source_ld;
    std::vector<RuntimeGooseControl> gse_controls;
};

struct RuntimeExternalIed {
    std::string kind = "mms_external_ied";
    std::string name;
    std::optional<std::string> apName;
    std::string ip;
    std::vector<RuntimeLogicalDevice> children;
    /// Every DAType and EnumType that the members' attributes name, each once.
    std::vector<RuntimeAttributeType> attribute_types;
};

/// The three data attributes assumed for a member whose data object type is
/// unknown: q, stVal and t of a single point status.
std::vector<RuntimeDaChild> default_runtime_da_children();

}  // namespace kvx::scl
