/*
 * Holds one parsed SCL document and gives the rest of the library namespace-aware access to it.
 * Loading parses the bytes and scans the namespaces; from then on the lookups go through is(),
 * which depends on that scan, so it is repeated whenever the history replays. Changes go through
 * edits inside a history step, and saving amends the last step instead of adding one. The lookup
 * helpers accept a null node and return an empty result, which lets callers chain them without
 * checks. The local IED is the first one found, and renaming and export checks work on that one.
 */
#include "kvx/scl/iec61850_config.hpp"

#include <cctype>
#include <cstring>

#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/schema_validator.hpp"
#include "kvx/scl/scl_document_processor.hpp"
#include "kvx/scl/scl_save_processor.hpp"
#include "scl_parse.hpp"

namespace kvx::scl {

// The size limit is applied while reading, before anything is parsed.
std::unique_ptr<Iec61850Config> Iec61850Config::from_file(const std::filesystem::path& file_path) {
    return std::make_unique<Iec61850Config>(read_file_bytes(file_path, MAX_XML_TOOL_FILE_BYTES), file_path.string());
}

std::unique_ptr<Iec61850Config> Iec61850Config::from_bytes(std::string xml_bytes) {
    return std::make_unique<Iec61850Config>(std::move(xml_bytes));
}

// Members are initialised in the order the class declares them, not the order written here.
// source_ and file_path must come before doc_, because the parser reads both.
// nested_namespace_declarations_ must also come before doc_, or an initialiser of its own would
// overwrite what the parser stored in it.
Iec61850Config::Iec61850Config(std::string bytes, std::string path)
    : file_path(std::move(path)),
      source_(std::move(bytes)),
      source_size_(source_.size()),
      doc_(parse_scl_bytes(source_, file_path, &nested_namespace_declarations_)) {
    // Must run before the first tag lookup, since is() compares against the document namespace
    // found here.
    names_.scan(root(), nested_namespace_declarations_);
    // A replay can bring back or remove namespace declarations, so the scan is repeated. The
    // callback captures this, so the object has to stay at one address; the factories hand it out
    // in a unique_ptr.
    history.on_replay = [this] { rescan_namespaces(); };
}

// Wraps an already built tree under the path and source size of another config. The source bytes
// and the history are not taken over, and without a hint from the parser the scan has to find
// nested declarations itself.
Iec61850Config::Iec61850Config(const Iec61850Config& source, std::unique_ptr<pugi::xml_document> tree)
    : file_path(source.file_path),
      source_size_(source.source_size_),
      doc_(std::move(tree)) {
    names_.scan(root());
    history.on_replay = [this] { rescan_namespaces(); };
}

Iec61850Config::~Iec61850Config() = default;

std::string Iec61850Config::prepare_to_save() {
    // The full save normalises the live document; the user never undoes that
    // on its own, so it joins the last step and every step stays replayable.
    auto normalisation = history.amend();
    std::string bytes = SclSaveProcessor(*this).to_bytes();
    normalisation.commit();
    return bytes;
}

// The processor runs inside the callback and passes its output to the sink. The commit comes after
// the write, so an exception from either leaves the amendment uncommitted.
void Iec61850Config::save_to_file(const std::filesystem::path& path) {
    auto normalisation = history.amend();
    write_file_atomic(path, [this](const ByteSink& sink) { SclSaveProcessor(*this).write_to(sink); });
    normalisation.commit();
}

// Works on a const document and opens no history step, unlike the full save. The call chain equals
// prepare_iid with IidMode::clean.
std::string Iec61850Config::prepare_to_save_without_extref() const {
    return SclDocumentProcessor(*this)
        .include_header()
        .include_local_communication()
        .include_local_ied(false)
        .include_datatype_templates()
        .to_bytes();
}

std::string Iec61850Config::prepare_iid(IidMode mode) const {
    return SclDocumentProcessor(*this)
        .include_header()
        .include_local_communication()
        .include_local_ied(mode != IidMode::clean)
        .include_datatype_templates()
        .to_bytes();
}

// Gives a tag the root's prefix: with prefix "scl", "GSE" becomes "scl:GSE", and without one it
// stays "GSE". Elements created without this could fall outside the document namespace, and is()
// would then not match them.
std::string Iec61850Config::_q(std::string_view tag) const {
    const std::string& prefix = names_.root_prefix();
    if (prefix.empty()) return std::string(tag);
    std::string out;
    out.reserve(prefix.size() + 1 + tag.size());
    out.append(prefix).append(":").append(tag);
    return out;
}

void Iec61850Config::rescan_namespaces(std::optional<bool> nested_declarations) {
    names_.scan(root(), nested_declarations);
    types.templates_changed();  // which elements count as templates may have changed
}

// Matches by local name and namespace, so the prefix used in the file does not matter, and a
// foreign element that happens to share the local name is rejected.
bool Iec61850Config::is(pugi::xml_node node, std::string_view tag) const {
    if (node.type() != pugi::node_element) return false;
    // The name is read once: its local part found, then compared with the tag
    // up to the tag's length and its end.
    const char* name = node.name();
    const char* local = local_part(name);
    // An equal comparison proves that local has at least tag.size() characters, so reading the
    // next one stays within the string. That check stops "LN" from matching "LN0".
    if (std::strncmp(local, tag.data(), tag.size()) != 0 || local[tag.size()] != '\0') return false;
    // For "scl:IED" the local part starts at offset 4, and subtracting the colon leaves a prefix
    // length of 3.
    const std::string_view prefix = local == name ? std::string_view{} : std::string_view(name, local - 1 - name);
    return names_.resolve(node, prefix) == names_.document_ns();
}

// Looks at direct children only and returns the first match, or a null node, also when parent is
// null.
pugi::xml_node Iec61850Config::child(pugi::xml_node parent, std::string_view tag) const {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (is(c, tag)) return c;
    return {};
}

std::vector<pugi::xml_node> Iec61850Config::children(pugi::xml_node parent, std::string_view tag) const {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (is(c, tag)) out.push_back(c);
    return out;
}

pugi::xml_node Iec61850Config::find_first(pugi::xml_node from, std::string_view tag) const {
    pugi::xml_node found;
    walk_tree(from, [&](pugi::xml_node n) {
        if (!is(n, tag)) return Walk::into;
        found = n;
        return Walk::stop;
    });
    return found;
}

std::vector<pugi::xml_node> Iec61850Config::find_all(pugi::xml_node from, std::string_view tag) const {
    std::vector<pugi::xml_node> out;
    for_each(from, tag, [&](pugi::xml_node n) { out.push_back(n); });
    return out;
}

// Takes the tag without a prefix and inserts through edits. A direct pugixml append would bypass
// that.
pugi::xml_node Iec61850Config::append_child(pugi::xml_node parent, std::string_view tag) const {
    return edits.insert_element(parent, _q(tag));
}

pugi::xml_node Iec61850Config::insert_child_before(pugi::xml_node parent, std::string_view tag,
                                                   pugi::xml_node before) const {
    return edits.insert_element(parent, _q(tag), before);
}

SclSummary Iec61850Config::get_summary() const {
    SclSummary s;
    pugi::xml_node r = root();
    std::string_view local = local_name(r);
    // Writes the root as "{namespace}name", or the bare name when the document has no namespace.
    s.root_tag = _ns().empty() ? std::string(local) : "{" + _ns() + "}" + std::string(local);
    // One walk for the three counts; the local name's first letter sorts out
    // nearly every element before any namespace is looked at.
    walk_tree(r, [&](pugi::xml_node n) {
        const char* name = local_part(n.name());
        std::size_t* count = nullptr;
        if (name[0] == 'I') count = std::strcmp(name, "IED") == 0 ? &s.ied_count : nullptr;
        else if (name[0] == 'S') count = std::strcmp(name, "Substation") == 0 ? &s.substation_count : nullptr;
        else if (name[0] == 'C') count = std::strcmp(name, "Communication") == 0 ? &s.communication_count : nullptr;
        if (count && names_.element_ns(n) == _ns() && n.type() == pugi::node_element) ++*count;
        return Walk::into;
    });
    return s;
}

pugi::xml_node Iec61850Config::top_level_or_descendant(std::string_view tag) const {
    // IED and DataTypeTemplates are children of the root in every SCL file;
    // finding them there avoids walking every IED of a large substation.
    if (pugi::xml_node direct = child(root(), tag)) return direct;
    return find_first(root(), tag);
}

// In a file with several IEDs this is the first one directly under the root; the others are not
// considered local.
pugi::xml_node Iec61850Config::get_local_ied() const { return top_level_or_descendant("IED"); }

// Gives an empty string when there is no IED or it has no name, so callers must test for that
// before comparing names.
std::string Iec61850Config::get_ied_name() const { return get_local_ied().attribute("name").value(); }

// Puts LN0 first wherever it stands among the children, then the LNs in document order.
std::vector<pugi::xml_node> Iec61850Config::iter_ln_nodes(pugi::xml_node ldevice) const {
    std::vector<pugi::xml_node> out;
    if (pugi::xml_node ln0 = child(ldevice, "LN0")) out.push_back(ln0);
    for (pugi::xml_node c = ldevice.first_child(); c; c = c.next_sibling())
        if (is(c, "LN")) out.push_back(c);
    return out;
}

// Absent attributes read as empty, so an empty prefix argument finds a node that has no prefix
// attribute. All three values must match exactly.
pugi::xml_node Iec61850Config::find_ln_in_ldevice(pugi::xml_node ldevice, std::string_view prefix,
                                                  std::string_view ln_class, std::string_view ln_inst) const {
    for (pugi::xml_node ln : iter_ln_nodes(ldevice)) {
        if (prefix == ln.attribute("prefix").value() && ln_class == ln.attribute("lnClass").value() &&
            ln_inst == ln.attribute("inst").value())
            return ln;
    }
    return {};
}

pugi::xml_node Iec61850Config::_ensure_datatype_templates() {
    if (pugi::xml_node dtt = datatype_templates()) return dtt;
    return append_child(root(), "DataTypeTemplates");
}

// Not a pure read: if the document has no DataTypeTemplates, the call inserts the section.
// Elements without an id are left out, and equal ids collapse in the set.
std::set<std::string> Iec61850Config::_local_template_ids() {
    std::set<std::string> ids;
    for (pugi::xml_node c = _ensure_datatype_templates().first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        std::string_view id = c.attribute("id").value();
        if (!id.empty()) ids.emplace(id);
    }
    return ids;
}

// Changes the IED's name, the iedName of its ConnectedAPs and the matching intAddr prefixes as one
// undoable step. An empty or unchanged name returns before the step is opened.
void Iec61850Config::rename_local_ied(const std::string& new_name) {
    pugi::xml_node ied = get_local_ied();
    if (new_name.empty() || !ied) return;
    // Has to be a copy, because the attribute it comes from is overwritten below while the old
    // value is still needed.
    std::string old_name = ied.attribute("name").value();
    if (old_name.empty() || old_name == new_name) return;
    auto step = history.step("rename IED");
    edits.set_attribute(ied, "name", new_name);
    for_each(root(), "ConnectedAP", [&](pugi::xml_node ap) {
        pugi::xml_attribute a = ap.attribute("iedName");
        if (a && old_name == a.value()) edits.set_attribute(ap, "iedName", new_name);
    });
    // Including the "$" keeps BAY1 from matching "BAY10$LD0". When BAY1 becomes BAY2, "BAY1$LD0"
    // turns into "BAY2$LD0", while addresses with another prefix stay as they are.
    const std::string old_prefix = old_name + "$";
    for_each(root(), "ExtRef", [&](pugi::xml_node ext) {
        pugi::xml_attribute a = ext.attribute("intAddr");
        std::string_view addr = a.value();
        if (a && addr.starts_with(old_prefix))
            edits.set_attribute(ext, "intAddr", new_name + "$" + std::string(addr.substr(old_prefix.size())));
    });
    step.commit();
}

// An empty list means the export may go ahead. Only the local IED's name is checked, and TEMPLATE
// is refused here because allow_template is false.
std::vector<std::string> Iec61850Config::validate_before_export() const {
    if (!get_local_ied()) return {"IEC 61850: локальний IED не знайдено"};
    const std::string name = get_ied_name();
    const ValidationResult r = validate_ied_name(name, false);
    if (r.ok) return {};
    // The TEMPLATE message names the name and the remedy itself.
    if (trim_copy(name) == "TEMPLATE") return {r.message};
    return {"IED name \"" + name + "\" не можна зберегти: " + r.message +
            ". Перейменуйте локальний IED: поле IED name у розділі Access Points або scl edit ... ied.rename NEW"};
}

std::string trim_copy(std::string_view value) {
    // The cast matters for UTF-8 text: bytes above 127 can be negative as char, and std::isspace
    // is undefined for such values.
    auto is_blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
    return std::string(value);
}

// Checks a trimmed copy; the caller's value is not altered. TEMPLATE fits the letter pattern, so
// it has to be handled before the general rule.
ValidationResult validate_ied_name(std::string_view value, bool allow_template) {
    std::string v = trim_copy(value);
    if (v.empty()) return ValidationResult::invalid("IED name не може бути порожнім");
    if (v == "TEMPLATE") {
        if (allow_template) return ValidationResult::warn("TEMPLATE дозволено тільки для ICD-шаблону");
        return ValidationResult::invalid("Перед збереженням або upload змініть службову назву IED TEMPLATE");
    }
    // The rule's own message allows "_" after the first letter (substation
    // names such as BAY1_Q01).
    bool ok = v.size() <= 64 && v[0] >= 'A' && v[0] <= 'Z';
    // Only ASCII passes, so the byte length tested above equals the number of characters.
    // "BAY1_Q01" is accepted, "1BAY" fails on its first character and "Bay1" on its lower-case
    // letters.
    for (char c : v) ok = ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!ok)
        return ValidationResult::invalid(
            "IED name: 1..64 символи, тільки великі латинські літери, перший символ літера, далі літери/цифри/_");
    return ValidationResult::valid();
}

}  // namespace kvx::scl
