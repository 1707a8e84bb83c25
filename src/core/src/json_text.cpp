#include "kvx/core/json_text.hpp"

#include <cstdio>
#include <vector>

namespace kvx {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is invalid.
size_t utf8_sequence_length(const std::string& s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    size_t len;
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no UTF-16 surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return len;
}

// Bytes that are not UTF-8 (a file name from a foreign code page) become U+FFFD,
// so the written file always parses again.
void append_string(std::string& out, const std::string& s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            default: break;
        }
        if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
            continue;
        }
        const size_t len = utf8_sequence_length(s, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    out += '"';
}

// A container being written: its value and how far it has come. The walk keeps
// them on a list instead of the call stack, so no nesting depth can overflow it.
struct Open {
    const nlohmann::ordered_json* value;
    nlohmann::ordered_json::const_iterator next;
    bool first = true;
};

void append_scalar(std::string& out, const nlohmann::ordered_json& v) {
    if (v.is_string()) append_string(out, v.get_ref<const std::string&>());
    else out += v.dump();  // numbers, booleans, null
}

void append_value(std::string& out, const nlohmann::ordered_json& root, int indent) {
    const auto newline = [&](std::size_t level) {
        out += '\n';
        out.append(static_cast<size_t>(indent) * level, ' ');
    };
    // Writes `v` when it is a scalar or empty; otherwise opens it.
    std::vector<Open> open;
    const auto begin = [&](const nlohmann::ordered_json& v) {
        if (!v.is_structured()) return append_scalar(out, v);
        if (v.empty()) {
            out += v.is_object() ? "{}" : "[]";
            return;
        }
        out += v.is_object() ? '{' : '[';
        open.push_back({&v, v.cbegin()});
    };
    begin(root);
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.value->cend()) {
            const bool object = top.value->is_object();
            open.pop_back();
            newline(open.size());
            out += object ? '}' : ']';
            continue;
        }
        if (!top.first) out += ',';
        top.first = false;
        newline(open.size());
        const auto item = top.next++;
        if (top.value->is_object()) {
            append_string(out, item.key());
            out += ": ";
        }
        begin(*item);  // may add to `open`: `top` is not used after it
    }
}

}  // namespace

void check_json_depth(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;  // the escaped character cannot end the string
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth)
                throw JsonError(JsonError::Kind::too_deep, "JSON nested deeper than " + std::to_string(max_depth) + " levels");
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

std::string json_text(const nlohmann::ordered_json& value, int indent) {
    std::string out;
    append_value(out, value, indent);
    return out;
}

}  // namespace kvx
