// Window position rules of the settings: the stored geometry "{w}x{h}+{x}+{y}"
// is checked at load against the monitors the platform reports, so a window
// last shown on a monitor that is gone comes back on screen.
#include <algorithm>
#include <charconv>
#include <limits>

#include "kvx/core/app_settings.hpp"

namespace kvx {
namespace {

// Starts with one empty part, so parts[0] exists even for empty text. "800x600+-5+20" gives
// "800x600", "-5" and "20": a minus sign stays with its number.
std::vector<std::string> split_at_plus(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '+') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

std::optional<int> parse_int(std::string_view text) {
    auto v = parse_whole_number(text);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*v);
}

}  // namespace

// Surrounding blanks and a leading plus are removed first because from_chars accepts neither. "
// +42 " gives 42, while "12a" fails since parsing stops before the end; a value too large for long
// long fails as well.
std::optional<long long> parse_whole_number(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Measures the rectangle around all monitors. One of 1920x1080 at (0, 0) and one of 1280x1024 at
// (-1280, 0) span -1280 to 1920, so the result is 3200x1080. The sums are made in long long, so an
// edge beyond the int range does not overflow.
DesktopSize AppSettings::get_total_desktop_size(const std::vector<MonitorRect>& monitors) {
    if (monitors.empty()) return {};
    long long left = monitors.front().left, top = monitors.front().top;
    long long right = left + monitors.front().width, bottom = top + monitors.front().height;
    for (const auto& m : monitors) {
        left = std::min<long long>(left, m.left);
        top = std::min<long long>(top, m.top);
        right = std::max<long long>(right, static_cast<long long>(m.left) + m.width);
        bottom = std::max<long long>(bottom, static_cast<long long>(m.top) + m.height);
    }
    return {right - left, bottom - top};
}

bool AppSettings::is_need_correct_position(long long x, long long y, const std::vector<MonitorRect>& monitors) {
    const DesktopSize size = get_total_desktop_size(monitors);
    return x > size.width || y > size.height;
}

void AppSettings::correct_position_if_needed(const std::vector<MonitorRect>& monitors) {
    const auto parts = split_at_plus(position);
    std::optional<long long> left, top;
    if (parts.size() == 3) {
        left = parse_whole_number(parts[1]);
        top = parse_whole_number(parts[2]);
    }
    // A position without two readable offsets is replaced whole, its size part included.
    if (!left || !top) {
        position = DEFAULT_POSITION;
        return;
    }
    // The stored size survives: on one 1920x1080 monitor "800x600+5000+20" becomes
    // "800x600+100+100".
    if (is_need_correct_position(*left, *top, monitors)) position = parts[0] + "+100+100";
}

// A negative offset is written as "+-5", which split_at_plus and the number parser read back as
// -5.
void AppSettings::update_window_position(int width, int height, int left, int top) {
    position = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) + "+" +
               std::to_string(top);
}

// Size and offsets are accepted separately, each as a pair: an unreadable or non-positive size
// leaves the default width and height but still lets valid offsets through.
WindowGeometry AppSettings::window_geometry() const {
    WindowGeometry g;
    const auto parts = split_at_plus(position);
    const std::string& size = parts[0];
    if (auto x = size.find('x'); x != std::string::npos) {
        auto w = parse_int(std::string_view(size).substr(0, x));
        auto h = parse_int(std::string_view(size).substr(x + 1));
        if (w && h && *w > 0 && *h > 0) {
            g.width = *w;
            g.height = *h;
        }
    }
    if (parts.size() == 3) {
        auto l = parse_int(parts[1]);
        auto t = parse_int(parts[2]);
        if (l && t) {
            g.left = *l;
            g.top = *t;
        }
    }
    return g;
}

}  // namespace kvx
