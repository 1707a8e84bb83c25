#include "kvx/scl/scl_writer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace kvx::scl {

namespace {

// Collects the output in `out_`; with a sink, hands it on in pieces of about
// FLUSH_SIZE bytes so a large document is never held whole a second time.
// Bytes are copied into the string's own storage, which grows a step ahead of
// them (`used_` of it is written): a save makes tens of millions of small
// appends, each only a bounds check and a copy.
class Writer {
public:
    Writer(std::string& out, const ByteSink* sink) : out_(out), sink_(sink) {
        out_.clear();
        out_.resize(sink_ ? FLUSH_SIZE + FLUSH_SIZE / 4 : GROWTH);
    }

    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void put(std::string_view s) {
        std::memcpy(room(s.size()), s.data(), s.size());
        used_ += s.size();
    }

    void indent(std::size_t level) {
        const std::size_t n = 2 + level * 3;
        char* p = room(n);
        p[0] = '\r';
        p[1] = '\n';
        std::memset(p + 2, ' ', n - 2);
        used_ += n;
    }

    // Text content keeps tabs and writes line feeds as the file's CR LF; attribute
    // values escape quotes and every line-end and tab character so they survive
    // attribute-value normalisation on the next read. `s` is NUL-terminated
    // (the tree's own text) and is read once instead of being measured first.
    template <bool InAttribute>
    void escaped(const char* s) {
        // Nearly every character is written as it is: one table look-up
        // passes it, the switch sees only the few others and the end.
        static constexpr std::array<bool, 256> SPECIAL = [] {
            std::array<bool, 256> t{};
            for (unsigned char c : {'\0', '&', '<', '>', '\r', '\n', '"', '\t'}) t[c] = true;
            return t;
        }();
        std::size_t start = 0;
        std::size_t i = 0;
        for (;; ++i) {
            if (!SPECIAL[static_cast<unsigned char>(s[i])]) continue;
            if (s[i] == '\0') break;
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
            put(std::string_view(s + start, i - start));
            put(std::string_view(rep));
            start = i + 1;
        }
        put(std::string_view(s + start, i - start));
    }
    void text(const char* s) { escaped<false>(s); }

    void attributes(pugi::xml_node e) {
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            put(' ');
            put(std::string_view(a.name()));
            put("=\"");
            escaped<true>(a.value());
            put('"');
        }
    }

    /// Passes what was written on to the sink once enough has gathered.
    void maybe_flush() {
        if (sink_ && used_ >= FLUSH_SIZE) flush();
    }
    /// The end: the rest goes to the sink, or `out_` is cut to what was written.
    void finish() {
        if (sink_) flush();
        else out_.resize(used_);
    }

private:
    void flush() {
        (*sink_)(std::string_view(out_.data(), used_));
        used_ = 0;
    }
    /// Where the next `n` bytes go.
    char* room(std::size_t n) {
        if (out_.size() - used_ < n) out_.resize(std::max(out_.size() + GROWTH, used_ + n));
        return out_.data() + used_;
    }

    static constexpr std::size_t FLUSH_SIZE = std::size_t{1} << 20;
    static constexpr std::size_t GROWTH = std::size_t{1} << 20;
    std::string& out_;
    const ByteSink* sink_;
    std::size_t used_ = 0;
};

bool is_text(pugi::xml_node_type t) { return t == pugi::node_pcdata || t == pugi::node_cdata; }

/// What follows a point among siblings: the text nodes up to the first node
/// of another kind, joined (NUL-terminated, "" when there are none), and the
/// next element (null when there is none). Each node is looked at once.
struct Run {
    const char* text;
    pugi::xml_node element;
};

Run scan_run(pugi::xml_node n, std::string& buffer) {
    Run run{"", {}};
    pugi::xml_node_type t = n ? n.type() : pugi::node_null;
    if (is_text(t)) {
        run.text = n.value();
        n = n.next_sibling();
        t = n ? n.type() : pugi::node_null;
        if (is_text(t)) {
            buffer.assign(run.text);
            for (; is_text(t); n = n.next_sibling(), t = n ? n.type() : pugi::node_null) buffer.append(n.value());
            run.text = buffer.c_str();
        }
    }
    for (; n; n = n.next_sibling(), t = n ? n.type() : pugi::node_null) {
        if (t == pugi::node_element) {
            run.element = n;
            break;
        }
    }
    return run;
}

bool is_blank(const char* s) {
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
    return true;
}

/// Writes the document to `out`, and on through `sink` when there is one.
void write_document(pugi::xml_node root, bool uses_xsi, std::string& out, const ByteSink* sink) {
    Writer w(out, sink);
    w.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    std::string buffer;
    // The names of the open elements, measured once for their end tags.
    std::vector<std::string_view> open_names;

    // Opens `e` at `level` (the depth of `open_names`); returns its first
    // element child, or null when `e` was written whole.
    auto open = [&](pugi::xml_node e) -> pugi::xml_node {
        const std::size_t level = open_names.size();
        const std::string_view name = e.name();
        if (level == 0 && writes_canonical_root(e)) {
            w.put(CANONICAL_ROOT_OPEN);
        } else {
            w.put('<');
            w.put(name);
            w.attributes(e);
            if (level == 0 && uses_xsi) w.put(" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
        }
        const Run lead = scan_run(e.first_child(), buffer);
        if (!lead.element) {
            if (*lead.text == '\0') {
                w.put(" />");
            } else {
                w.put('>');
                w.text(lead.text);
                w.put("</");
                w.put(name);
                w.put('>');
            }
            return {};
        }
        w.put('>');
        if (*lead.text == '\0' || is_blank(lead.text)) w.indent(level + 1);
        else w.text(lead.text);
        open_names.push_back(name);
        return lead.element;
    };

    pugi::xml_node cur = root;
    for (;;) {
        w.maybe_flush();
        if (pugi::xml_node first = open(cur)) {
            cur = first;
            continue;
        }
        // `cur` is complete: write its tail text or the indentation before
        // its next sibling, or close its parents.
        for (;;) {
            if (open_names.empty()) {
                w.put("\r\n");
                w.finish();
                return;
            }
            const std::size_t level = open_names.size();
            const Run tail = scan_run(cur.next_sibling(), buffer);
            if (*tail.text != '\0' && !is_blank(tail.text)) w.text(tail.text);
            else w.indent(tail.element ? level : level - 1);
            if (tail.element) {
                cur = tail.element;
                break;
            }
            cur = cur.parent();
            w.put("</");
            w.put(open_names.back());
            w.put('>');
            open_names.pop_back();
        }
    }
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
    write_document(root, uses_xsi, out, nullptr);
    return out;
}

void write_scl_document(pugi::xml_node root, bool uses_xsi, const ByteSink& sink) {
    std::string chunk;
    write_document(root, uses_xsi, chunk, &sink);
}

}  // namespace kvx::scl
