#pragma once
// The ".104" configuration document of a VELT device: INFO (description), CONFIG
// (APCI timers, ASDU sizes and addresses, cyclic groups) and SIGNAL (one DO element
// per signal). The parsed tree is the model; editors read `info_element`,
// `config_elements` and the signal entries and change them through `set_setting`,
// `set_field`, `add_entry`, `remove_entry` and `sort_entries`, each one step of the undo history.
// `prepare_to_save` writes the device's exact byte form.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "kvx/core/edit_history.hpp"
#include "kvx/core/xml_edits.hpp"

namespace kvx {

using AttributeList = std::vector<std::pair<std::string, std::string>>;

/// One signal: a live view of the attributes of its DO element, in file order.
class Iec104Entry {
public:
    explicit Iec104Entry(pugi::xml_node element) : element_(element) {}

    bool has(std::string_view key) const;
    /// The value, or the empty text when the key is missing.
    std::string get(std::string_view key) const;
    AttributeList items() const;
    pugi::xml_node element() const { return element_; }

private:
    pugi::xml_node element_;
};

/// Largest ".104" file read or generated. The format holds one element of a few
/// hundred bytes per signal, and a device's signal table fills a few MB at most:
/// a larger file is refused by its size before it is read.
inline constexpr std::uintmax_t MAX_104_FILE_BYTES = std::uintmax_t{64} << 20;

class Iec104Config {
public:
    static Iec104Config from_file(const std::filesystem::path& file_path);
    static Iec104Config from_bytes(std::string_view xml_bytes);

    Iec104Config(Iec104Config&&) noexcept;
    Iec104Config& operator=(Iec104Config&&) noexcept;
    ~Iec104Config();

    /// The file the document was read from; absent when built from bytes.
    std::optional<std::filesystem::path> file_path;
    /// "Windows-1251" or "utf-8", as detected on load; output is always UTF-8.
    std::string encoding;
    /// The first INFO element, or a null node.
    pugi::xml_node info_element;
    /// Every element below the first CONFIG element, depth first (APCI, APP, IGROUP).
    std::vector<pugi::xml_node> config_elements;
    /// One entry per DO element, in document order, then those added.
    std::vector<Iec104Entry> do_elements;

    pugi::xml_node root() const;

    /// Appends a new signal with the given attributes in their order.
    void add_entry(const AttributeList& entry);
    /// Removes the entry at `index`; an index out of range changes nothing.
    void remove_entry(std::ptrdiff_t index);
    /// Changes one value of the signal at `index` (a new key goes last); an index
    /// out of range or an unchanged value changes nothing.
    void set_field(std::size_t index, std::string_view key, std::string_view value);
    /// Orders the signals by the values of `key` (SignalSortKey), ascending or
    /// descending; signals with equal values keep their order. One step.
    void sort_entries(std::string_view key, bool descending);
    /// Changes one value of the INFO element or of a settings element.
    void set_setting(pugi::xml_node element, std::string_view key, std::string_view value);

    /// The undo history: one step per call above.
    EditHistory& history() { return *history_; }
    /// The edit primitives, for changes that belong to loading (a download's
    /// stamps) rather than to the user: made outside a step they keep no history.
    const XmlEdits& edits() const { return *edits_; }

    /// The written document stamped with the current time.
    std::string prepare_to_save() const;
    /// The written document with `created` set to the given stamp.
    std::string prepare_to_save(std::string_view created) const;

private:
    Iec104Config();
    void load(std::string_view xml_bytes);

    // The UTF-8 text the document is parsed in place from; on the heap so that the
    // document's pointers into it survive a move of the configuration.
    std::unique_ptr<std::string> buffer_;
    std::unique_ptr<pugi::xml_document> doc_;
    std::unique_ptr<pugi::xml_document> added_;  // holds the DO elements of added entries
    size_t source_size_ = 0;
    // The history's operations reach the configuration through `self_`, which a
    // move points at the new object. The history is declared after the trees.
    std::unique_ptr<Iec104Config*> self_;
    std::unique_ptr<EditHistory> history_;
    std::unique_ptr<XmlEdits> edits_;
};

}  // namespace kvx
