#include "iec104_writer.hpp"

#include <string_view>

namespace kvx::iec104_detail {
namespace {

bool is_text(pugi::xml_node n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

void append_escaped_text(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\n': out += "\r\n"; break;
            default: out += c;
        }
    }
}

void append_escaped_attribute(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            default: out += c;
        }
    }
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

void write_element(std::string& out, pugi::xml_node node, int level) {
    out += '<';
    out += node.name();
    for (pugi::xml_attribute a : node.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        append_escaped_attribute(out, a.value());
        out += '"';
    }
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
        write_element(out, c, level + 1);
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

std::string write_104_form(pugi::xml_node root) {
    std::string out = "<?xml version='1.0' encoding='utf-8'?>\r\n";
    write_element(out, root, 0);
    return out;
}

}  // namespace kvx::iec104_detail
