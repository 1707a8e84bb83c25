#pragma once
// One node of the signal tree of the local IED: an IED, logical device,
// logical node, data object, sub data object, data attribute or sub
// attribute, with the addressing context of the node attached.
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace kvx::scl {

enum class SignalKind { ied, ldevice, ln, do_, sdo, da, bda };

/// "ied", "ldevice", "ln", "do", "sdo", "da" or "bda".
std::string_view kind_name(SignalKind kind);

struct SignalItem {
    SignalKind kind = SignalKind::ied;
    std::string name;                 // label of the node itself
    std::vector<SignalItem> children;  // document (template) order
    pugi::xml_node element;           // the element the node stands for
    std::string desc;                 // ln, do
    // Addressing context (every node below an LN).
    std::string ldInst;
    std::string lnClass, prefix, lnInst, lnName;
    std::string doName;  // dotted path of the enclosing DO and SDOs
    std::string daName;  // dotted path below the DO path (da, bda)
    std::string fc;      // functional constraint (da, bda)
    std::string bType;   // basic type (da, bda)
    std::string type;    // DOType id (do) or DAType/EnumType id (da, bda)
};

}  // namespace kvx::scl
