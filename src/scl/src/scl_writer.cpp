#include "kvx/scl/scl_writer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace kvx::scl {

namespace {

/// The characters a text run stops at: the end, and those written as
/// references (in attribute values also quotes and tabs, see `escaped`).
template <bool InAttribute>
constexpr std::array<bool, 256> SPECIAL = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'\0', '&', '<', '>', '\r', '\n'}) t[c] = true;
    if (InAttribute) t['"'] = t['\t'] = true;
    return t;
}();

// Collects the output in `out_`; with a sink, hands it on in pieces of about
// FLUSH_SIZE bytes so a large document is never held whole a second time.
// Bytes are copied into the string's own storage, which grows a step ahead of
// them (`cur_` points past what is written): a save makes tens of millions of
// small appends, each only a bounds check and a copy.
class Writer {
public:
    Writer(std::string& out, const ByteSink* sink) : out_(out), sink_(sink) {
        out_.clear();
        out_.resize(sink_ ? FLUSH_SIZE + FLUSH_SIZE / 4 : GROWTH);
        cur_ = out_.data();
        end_ = cur_ + out_.size();
    }

    void put(char c) { *room(1)++ = c; }
    void put(std::string_view s) {
        char*& p = room(s.size());
        std::memcpy(p, s.data(), s.size());
        p += s.size();
    }

    void indent(std::size_t level) {
        const std::size_t n = 2 + level * 3;
        char*& p = room(n);
        p[0] = '\r';
        p[1] = '\n';
        std::memset(p + 2, ' ', n - 2);
        p += n;
    }

    // Text content keeps tabs and writes line feeds as the file's CR LF; attribute
    // values escape quotes and every line-end and tab character so they survive
    // attribute-value normalisation on the next read. `s` is NUL-terminated
    // (the tree's own text) and is read once instead of being measured first.
    template <bool InAttribute>
    void escaped(const char* s) {
        for (;;) {
            // Nearly every character is copied as it is, checked by one table
            // look-up; the switch sees only the others and the end.
            const unsigned char c = copy_until(s, SPECIAL<InAttribute>);
            switch (c) {
                case '\0': return;
                case '&': put("&amp;"); break;
                case '<': put("&lt;"); break;
                case '>': put("&gt;"); break;
                case '\r': put("&#13;"); break;
                case '\n': put(InAttribute ? "&#10;" : "\r\n"); break;
                case '"': put("&quot;"); break;
                default: put("&#9;"); break;  // a tab, in an attribute value
            }
            ++s;
        }
    }
    void text(const char* s) { escaped<false>(s); }

    void attributes(pugi::xml_node e, const WriteOmissions* omit) {
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            if (omit && omit->attributes.contains(a.internal_object())) continue;
            put(' ');
            name(a.name());
            put("=\"");
            escaped<true>(a.value());
            put('"');
        }
    }

    /// A name, as it is.
    void name(const char* s) { copy_until(s, NAME_END); }

    /// Passes what was written on to the sink once enough has gathered.
    void maybe_flush() {
        if (sink_ && used() >= FLUSH_SIZE) flush();
    }
    /// The end: the rest goes to the sink, or `out_` is cut to what was written.
    void finish() {
        if (sink_) flush();
        else out_.resize(used());
    }

private:
    static constexpr std::array<bool, 256> NAME_END = [] {
        std::array<bool, 256> t{};
        t[0] = true;
        return t;
    }();

    /// Copies `s` up to its first character from `stop`, which it returns,
    /// leaving `s` there: the text is read once, never measured first.
    unsigned char copy_until(const char*& s, const std::array<bool, 256>& stop) {
        for (;;) {
            char* p = cur_;
            char* const limit = end_;
            const char* q = s;
            while (p != limit && !stop[static_cast<unsigned char>(*q)]) *p++ = *q++;
            cur_ = p;
            s = q;
            if (p != limit) return static_cast<unsigned char>(*q);
            room(GROWTH);
        }
    }
    std::size_t used() const { return static_cast<std::size_t>(cur_ - out_.data()); }
    void flush() {
        (*sink_)(std::string_view(out_.data(), used()));
        cur_ = out_.data();
    }
    /// The write position, with room for `n` more bytes after it.
    char*& room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - cur_) < n) {
            const std::size_t written = used();
            out_.resize(std::max(out_.size() + GROWTH, written + n));
            cur_ = out_.data() + written;
            end_ = out_.data() + out_.size();
        }
        return cur_;
    }

    static constexpr std::size_t FLUSH_SIZE = std::size_t{1} << 20;
    static constexpr std::size_t GROWTH = std::size_t{1} << 20;
    std::string& out_;
    const ByteSink* sink_;
    char* cur_ = nullptr;
    char* end_ = nullptr;
};

bool is_text(pugi::xml_node_type t) { return t == pugi::node_pcdata || t == pugi::node_cdata; }

/// What follows a point among siblings: the text nodes up to the first node
/// of another kind, joined (NUL-terminated, "" when there are none), and the
/// next element that is written (null when there is none), and whether an
/// element was passed over on the way. Each node is looked at once.
struct Run {
    const char* text;
    pugi::xml_node element;
    bool omitted;
};

Run scan_run(pugi::xml_node n, std::string& buffer, const WriteOmissions* omit) {
    Run run{"", {}, false};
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
            if (omit && omit->elements.contains(n.internal_object())) {
                run.omitted = true;
                continue;
            }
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

/// Blanks with a line break: the layout of the file read, not a value.
bool is_layout(const char* s) { return is_blank(s) && std::strpbrk(s, "\r\n") != nullptr; }

/// Writes the document to `out`, and on through `sink` when there is one.
void write_document(pugi::xml_node root, bool uses_xsi, std::string& out, const ByteSink* sink,
                    const WriteBarrier* barrier, const WriteOmissions* omit) {
    if (omit && omit->empty()) omit = nullptr;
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
            w.attributes(e, omit);
            if (level == 0 && uses_xsi) w.put(" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
        }
        const Run lead = scan_run(e.first_child(), buffer, omit);
        if (!lead.element) {
            if (*lead.text == '\0' || (lead.omitted && is_blank(lead.text))) {
                w.put(" />");
            } else if (is_layout(lead.text)) {
                // What held the lines (a comment) is gone: the end tag goes
                // on a line of its own, indented as the start tag is.
                w.put('>');
                w.indent(level);
                w.put("</");
                w.put(name);
                w.put('>');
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
        if (barrier && cur == barrier->element) barrier->wait();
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
            const Run tail = scan_run(cur.next_sibling(), buffer, omit);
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

std::string write_scl_document(pugi::xml_node root, bool uses_xsi, std::size_t size_hint,
                               const WriteBarrier* barrier, const WriteOmissions* omit) {
    std::string out;
    // Indentation and the fixed Address layouts make the output somewhat
    // larger than the source; pages reserved but never written cost nothing.
    if (size_hint > 0) out.reserve(size_hint * 2 + 4096);
    write_document(root, uses_xsi, out, nullptr, barrier, omit);
    return out;
}

void write_scl_document(pugi::xml_node root, bool uses_xsi, const ByteSink& sink, const WriteBarrier* barrier,
                        const WriteOmissions* omit) {
    std::string chunk;
    write_document(root, uses_xsi, chunk, &sink, barrier, omit);
}

}  // namespace kvx::scl
