#include "kvx/iec104/iec104_config.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "iec104_parse.hpp"
#include "iec104_writer.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/core/constants.hpp"
#include "kvx/core/date_time.hpp"
#include "kvx/iec104/iec104_tables.hpp"
#include "kvx/iec104/signal_values.hpp"

namespace kvx {
namespace {

bool named(pugi::xml_node n, std::string_view name) {
    return n.type() == pugi::node_element && name == n.name();
}

// The first element below `top` (not `top` itself), in document order, for
// which `stop` answers true; `stop` sees every element before it. A walk
// without recursion: a document may nest deeply.
template <typename Stop>
pugi::xml_node find_element_below(pugi::xml_node top, Stop stop) {
    for (pugi::xml_node n = top.first_child(); n;) {
        if (n.type() == pugi::node_element && stop(n)) return n;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != top && !n.next_sibling()) n = n.parent();
        if (n == top) break;
        n = n.next_sibling();
    }
    return {};
}

// Every element below `top` (not `top` itself), in document order.
template <typename Fn>
void for_each_element_below(pugi::xml_node top, Fn fn) {
    find_element_below(top, [&](pugi::xml_node n) {
        fn(n);
        return false;
    });
}

pugi::xml_node first_below(pugi::xml_node top, std::string_view name) {
    return find_element_below(top, [&](pugi::xml_node n) { return named(n, name); });
}

AttributeList attributes_of(pugi::xml_node n) {
    AttributeList out;
    for (pugi::xml_attribute a : n.attributes()) out.emplace_back(a.name(), a.value());
    return out;
}

// What a settings view lists below `config`: every element with its name and
// attributes, but the entries (DO) found there and what they hold, which the
// save writes to SIGNAL.
std::vector<std::pair<std::string, AttributeList>> settings_view(pugi::xml_node config) {
    std::vector<std::pair<std::string, AttributeList>> out;
    for_each_element_below(config, [&](pugi::xml_node n) {
        for (pugi::xml_node up = n; up != config; up = up.parent())
            if (named(up, "DO")) return;
        out.emplace_back(n.name(), attributes_of(n));
    });
    return out;
}

// True when `saved` shows what `info` holds: the same attributes in the same
// order, apart from the two the save stamps (which it may also append).
bool same_info(pugi::xml_node info, pugi::xml_node saved) {
    if (!saved) return false;
    const auto stamped = [](std::string_view name) { return name == "created" || name == "createdBy"; };
    pugi::xml_attribute a = info.first_attribute(), b = saved.first_attribute();
    for (; a; a = a.next_attribute(), b = b.next_attribute()) {
        if (!b || std::string_view(a.name()) != b.name()) return false;
        if (!stamped(a.name()) && std::string_view(a.value()) != b.value()) return false;
    }
    for (; b; b = b.next_attribute())
        if (!stamped(b.name())) return false;
    return true;
}

std::string detect_encoding(std::string_view bytes) {
    const auto head = bytes.substr(0, 200);
    if (head.find("encoding=\"Windows-1251\"") != std::string_view::npos ||
        head.find("encoding='Windows-1251'") != std::string_view::npos)
        return "Windows-1251";
    return "utf-8";
}

// Copies a child together with the text that follows it (its tail). Every
// DO element is an entry, written to SIGNAL from the entry list; one found
// elsewhere in a damaged file is left out here, so that it is neither written
// twice nor kept after the user deleted its entry.
void append_with_tail(pugi::xml_node parent, pugi::xml_node child) {
    if (named(child, "DO")) return;
    const pugi::xml_node copy = parent.append_copy(child);
    std::vector<pugi::xml_node> entries;
    for_each_element_below(copy, [&](pugi::xml_node n) {
        if (named(n, "DO")) entries.push_back(n);
    });
    // Last first: a DO inside another goes before its holder does.
    for (auto n = entries.rbegin(); n != entries.rend(); ++n) n->parent().remove_child(*n);
    for (pugi::xml_node t = child.next_sibling(); t && t.type() != pugi::node_element; t = t.next_sibling())
        parent.append_copy(t);
}

}  // namespace

bool Iec104Entry::has(std::string_view key) const {
    return static_cast<bool>(element_.attribute(std::string(key).c_str()));
}

std::string Iec104Entry::get(std::string_view key) const {
    return element_.attribute(std::string(key).c_str()).value();
}

AttributeList Iec104Entry::items() const {
    AttributeList out;
    for (pugi::xml_attribute a : element_.attributes()) out.emplace_back(a.name(), a.value());
    return out;
}

Iec104Config::Iec104Config()
    : doc_(std::make_unique<pugi::xml_document>()),
      added_(std::make_unique<pugi::xml_document>()),
      self_(std::make_unique<Iec104Config*>(this)),
      history_(std::make_unique<EditHistory>()),
      edits_(std::make_unique<XmlEdits>(*doc_, *history_)) {}

Iec104Config::Iec104Config(Iec104Config&& other) noexcept
    : file_path(std::move(other.file_path)),
      encoding(std::move(other.encoding)),
      info_element(other.info_element),
      config_elements(std::move(other.config_elements)),
      do_elements(std::move(other.do_elements)),
      buffer_(std::move(other.buffer_)),
      doc_(std::move(other.doc_)),
      added_(std::move(other.added_)),
      source_size_(other.source_size_),
      self_(std::move(other.self_)),
      history_(std::move(other.history_)),
      edits_(std::move(other.edits_)) {
    *self_ = this;
}

Iec104Config& Iec104Config::operator=(Iec104Config&& other) noexcept {
    // The destructor lets the old history go before the trees it refers to;
    // the move constructor points the history's anchor at this object.
    if (this != &other) {
        std::destroy_at(this);
        std::construct_at(this, std::move(other));
    }
    return *this;
}

Iec104Config::~Iec104Config() {
    edits_.reset();
    history_.reset();
}

Iec104Config Iec104Config::from_file(const std::filesystem::path& file_path) {
    Iec104Config cfg;
    cfg.load(read_file_bytes(file_path, MAX_104_FILE_BYTES));
    cfg.file_path = file_path;
    return cfg;
}

Iec104Config Iec104Config::from_bytes(std::string_view xml_bytes) {
    Iec104Config cfg;
    cfg.load(xml_bytes);
    return cfg;
}

void Iec104Config::load(std::string_view xml_bytes) {
    encoding = detect_encoding(xml_bytes);
    source_size_ = xml_bytes.size();
    buffer_ = std::make_unique<std::string>();
    iec104_detail::parse_104_bytes(xml_bytes, *buffer_, *doc_);
    const pugi::xml_node top = root();

    for_each_element_below(top, [&](pugi::xml_node n) {
        if (!named(n, "DO")) return;
        bool present[SIGNAL_STRUCTURE.size()] = {};
        for (pugi::xml_attribute a : n.attributes()) {
            const std::string_view name = a.name();
            for (size_t i = 0; i < SIGNAL_STRUCTURE.size(); ++i)
                if (SIGNAL_STRUCTURE[i] == name) present[i] = true;
        }
        for (size_t i = 0; i < SIGNAL_STRUCTURE.size(); ++i)
            if (!present[i]) n.append_attribute(std::string(SIGNAL_STRUCTURE[i]).c_str());
        do_elements.emplace_back(n);
    });
    const pugi::xml_node config = first_below(top, "CONFIG");
    if (!config) throw std::runtime_error("Не знайдено тег <CONFIG> у файлі.");
    for_each_element_below(config, [&](pugi::xml_node n) { config_elements.push_back(n); });
    info_element = first_below(top, "INFO");
}

pugi::xml_node Iec104Config::root() const { return doc_->document_element(); }

namespace {

// A signal put into or taken out of the entry list. Its element stays alive
// either way (the save writes SIGNAL from the list), so undo brings back the
// very same entry.
class EntryListOp final : public EditOp {
public:
    EntryListOp(Iec104Config* const* config, std::size_t index, Iec104Entry entry, bool inserted)
        : config_(config), index_(index), entry_(entry), inserted_(inserted) {}
    void undo() override { apply(!inserted_); }
    void redo() override { apply(inserted_); }

private:
    void apply(bool insert) {
        auto& list = (*config_)->do_elements;
        if (insert) list.insert(list.begin() + static_cast<std::ptrdiff_t>(index_), entry_);
        else list.erase(list.begin() + static_cast<std::ptrdiff_t>(index_));
    }
    Iec104Config* const* config_;
    std::size_t index_;
    Iec104Entry entry_;
    bool inserted_;
};

// The whole signal list put into another order; the entries themselves stay.
class EntryOrderOp final : public EditOp {
public:
    EntryOrderOp(Iec104Config* const* config, std::vector<Iec104Entry> before, std::vector<Iec104Entry> after)
        : config_(config), before_(std::move(before)), after_(std::move(after)) {}
    void undo() override { (*config_)->do_elements = before_; }
    void redo() override { (*config_)->do_elements = after_; }

private:
    Iec104Config* const* config_;
    std::vector<Iec104Entry> before_, after_;
};

}  // namespace

void Iec104Config::sort_entries(std::string_view key, bool descending) {
    std::vector<std::pair<SignalSortKey, std::size_t>> keys;
    keys.reserve(do_elements.size());
    for (std::size_t i = 0; i < do_elements.size(); ++i) keys.emplace_back(SignalSortKey(do_elements[i].get(key)), i);
    // Descending keeps equal values in their order too, as a reversed
    // comparison (not a reversed ascending list) does.
    std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
        return descending ? b.first < a.first : a.first < b.first;
    });
    std::vector<Iec104Entry> sorted;
    sorted.reserve(do_elements.size());
    for (const auto& [sort_key, index] : keys) sorted.push_back(do_elements[index]);
    bool same = true;
    for (std::size_t i = 0; same && i < sorted.size(); ++i) same = sorted[i].element() == do_elements[i].element();
    if (same) return;
    auto step = history_->step("sort signals");
    std::vector<Iec104Entry> before = std::move(do_elements);
    do_elements = sorted;
    history_->record(std::make_unique<EntryOrderOp>(self_.get(), std::move(before), std::move(sorted)));
    step.commit();
}

void Iec104Config::add_entry(const AttributeList& entry) {
    pugi::xml_node node = added_->append_child("DO");
    for (const auto& [key, value] : entry) node.append_attribute(key.c_str()).set_value(value.c_str());
    auto step = history_->step("add signal");
    do_elements.emplace_back(node);
    history_->record(std::make_unique<EntryListOp>(self_.get(), do_elements.size() - 1, do_elements.back(), true));
    step.commit();
}

void Iec104Config::remove_entry(std::ptrdiff_t index) {
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(do_elements.size())) return;
    auto step = history_->step("delete signal");
    const Iec104Entry removed = do_elements[static_cast<std::size_t>(index)];
    do_elements.erase(do_elements.begin() + index);
    history_->record(std::make_unique<EntryListOp>(self_.get(), static_cast<std::size_t>(index), removed, false));
    step.commit();
}

void Iec104Config::set_field(std::size_t index, std::string_view key, std::string_view value) {
    if (index >= do_elements.size()) return;
    auto step = history_->step("change signal");
    edits_->set_attribute(do_elements[index].element(), key, value);
    step.commit();
}

void Iec104Config::set_setting(pugi::xml_node element, std::string_view key, std::string_view value) {
    if (!element) return;
    auto step = history_->step("change setting");
    edits_->set_attribute(element, key, value);
    step.commit();
}

std::string Iec104Config::prepare_to_save() const { return prepare_to_save(date_time_iso()); }

std::string Iec104Config::prepare_to_save(std::string_view created) const {
    const pugi::xml_node old_root = root();
    pugi::xml_document out;
    pugi::xml_node new_root = out.append_child(old_root.name());
    pugi::xml_node last_device;
    for (pugi::xml_node child : old_root.children()) {
        if (named(child, "DEVICE")) last_device = child;
        else if (child.type() == pugi::node_element) append_with_tail(new_root, child);
    }
    if (!last_device) throw std::runtime_error("Не знайдено тег <DEVICE> у файлі.");

    pugi::xml_node device = new_root.append_child("DEVICE");
    for (pugi::xml_attribute a : last_device.attributes()) device.append_copy(a);
    for (pugi::xml_node child : last_device.children()) {
        if (child.type() != pugi::node_element || named(child, "SIGNAL")) continue;
        if (named(child, "INFO")) {
            pugi::xml_node info = device.append_child("INFO");
            for (pugi::xml_attribute a : child.attributes()) info.append_copy(a);
            const std::string by = "VELT KVX v." + std::string(VER_APP);
            (info.attribute("created") ? info.attribute("created") : info.append_attribute("created"))
                .set_value(std::string(created).c_str());
            (info.attribute("createdBy") ? info.attribute("createdBy") : info.append_attribute("createdBy"))
                .set_value(by.c_str());
        } else {
            append_with_tail(device, child);
        }
    }
    // A damaged file may hold its settings where the save form has no place
    // for them (inside SIGNAL, INFO or a DO, or in a DEVICE before the last):
    // it would save without them, and neither load again nor work on the
    // device.
    const pugi::xml_node saved_config = first_below(new_root, "CONFIG");
    if (!saved_config)
        throw std::runtime_error("Тег <CONFIG> не потрапляє до збереженого файлу: він не в останньому <DEVICE> або всередині <SIGNAL>, <INFO>, <DO>.");
    // The save puts the other children of the root before DEVICE: a CONFIG or
    // INFO there would become the first one, and the file read again would
    // show other settings or another description than the ones edited.
    if (settings_view(saved_config) != settings_view(first_below(old_root, "CONFIG")))
        throw std::runtime_error("Тег <CONFIG> не стає першим у збереженому файлі: перед ним опинився б інший <CONFIG>.");
    if (info_element && !same_info(info_element, first_below(new_root, "INFO")))
        throw std::runtime_error("Тег <INFO> не потрапляє до збереженого файлу першим: він не в останньому <DEVICE>, всередині <SIGNAL> або <DO>, або перед ним опинився б інший <INFO>.");
    // The new signal list is written straight from the entries' elements.
    const pugi::xml_node signal = device.append_child("SIGNAL");
    std::vector<pugi::xml_node> entries;
    entries.reserve(do_elements.size());
    for (const auto& entry : do_elements) entries.push_back(entry.element());
    return iec104_detail::write_104_form(new_root, old_root, signal, entries, source_size_ + source_size_ / 4 + 4096);
}

}  // namespace kvx
