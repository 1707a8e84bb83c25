#pragma once
// Reads the values of a server's data over one association: first the model
// (the domains, their named variables, and the type of each logical node as
// a whole, for the names of the components a Read response does not carry),
// then, as often as the caller wants, one round of Reads of every data object.
//
// The walk reads per functional constraint and data object (LD/LN$FC$DO),
// logical nodes, functional constraints and data objects in the server's name
// order. Control blocks are not read as values (RP, BR, GO, LG, MS, US and the
// setting-group block LLN0$SP$SGCB); their attributes belong to the model.
// With whole_constraints, one Read of LN$FC takes all data objects of a
// functional constraint at once where the server allows it, and the walk
// falls back to one Read per data object where it does not.
#include <string>
#include <vector>

#include "kvx/mms/mms_connection.hpp"
#include "kvx/mms/mms_value.hpp"

namespace kvx::mms {

struct OnlineDataObject {
    std::string fc;
    std::string name;
};

struct OnlineLogicalNode {
    std::string name;
    bool described = false;  // the server gave its type
    MmsTypeSpec type;        // a structure of FCs, each a structure of data objects
    std::string problem;     // why it is not described
    std::vector<OnlineDataObject> data_objects;  // the ones read as values, in name order
    /// The type of one data object under one FC, or null.
    const MmsTypeSpec* type_of(const std::string& fc, const std::string& data_object) const;
};

struct OnlineLogicalDevice {
    std::string domain;
    std::vector<OnlineLogicalNode> nodes;
};

struct OnlineModel {
    std::vector<OnlineLogicalDevice> devices;
    std::size_t data_objects() const;
};

struct ValueReadOptions {
    /// Only this logical device: its domain name, or the end of it (the LD
    /// instance after the IED name). Empty: every logical device.
    std::string ld;
    bool whole_constraints = false;
};

/// True for the functional constraints and names of control blocks, which the
/// value walk leaves out.
bool is_control_block(const std::string& ln, const std::string& fc, const std::string& data_object);

class MmsValueReader {
public:
    MmsValueReader(MmsConnection& mms, ValueReadOptions options = {});

    /// Reads the model. Throws MmsError when the server cannot list its
    /// domains or has no logical device named by the options.
    const OnlineModel& read_model();
    const OnlineModel& model() const { return model_; }

    /// One round of reads of every data object of the model, as leaves in
    /// walk order. Throws MmsError when the connection fails; a Read the
    /// server refuses becomes a leaf that says so.
    std::vector<MmsLeaf> read_values();

private:
    void read_node(const std::string& domain, const OnlineLogicalNode& node, std::vector<MmsLeaf>& out);
    bool read_whole_constraint(const std::string& domain, const OnlineLogicalNode& node, const std::string& fc,
                               std::vector<MmsLeaf>& out);
    void read_data_object(const std::string& domain, const OnlineLogicalNode& node, const OnlineDataObject& object,
                          std::vector<MmsLeaf>& out);

    MmsConnection& mms_;
    ValueReadOptions options_;
    OnlineModel model_;
    // FCs whose whole Read the server refused: read per data object from then on.
    std::vector<std::string> refused_constraints_;
};

}  // namespace kvx::mms
