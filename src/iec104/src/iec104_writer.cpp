#include "iec104_writer.hpp"

#include <string_view>

namespace kvx::iec104_detail {
namespace {

bool is_text(pugi::xml_node n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Appends `s`, replacing each character of `special` by its text from `replace`.
template <typename Replace>
void append_escaped(std::string& out, std::string_view s, const char* special, Replace replace) {
    size_t start = 0;
    for (size_t pos = s.find_first_of(special); pos != std::string_view::npos; pos = s.find_first_of(special, start)) {
        out.append(s.data() + start, pos - start);
        out += replace(s[pos]);
        start = pos + 1;
    }
    out.append(s.data() + start, s.size() - start);
}

// Line feeds become the file's CR LF. A carriage return in a value (only a
// "&#13;" reference gives one) is kept as a reference: written raw, the next
// load would read it as a line feed.
void append_escaped_text(std::string& out, std::string_view s) {
    append_escaped(out, s, "&<>\n\r", [](char c) -> const char* {
        switch (c) {
            case '&': return "&amp;";
            case '<': return "&lt;";
            case '>': return "&gt;";
            case '\r': return "&#13;";
            default: return "\r\n";
        }
    });
}

void append_escaped_attribute(std::string& out, std::string_view s) {
    append_escaped(out, s, "&<>\"\n\r\t", [](char c) -> const char* {
        switch (c) {
            case '&': return "&amp;";
            case '<': return "&lt;";
            case '>': return "&gt;";
            case '"': return "&quot;";
            case '\n': return "&#10;";
            case '\r': return "&#13;";
            default: return "&#9;";
        }
    });
}

void append_line_break(std::string& out, int level) {
    out += "\r\n";
    out.append(static_cast<size_t>(level) * 2, ' ');
}

// Text nodes from `n` up to the next element, joined (an element's text or tail).
std::string text_run(pugi::xml_node n) {
    std::string s;
    for (; n && is_text(n); n = n.next_sibling()) s += n.value();
    return s;
}

// Text of a declaration of `prefix` on `element` ("xmlns:p"), or null.
const char* declared_on(pugi::xml_node element, std::string_view prefix) {
    for (pugi::xml_attribute a : element.attributes()) {
        const std::string_view name = a.name();
        if (name.size() == prefix.size() + 6 && name.starts_with("xmlns:") && name.substr(6) == prefix) return a.value();
    }
    return nullptr;
}

// The prefix of a qualified name; empty for none and for the prefixes that
// need no declaration ("xml") or are declarations themselves ("xmlns").
std::string_view prefix_needing_declaration(std::string_view name) {
    const auto colon = name.find(':');
    if (colon == std::string_view::npos) return {};
    const std::string_view prefix = name.substr(0, colon);
    return prefix == "xml" || prefix == "xmlns" ? std::string_view() : prefix;
}

// Writes the tree without recursion. Namespace prefixes stay bound as they were
// in the loaded document: the written root has no attributes of its own, so it
// gets back those namespace declarations of the loaded root that a written
// name needs; an entry moved into SIGNAL from elsewhere declares on its own line
// what its old place declared and the new one does not.
class FormWriter {
public:
    FormWriter(std::string& out, pugi::xml_node source_root, pugi::xml_node signal,
               const std::vector<pugi::xml_node>& entries)
        : out_(out), source_root_(source_root), signal_(signal), entries_(entries) {}

    void write(pugi::xml_node root) {
        if (!enter(root, 0, false)) return insert_root_declarations();
        while (!stack_.empty()) {
            Frame& top = stack_.back();
            if (top.next) {
                const pugi::xml_node child = top.next;
                const int level = top.level;
                top.next = next_element(child);
                if (!enter(child, level + 1, false)) write_tail(child, level);
                continue;
            }
            const pugi::xml_node done = top.node;
            write_end_tag(done.name());
            leave(top.level);
            stack_.pop_back();
            if (!stack_.empty()) write_tail(done, stack_.back().level);
        }
        insert_root_declarations();
    }

private:
    struct Frame {
        pugi::xml_node node;
        int level;
        pugi::xml_node next;  // the next child element to write
    };
    struct Binding {
        int level;
        std::string_view prefix;
        const char* uri;
    };

    static pugi::xml_node next_element(pugi::xml_node n) {
        for (n = n.next_sibling(); n && n.type() != pugi::node_element; n = n.next_sibling()) {}
        return n;
    }

    // Writes the start of `node`; answers true when its children follow (a frame
    // was pushed), false when the element was written whole.
    bool enter(pugi::xml_node node, int level, bool entry) {
        if (node == signal_) return enter_signal(node, level);
        write_start_tag(node.name(), node, level, entry);
        const pugi::xml_node first = node.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; });
        const std::string text = text_run(node.first_child());
        if (!first) {
            if (text.empty()) {
                out_ += " />";
            } else {
                out_ += '>';
                append_escaped_text(out_, text);
                write_end_tag(node.name());
            }
            leave(level);
            return false;
        }
        out_ += '>';
        if (is_blank(text)) append_line_break(out_, level + 1);
        else append_escaped_text(out_, text);
        stack_.push_back({node, level, first});
        return true;
    }

    bool enter_signal(pugi::xml_node node, int level) {
        write_start_tag(node.name(), node, level, false);
        if (entries_.empty()) {
            out_ += " />";
        } else {
            out_ += '>';
            for (pugi::xml_node entry : entries_) {
                append_line_break(out_, level + 1);
                write_start_tag("DO", entry, level + 1, true);
                out_ += " />";
                leave(level + 1);
            }
            append_line_break(out_, level);
            write_end_tag(node.name());
        }
        leave(level);
        return false;
    }

    void write_tail(pugi::xml_node child, int parent_level) {
        const std::string tail = text_run(child.next_sibling());
        if (is_blank(tail)) append_line_break(out_, next_element(child) ? parent_level + 1 : parent_level);
        else append_escaped_text(out_, tail);
    }

    void write_end_tag(const char* name) {
        out_ += "</";
        out_ += name;
        out_ += '>';
    }

    // The attributes of `attributes_of` under the name `name`, then the namespace
    // declarations the names need.
    void write_start_tag(const char* name, pugi::xml_node attributes_of, int level, bool entry) {
        out_ += '<';
        out_ += name;
        for (pugi::xml_attribute a : attributes_of.attributes()) {
            out_ += ' ';
            out_ += a.name();
            out_ += "=\"";
            append_escaped_attribute(out_, a.value());
            out_ += '"';
            const std::string_view attribute = a.name();
            if (attribute.starts_with("xmlns:")) bindings_.push_back({level, attribute.substr(6), a.value()});
        }
        if (root_declarations_at_ == std::string::npos) root_declarations_at_ = out_.size();
        declare_if_needed(prefix_needing_declaration(name), attributes_of, level, entry);
        for (pugi::xml_attribute a : attributes_of.attributes())
            declare_if_needed(prefix_needing_declaration(a.name()), attributes_of, level, entry);
    }

    void declare_if_needed(std::string_view prefix, pugi::xml_node element, int level, bool entry) {
        if (prefix.empty() || declared_on(element, prefix)) return;
        const char* current = bound(prefix);
        // An entry's prefix means what its place in the loaded document made it
        // mean; anything else was copied with its ancestors but the root.
        const char* meant = entry ? declared_around(element, prefix) : current ? current : declared_on(source_root_, prefix);
        if (!meant || (current && std::string_view(current) == meant)) return;
        const char* at_root = declared_on(source_root_, prefix);
        if (!current && at_root && std::string_view(at_root) == meant) {
            kept_.push_back(prefix);
            return;
        }
        out_ += " xmlns:";
        out_ += prefix;
        out_ += "=\"";
        append_escaped_attribute(out_, meant);
        out_ += '"';
        bindings_.push_back({level, prefix, meant});
    }

    // What `prefix` is bound to where the output stands.
    const char* bound(std::string_view prefix) const {
        for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b)
            if (b->prefix == prefix) return b->uri;
        for (std::string_view k : kept_)
            if (k == prefix) return declared_on(source_root_, prefix);
        return nullptr;
    }

    // What `prefix` was bound to at `element` in its own document.
    static const char* declared_around(pugi::xml_node element, std::string_view prefix) {
        for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent())
            if (const char* uri = declared_on(n, prefix)) return uri;
        return nullptr;
    }

    // Drops the declarations made at `level` and deeper: that element is written.
    void leave(int level) {
        while (!bindings_.empty() && bindings_.back().level >= level) bindings_.pop_back();
    }

    void insert_root_declarations() {
        std::string declarations;
        for (pugi::xml_attribute a : source_root_.attributes()) {
            const std::string_view name = a.name();
            if (!name.starts_with("xmlns:")) continue;
            for (std::string_view k : kept_)
                if (k == name.substr(6)) {
                    declarations += ' ';
                    declarations += name;
                    declarations += "=\"";
                    append_escaped_attribute(declarations, a.value());
                    declarations += '"';
                    break;
                }
        }
        out_.insert(root_declarations_at_, declarations);
    }

    std::string& out_;
    pugi::xml_node source_root_;
    pugi::xml_node signal_;
    const std::vector<pugi::xml_node>& entries_;
    std::vector<Frame> stack_;
    std::vector<Binding> bindings_;
    std::vector<std::string_view> kept_;  // prefixes whose root declaration is written
    std::size_t root_declarations_at_ = std::string::npos;
};

}  // namespace

std::string write_104_form(pugi::xml_node root, pugi::xml_node source_root, pugi::xml_node signal,
                           const std::vector<pugi::xml_node>& entries, size_t size_hint) {
    std::string out;
    out.reserve(size_hint);
    out = "<?xml version='1.0' encoding='utf-8'?>\r\n";
    FormWriter(out, source_root, signal, entries).write(root);
    return out;
}

}  // namespace kvx::iec104_detail
