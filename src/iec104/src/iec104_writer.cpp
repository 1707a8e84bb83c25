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

struct SignalList {
    pugi::xml_node signal;
    const std::vector<pugi::xml_node>& entries;
};

void write_start_tag(std::string& out, const char* name, pugi::xml_node attributes_of) {
    out += '<';
    out += name;
    for (pugi::xml_attribute a : attributes_of.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        append_escaped_attribute(out, a.value());
        out += '"';
    }
}

void write_signal(std::string& out, pugi::xml_node node, const SignalList& list, int level) {
    write_start_tag(out, node.name(), node);
    if (list.entries.empty()) {
        out += " />";
        return;
    }
    out += '>';
    for (pugi::xml_node entry : list.entries) {
        append_line_break(out, level + 1);
        write_start_tag(out, "DO", entry);
        out += " />";
    }
    append_line_break(out, level);
    out += "</";
    out += node.name();
    out += '>';
}

void write_element(std::string& out, pugi::xml_node node, const SignalList& list, int level) {
    if (node == list.signal) return write_signal(out, node, list, level);
    write_start_tag(out, node.name(), node);
    pugi::xml_node first_child_element = node.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; });
    const std::string text = text_run(node.first_child());
    if (!first_child_element) {
        if (text.empty()) {
            out += " />";
        } else {
            out += '>';
            append_escaped_text(out, text);
            out += "</";
            out += node.name();
            out += '>';
        }
        return;
    }
    out += '>';
    if (is_blank(text)) append_line_break(out, level + 1);
    else append_escaped_text(out, text);
    for (pugi::xml_node c = first_child_element; c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        write_element(out, c, list, level + 1);
        const std::string tail = text_run(c.next_sibling());
        pugi::xml_node next = c.next_sibling();
        while (next && next.type() != pugi::node_element) next = next.next_sibling();
        if (is_blank(tail)) append_line_break(out, next ? level + 1 : level);
        else append_escaped_text(out, tail);
    }
    out += "</";
    out += node.name();
    out += '>';
}

}  // namespace

std::string write_104_form(pugi::xml_node root, pugi::xml_node signal, const std::vector<pugi::xml_node>& entries,
                           size_t size_hint) {
    std::string out;
    out.reserve(size_hint);
    out = "<?xml version='1.0' encoding='utf-8'?>\r\n";
    write_element(out, root, SignalList{signal, entries}, 0);
    return out;
}

}  // namespace kvx::iec104_detail
