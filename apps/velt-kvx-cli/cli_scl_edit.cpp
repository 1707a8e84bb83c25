// "scl edit": the engine's edit operations as a small command language, applied
// in order to one live document and then saved, for batch work and pipelines.
//
//   velt-kvx-cli scl edit IN OUT OP ARGS... [OP ARGS...]...
//
// Each operation takes a fixed number of arguments, and a few one optional
// argument more, taken when the next word is no operation name (ied.import
// FILE [IED]). LN names a logical node of
// the local IED as LD/LN ("LD0/LLN0", "PROT/PTOC1"); SIGNAL names a signal of
// the local IED as LD/LN$DO[$DA] with dotted SDO and BDA paths
// ("PROT/XCBR1$Pos$stVal"); EXTERNAL is an external tree path
// IED$LD$LN$DO$DA of an imported IED. An operation that fails stops the run
// with one message naming it, and nothing is written.
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_registry.hpp"
#include "cli_scl.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/field_checks.hpp"
#include "kvx/scl/goose_manager.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/report_manager.hpp"
#include "kvx/scl/signal_item_index.hpp"

namespace kvx::cli {

namespace {

using scl::Iec61850Config;

// Failure of a single operation. scl_edit catches it around the run call and returns 1, whereas a
// UsageError for a malformed command line is thrown outside that try block and leaves scl_edit.
struct EditError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns a failed validation into an exception, so an operation can test its arguments in one line
// ahead of the change they guard.
void check(const scl::ValidationResult& r) {
    if (!r.ok) throw EditError(r.message);
}

// Splits at the first slash, so "PROT/PTOC1" looks for LDevice inst "PROT" and then for the
// display name "PTOC1" inside it. It returns a found node or throws, so callers don't test for an
// empty one.
pugi::xml_node find_ln(const Iec61850Config& doc, const std::string& ref) {
    const auto slash = ref.find('/');
    if (slash == std::string::npos) throw EditError("'" + ref + "' is no LD/LN reference");
    const std::string ld_inst = ref.substr(0, slash), ln_name = ref.substr(slash + 1);
    for (pugi::xml_node ld : doc.find_all(doc.get_local_ied(), "LDevice")) {
        if (ld_inst != ld.attribute("inst").value()) continue;
        for (pugi::xml_node ln : doc.iter_ln_nodes(ld))
            if (ln_name == scl::SclReferenceBuilder::ln_display_name(ln)) return ln;
    }
    throw EditError("no logical node " + ref + " in the local IED");
}

// Gives the first match in document order and throws when there is none; the record helpers below
// depend on never receiving an empty node.
pugi::xml_node find_named_child(const Iec61850Config& doc, pugi::xml_node ln, const char* tag, const std::string& name) {
    for (pugi::xml_node c : doc.children(ln, tag))
        if (name == c.attribute("name").value()) return c;
    throw EditError(std::string("no ") + tag + " '" + name + "' there");
}

// The record pairs the live DataSet node with a list of its members read at this moment. Changing
// the list alone leaves the document as it was; dataset.member-add has to hand it to
// sync_dataset_fcda.
scl::DatasetRecord dataset_record(Iec61850Config& doc, const std::string& ln_ref, const std::string& name) {
    pugi::xml_node ds = find_named_child(doc, find_ln(doc, ln_ref), "DataSet", name);
    return {name, ds, doc.dataset.read_fcda_list(ds)};
}

scl::ReportRecord report_record(Iec61850Config& doc, const std::string& ln_ref, const std::string& name) {
    return doc.report.read_report(find_named_child(doc, find_ln(doc, ln_ref), "ReportControl", name));
}

scl::GooseRecord goose_record(Iec61850Config& doc, const std::string& ln_ref, const std::string& name) {
    return doc.goose.read_goose(find_named_child(doc, find_ln(doc, ln_ref), "GSEControl", name));
}

/// The signal item named LD/LN$DO[$DA].
const scl::SignalItem& find_signal(const scl::SignalItemIndex& index, const std::string& path) {
    // For "PROT/XCBR1$Pos$stVal" the slash is at 4 and the dollars at 10 and 14, which yields
    // "PROT", "XCBR1", "Pos" and "stVal". A dollar ahead of the slash is refused, since the length
    // first - slash - 1 would wrap around.
    const auto slash = path.find('/');
    const auto first = path.find('$');
    if (slash == std::string::npos || first == std::string::npos || first < slash)
        throw EditError("'" + path + "' is no LD/LN$DO[$DA] signal");
    const auto second = path.find('$', first + 1);
    const std::string ld = path.substr(0, slash), ln = path.substr(slash + 1, first - slash - 1);
    const std::string do_name = path.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // Without a second dollar the DA name is empty, and the search then matches an item whose
    // daName is empty too, which is how a whole DO is named.
    const std::string da_name = second == std::string::npos ? std::string() : path.substr(second + 1);
    // Logical node items are excluded so that a reference with an empty DO part, such as
    // "PROT/XCBR1$", can't resolve to the node itself. The result refers to an item reached
    // through the index, so the caller must keep the tree and index alive while using it.
    for (const scl::SignalItem* item : index.items())
        if (item->ldInst == ld && item->lnName == ln && item->doName == do_name && item->daName == da_name &&
            item->kind != scl::SignalKind::ln)
            return *item;
    throw EditError("no signal " + path + " in the local IED");
}

// Searches depth first and accepts only DA and BDA nodes; a path that matches a node of another
// kind is passed over and its children are still searched. The pointer leads into the given
// vector, which must outlive it, and is null when nothing matches.
const scl::ExternalNode* find_external(const std::vector<scl::ExternalNode>& nodes, const std::string& path) {
    for (const scl::ExternalNode& n : nodes) {
        if (n.path == path && (n.kind == scl::ExternalNodeKind::da || n.kind == scl::ExternalNodeKind::bda)) return &n;
        if (const scl::ExternalNode* hit = find_external(n.children, path)) return hit;
    }
    return nullptr;
}

// One entry of the command language. scl_edit passes run at least arity and at most arity +
// optional arguments, so the lambdas index the fixed ones without a size test. As run is a plain
// function pointer, they can't capture anything and work only through the document and the
// arguments.
struct Operation {
    std::size_t arity;
    std::size_t optional;  ///< arguments after the fixed ones that may be left out
    std::string usage;
    void (*run)(Iec61850Config& doc, const std::vector<std::string>& a);
};

// A function-local static, because edit_cmd at the end of the file already needs the table while
// statics are being initialized. The map's sorted order is also the order of the usage text.
const std::map<std::string, Operation>& operations() {
    static const std::map<std::string, Operation> table = {
        {"ied.rename", {1, 0, "NEW", [](Iec61850Config& d, const auto& a) {
             check(scl::validate_ied_name(a[0], false));
             d.rename_local_ied(a[0]);
         }}},
        {"ied.import", {1, 1, "FILE [IED]", [](Iec61850Config& d, const auto& a) {
             // A failed import comes back as a status in the result and not only as an exception,
             // so it is converted here; otherwise the run would go on and save a document without
             // the IED.
             const scl::ExternalImportResult r = d.import_external_ied_from_file(a[0], a.size() > 1 ? a[1] : "");
             if (!r.imported()) throw EditError(r.message(a[0]));
         }}},
        {"ied.remove", {1, 0, "NAME", [](Iec61850Config& d, const auto& a) {
             // The lookup makes an unknown name an error. The delete call gives this code nothing
             // to test, so a mistyped name would otherwise go unreported.
             bool known = false;
             for (const scl::ExternalIedEntry& e : d.extref.get_external_ieds()) known = known || e.name == a[0];
             if (!known) throw EditError("no external IED '" + a[0] + "'");
             d.extref.delete_external_ied(a[0]);
         }}},
        {"ap.rename", {1, 0, "NAME", [](Iec61850Config& d, const auto& a) {
             check(scl::access_point_checks::validate_access_point_name(a[0]));
             d.access_points.rename_local_access_point(a[0]);
         }}},
        {"ap.set-ip", {1, 0, "A", [](Iec61850Config& d, const auto& a) {
             check(scl::access_point_checks::validate_ipv4(a[0]));
             d.access_points.set_local_access_point_ip(a[0]);
         }}},
        {"dataset.add", {2, 0, "LD/LN NAME", [](Iec61850Config& d, const auto& a) {
             check(scl::validate_dataset_name(a[1]));
             // The limit is asked of the document as the preceding operations left it, so several
             // additions in one run are each tested in turn.
             if (!d.dataset.can_create_dataset().first) throw EditError("the IED allows no more datasets");
             d.dataset.create_dataset(find_ln(d, a[0]), a[1]);
         }}},
        {"dataset.rename", {3, 0, "LD/LN NAME NEW", [](Iec61850Config& d, const auto& a) {
             // The new name is validated before the dataset is looked up, so with both wrong the
             // message is about the new name.
             check(scl::validate_dataset_name(a[2]));
             scl::DatasetRecord ds = dataset_record(d, a[0], a[1]);
             d.dataset.rename_dataset(ds, a[2]);
         }}},
        {"dataset.delete", {2, 0, "LD/LN NAME", [](Iec61850Config& d, const auto& a) {
             d.dataset.delete_dataset(dataset_record(d, a[0], a[1]));
         }}},
        {"dataset.member-add", {4, 0, "LD/LN NAME SIGNAL FC", [](Iec61850Config& d, const auto& a) {
             scl::DatasetRecord ds = dataset_record(d, a[0], a[1]);
             // The tree is held in a local variable because the index is built on it and item
             // refers to one of its signals; passing a temporary would risk leaving both dangling.
             const auto tree = d.signal_tree.get_signal_tree();
             const scl::SignalItemIndex index(tree);
             const scl::SignalItem& item = find_signal(index, a[2]);
             // A DA or BDA has an FC of its own, which must equal the requested one: a leaf with
             // fc "ST" asked for as "MX" leaves fcda empty. Other items, such as a DO, are entered
             // as a parent for the given FC, which may also yield nothing. Both cases end in the
             // same error below.
             std::optional<scl::FcdaRecord> fcda;
             if (item.kind == scl::SignalKind::da || item.kind == scl::SignalKind::bda) {
                 if (item.fc == a[3]) fcda = scl::DatasetManager::make_fcda_from_signal_item(item);
             } else {
                 fcda = scl::DatasetManager::make_parent_fcda_for_fc(item, a[3]);
             }
             if (!fcda) throw EditError(a[2] + " has no attribute with FC " + a[3]);
             // Tested before the append, because afterwards the new entry would find itself in the
             // list.
             if (scl::DatasetManager::find_existing_fcda_in_list(*fcda, ds.fcda))
                 throw EditError(a[2] + " [" + a[3] + "] is a member already");
             ds.fcda.push_back(*fcda);
             // The new member takes its place by signal order and doesn't stay last. Sorting has
             // to come before the sync, which is the step that carries the list into the document.
             scl::DatasetManager::sort_dataset_fcda_by_signal_order(ds, index);
             d.dataset.sync_dataset_fcda(ds);
         }}},
        {"report.add", {2, 0, "LD/LN NAME", [](Iec61850Config& d, const auto& a) {
             check(scl::report_checks::validate_report_name(a[1]));
             if (!d.report.can_create_report_control().first) throw EditError("the IED allows no more report controls");
             d.report.create_report_control(find_ln(d, a[0]), a[1]);
         }}},
        {"report.set", {4, 0, "LD/LN NAME KEY VALUE", [](Iec61850Config& d, const auto& a) {
             scl::ReportRecord rc = report_record(d, a[0], a[1]);
             // A dot selects a child element: "TrgOps.dchg" sets attribute dchg of TrgOps, while
             // "rptID" sets an attribute of the report control itself. Only the first dot splits,
             // so any later one stays in the attribute name.
             const auto dot = a[2].find('.');
             if (dot == std::string::npos) d.report.set_report_control_attr(rc, a[2], a[3]);
             else d.report.set_report_child_attr(rc, a[2].substr(0, dot), a[2].substr(dot + 1), a[3]);
         }}},
        {"goose.add", {2, 0, "LD/LN NAME", [](Iec61850Config& d, const auto& a) {
             check(scl::goose_checks::validate_goose_name(a[1]));
             if (!d.goose.can_create_goose_control().first) throw EditError("the IED allows no more GOOSE controls");
             d.goose.create_goose_control(find_ln(d, a[0]), a[1]);
         }}},
        {"goose.rename", {3, 0, "LD/LN NAME NEW", [](Iec61850Config& d, const auto& a) {
             check(scl::goose_checks::validate_goose_name(a[2]));
             scl::GooseRecord gc = goose_record(d, a[0], a[1]);
             d.goose.rename_goose_control(gc, a[2]);
         }}},
        {"goose.set", {4, 0, "LD/LN NAME KEY VALUE", [](Iec61850Config& d, const auto& a) {
             scl::GooseRecord gc = goose_record(d, a[0], a[1]);
             // A GOOSE control's settings live in two places. Keys that aren't GSE settings are
             // attributes of the control and are finished here; the others belong to the GSE entry
             // under the connected access point, found by LD instance and control name.
             if (!scl::is_gse_setting_key(a[2])) {
                 if (a[2] == "confRev") check(scl::goose_checks::validate_conf_rev(a[3]));
                 if (a[2] == "appID") check(scl::goose_checks::validate_appid_text(a[3]));
                 d.goose.set_goose_control_attr(gc, a[2], a[3]);
                 return;
             }
             // The same checks as the GOOSE controls page.
             check(scl::validate_gse_setting(a[2], a[3], scl::GOOSE_CONTROL_GSE_RULES));
             const std::string ld_inst = d.goose.ld_inst_of(gc);
             // A control may have no GSE entry yet, so it is created first to give the setting
             // below a target. This comes after the value check, so a rejected value creates
             // nothing.
             if (!d.goose.find_connected_ap_gse(ld_inst, gc.name)) d.goose.create_missing_connected_ap_gse(gc);
             // The value is checked as typed but stored in its normalized form.
             d.goose.set_connected_ap_gse_setting(ld_inst, gc.name, a[2], scl::normalize_gse_setting(a[2], a[3]));
         }}},
        {"goose.delete", {2, 0, "LD/LN NAME", [](Iec61850Config& d, const auto& a) {
             d.goose.delete_goose_control(goose_record(d, a[0], a[1]));
         }}},
        {"extref.add", {2, 0, "SIGNAL EXTERNAL", [](Iec61850Config& d, const auto& a) {
             const auto tree = d.signal_tree.get_signal_tree();
             const scl::SignalItemIndex index(tree);
             const scl::SignalItem& local = find_signal(index, a[0]);
             // The IED name is the part before the first dollar and selects which tree to load.
             // Without a dollar, substr takes the whole text as the name, and the path search then
             // decides whether anything matches.
             const auto ied_end = a[1].find('$');
             const auto external = d.extref.get_external_goose_tree(a[1].substr(0, ied_end));
             const scl::ExternalNode* node = find_external(external, a[1]);
             if (!node) throw EditError("no published attribute " + a[1]);
             // Either end may already be in use, and each gets a message naming the argument at
             // fault. The test above guarantees that node isn't null here.
             switch (d.extref.ext_ref_signal_used(&local, node)) {
                 case scl::SignalUse::internal: throw EditError(a[0] + " is subscribed already");
                 case scl::SignalUse::external: throw EditError(a[1] + " is subscribed already");
                 case scl::SignalUse::free: break;
             }
             if (!d.extref.create_ext_ref(&local, node)) throw EditError(a[0] + " cannot take a subscription");
         }}},
        {"extref.remove", {1, 0, "SIGNAL", [](Iec61850Config& d, const auto& a) {
             const auto tree = d.signal_tree.get_signal_tree();
             const scl::SignalItemIndex index(tree);
             // Subscriptions are matched by address text, so the signal is first converted by the
             // same manager that supplies the records.
             const std::string internal = d.extref.internal_address(find_signal(index, a[0]));
             bool removed = false;
             // The loop doesn't stop at the first hit, so each listed ExtRef with this internal
             // address is deleted, and the flag tells whether there was one at all.
             for (const scl::ExtRefRecord& r : d.extref.get_existing_ext_refs())
                 if (r.internalAddress == internal) {
                     d.extref.delete_ext_ref(r);
                     removed = true;
                 }
             if (!removed) throw EditError(a[0] + " has no subscription");
         }}},
        {"save", {0, 0, "", [](Iec61850Config& d, const auto&) { (void)d.prepare_to_save(); }}},
    };
    return table;
}

std::string edit_usage() {
    std::string text = "scl edit IN OUT OP ARGS... [OP ARGS...]...  apply edits in order, then save; OP is one of:";
    // The space before the arguments is added only when there are some, so save, with its empty
    // usage, ends cleanly at its name.
    for (const auto& [name, op] : operations()) text += "\n      " + name + (op.usage.empty() ? "" : " " + op.usage);
    return text;
}

// Applies the operations from left to right to one document in memory and writes OUT only after
// the last has succeeded and the result has passed validation. Returns 1 when an operation or the
// validation fails; a wrong command line throws UsageError.
int scl_edit(const std::vector<std::string>& args) {
    if (args.size() < 3) throw UsageError("scl edit needs IN, OUT and at least one operation");
    auto doc = Iec61850Config::from_file(args[0]);
    std::size_t count = 0;
    // The step depends on how many arguments each operation takes, so i is advanced at the end of
    // the body and always lands on the next operation name.
    for (std::size_t i = 2; i < args.size();) {
        const std::string& name = args[i];
        const auto it = operations().find(name);
        ++count;
        const std::string where = "operation " + std::to_string(count) + " '" + name + "'";
        if (it == operations().end()) throw UsageError(where + ": unknown operation");
        const Operation& op = it->second;
        // For "IN OUT dataset.rename LD0/LLN0 a b" there are 6 words and i is 2, which leaves 3
        // for an arity of 3. The subtraction can't wrap, as i is below the size.
        if (args.size() - i - 1 < op.arity)
            throw UsageError(where + " needs " + (op.usage.empty() ? "no arguments" : op.usage));
        std::size_t taken = op.arity;
        // With "ied.import x.cid IED2 ap.rename P" taken grows from 1 to 2, while in "ied.import
        // x.cid ap.rename P" it stays 1 because the next word is an operation. Only optional words
        // get this test, so a fixed argument may equal an operation name but an optional one
        // can't.
        while (taken < op.arity + op.optional && i + 1 + taken < args.size() &&
               !operations().count(args[i + 1 + taken]))
            ++taken;
        const std::vector<std::string> op_args(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                               args.begin() + static_cast<std::ptrdiff_t>(i + 1 + taken));
        // Library exceptions are caught along with EditError, so each failure names the operation
        // by its number, counted from 1. Returning here also drops the edits already made, since
        // they exist only in memory.
        try {
            op.run(*doc, op_args);
        } catch (const std::exception& e) {
            std::cerr << "velt-kvx-cli: " << where << ": " << e.what() << "; " << args[1] << " not written\n";
            return 1;
        }
        i += 1 + taken;
    }
    // Validation waits until all operations are done, because a sequence may pass through states
    // that would not be valid on their own. Only the first error is printed.
    const std::vector<std::string> errors = doc->validate_before_export();
    if (!errors.empty()) {
        std::cerr << "velt-kvx-cli: " << errors.front() << "; " << args[1] << " not written\n";
        return 1;
    }
    // The text is fully prepared before the write begins, so an exception from prepare_to_save
    // leaves OUT untouched.
    write_file_atomic(args[1], doc->prepare_to_save());
    return 0;
}

const SclSubcommandRegistration edit_cmd("edit", {edit_usage(), scl_edit});

}  // namespace

}  // namespace kvx::cli
