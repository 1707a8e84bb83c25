#include "kvx/scl/scl_writer.hpp"

#include <cstring>
#include <string_view>
#include <type_traits>

namespace kvx::scl {

namespace {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void indent(std::size_t level) {
        out_.append("\r\n", 2);
        std::size_t n = level * 3;
        while (n > 0) {
            std::size_t k = n < sizeof(SPACES) - 1 ? n : sizeof(SPACES) - 1;
            out_.append(SPACES, k);
            n -= k;
        }
    }

    // Text content keeps tabs and writes line feeds as the file's CR LF; attribute
    // values escape quotes and every line-end and tab character so they survive
    // attribute-value normalisation on the next read.
    // `s` is a string_view, or the tree's own NUL-terminated text, which is
    // then read once instead of being measured first.
    template <bool InAttribute, class Text>
    void escaped(Text s) {
        constexpr bool terminated = std::is_same_v<Text, const char*>;
        const char* base;
        if constexpr (terminated) base = s;
        else base = s.data();
        std::size_t start = 0;
        std::size_t i = 0;
        for (;; ++i) {
            if constexpr (terminated) {
                if (s[i] == '\0') break;
            } else {
                if (i == s.size()) break;
            }
            const char* rep = nullptr;
            switch (s[i]) {
                case '&': rep = "&amp;"; break;
                case '<': rep = "&lt;"; break;
                case '>': rep = "&gt;"; break;
                case '\r': rep = "&#13;"; break;
                case '\n': rep = InAttribute ? "&#10;" : "\r\n"; break;
                case '"':
                    if (!InAttribute) continue;
                    rep = "&quot;";
                    break;
                case '\t':
                    if (!InAttribute) continue;
                    rep = "&#9;";
                    break;
                default: continue;
            }
            out_.append(base + start, i - start);
            out_.append(rep);
            start = i + 1;
        }
        out_.append(base + start, i - start);
    }
    void text(std::string_view s) { escaped<false>(s); }
    void attr_value(const char* s) { escaped<true>(s); }

    void attributes(pugi::xml_node e) {
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            out_ += ' ';
            out_.append(a.name());
            out_.append("=\"", 2);
            attr_value(a.value());
            out_ += '"';
        }
    }

    std::string& out_;

private:
    static constexpr char SPACES[] = "                                                                ";
};

bool is_text(pugi::xml_node n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

/// The text nodes from `n` up to the next element, joined.
std::string_view collect_text(pugi::xml_node n, std::string& buffer) {
    if (!n || !is_text(n)) return {};
    pugi::xml_node next = n.next_sibling();
    if (!next || !is_text(next)) return n.value();
    buffer.clear();
    for (; n && is_text(n); n = n.next_sibling()) buffer.append(n.value());
    return buffer;
}

bool is_blank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

pugi::xml_node next_element(pugi::xml_node n) {
    for (n = n.next_sibling(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) return n;
    return {};
}

pugi::xml_node first_element(pugi::xml_node n) {
    for (n = n.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) return n;
    return {};
}

}  // namespace

bool writes_canonical_root(pugi::xml_node root) {
    return std::strcmp(root.name(), "SCL") == 0 && root.first_attribute();
}

std::string write_scl_document(pugi::xml_node root, bool uses_xsi, std::size_t size_hint) {
    std::string out;
    // Indentation and the fixed Address layouts make the output somewhat
    // larger than the source; pages reserved but never written cost nothing.
    if (size_hint > 0) out.reserve(size_hint * 2 + 4096);
    Writer w(out);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    std::string buffer;

    // Opens `e`; returns its first element child, which follows, or null.
    auto open = [&](pugi::xml_node e, std::size_t level) -> pugi::xml_node {
        if (level == 0 && writes_canonical_root(e)) {
            out.append(CANONICAL_ROOT_OPEN);
        } else {
            out += '<';
            out.append(e.name());
            w.attributes(e);
            if (level == 0 && uses_xsi) out.append(" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
        }
        const pugi::xml_node first = first_element(e);
        if (!first) {
            std::string_view t = collect_text(e.first_child(), buffer);
            if (t.empty()) {
                out.append(" />", 3);
            } else {
                out += '>';
                w.text(t);
                out.append("</", 2);
                out.append(e.name());
                out += '>';
            }
            return first;
        }
        out += '>';
        std::string_view lead = collect_text(e.first_child(), buffer);
        if (lead.empty() || is_blank(lead)) w.indent(level + 1);
        else w.text(lead);
        return first;
    };

    // Writes what follows element `e` (at `level`) inside its parent: its tail
    // text or the indentation before the next sibling or the parent's end.
    auto tail = [&](pugi::xml_node e, std::size_t level, pugi::xml_node next) {
        std::string_view t = collect_text(e.next_sibling(), buffer);
        if (!t.empty() && !is_blank(t)) w.text(t);
        else w.indent(next ? level : level - 1);
    };

    pugi::xml_node cur = root;
    std::size_t level = 0;
    for (;;) {
        if (pugi::xml_node first = open(cur, level)) {
            cur = first;
            ++level;
            continue;
        }
        // `cur` is complete: move to its next sibling or close its parents.
        for (;;) {
            if (level == 0) {
                out.append("\r\n", 2);
                return out;
            }
            pugi::xml_node next = next_element(cur);
            tail(cur, level, next);
            if (next) {
                cur = next;
                break;
            }
            cur = cur.parent();
            --level;
            out.append("</", 2);
            out.append(cur.name());
            out += '>';
        }
    }
}

}  // namespace kvx::scl
