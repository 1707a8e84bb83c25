#pragma once
// The GOOSE publications of every IED in a document (the local one and the
// external IEDs it subscribes to) and the ones a subscriber could not tell
// apart: two devices made from one template publish with the same Ethernet
// address and APPID, or with the same GoID, until somebody changes them.
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace kvx::scl {

class Iec61850Config;

/// One GSEControl of one IED with the address of its GSE.
struct GoosePublisher {
    std::string ied_name;
    std::string ld_inst;
    std::string cb_name;
    /// The GoID: the appID attribute, else the control block reference
    /// (IED name + LD inst + "/LLN0$GO$" + name) a device sends without one.
    std::string go_id;
    /// Upper-cased MAC address and APPID of the GSE; empty without GSE.
    std::string mac;
    std::string appid;
    pugi::xml_node element;  // the GSEControl

    /// "IED/LD/name", how messages name the block.
    std::string reference() const { return ied_name + "/" + ld_inst + "/" + cb_name; }
};

enum class GooseClashKind { address, go_id };

/// Two or more publishers that share an address (MAC and APPID) or a GoID.
struct GooseClash {
    GooseClashKind kind;
    std::string value;  // "MAC APPID" or the GoID
    std::vector<GoosePublisher> publishers;
};

/// Every GSEControl of every IED of the document, document order.
std::vector<GoosePublisher> goose_publishers(const Iec61850Config& config);

/// The clashes among the document's publishers: address clashes first (only
/// blocks with both a MAC and an APPID take part; APPIDs compare by value),
/// then GoID clashes, each in the order its first publisher appears.
std::vector<GooseClash> find_goose_clashes(const Iec61850Config& config);

}  // namespace kvx::scl
