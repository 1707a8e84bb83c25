/*
 * Turns an Excel signal sheet into the bytes of a ".104" document and derives names for the
 * result. import_excel asks about overwriting, reads the active sheet, lets generate_104_bytes
 * build the whole text in memory, and only then writes the file. Cell values become text through
 * cell_to_str, are converted from UTF-8 to Windows-1251 and then escaped as attributes. The
 * build_output functions take a file name and a model text from the version found in the input's
 * name.
 */
#include "kvx/iec104/xml_from_xlsx.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <regex>
#include <stdexcept>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/date_time.hpp"
#include "kvx/core/text_codec.hpp"
#include "kvx/iec104/iec104_config.hpp"

namespace kvx {
namespace fs = std::filesystem;
namespace {

// Shortest round-trip text of a double in the customary form: plain digits for
// exponents from -4 to 15, else d.ddde+XX.
std::string float_text(double v) {
    // Splits the scientific form into digits and exponent and sets the point anew: 123.45 is
    // "1.2345e+02", so digits "12345" with exponent 2 give "123" and "45".
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto e = sci.find('e');
    const int exp = std::stoi(sci.substr(e + 1));
    std::string digits = sci.substr(0, e);
    const bool negative = digits[0] == '-';
    if (negative) digits.erase(0, 1);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    std::string out;
    if (exp < -4 || exp >= 16) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += ebuf;
    } else if (exp < 0) {
        // For -0.05 the digits are "5" and the exponent is -2, so one zero goes between "0." and
        // the digit; the sign is put back at the end.
        out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    } else {
        if (digits.size() <= static_cast<size_t>(exp) + 1) digits.append(static_cast<size_t>(exp) + 1 - digits.size(), '0');
        out = digits.substr(0, static_cast<size_t>(exp) + 1);
        const std::string frac = digits.substr(static_cast<size_t>(exp) + 1);
        out += "." + (frac.empty() ? std::string("0") : frac);
    }
    return negative ? "-" + out : out;
}

// An attribute value escaped and quoted: double quotes, or single quotes when the
// value holds a double quote (and no single quote).
std::string quote_attribute(std::string_view value) {
    std::string s;
    for (char c : value) {
        switch (c) {
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '\n': s += "&#10;"; break;
            case '\r': s += "&#13;"; break;
            case '\t': s += "&#9;"; break;
            default: s += c;
        }
    }
    if (s.find('"') == std::string::npos) return "\"" + s + "\"";
    if (s.find('\'') == std::string::npos) return "'" + s + "'";
    // Reached only when the value holds both kinds of quote; the double ones are then escaped.
    std::string q;
    for (char c : s) q += c == '"' ? std::string("&quot;") : std::string(1, c);
    return "\"" + q + "\"";
}

// The text in Windows-1251, or an error naming where it came from.
std::string to_cp1251(std::string_view text, const std::string& where) {
    try {
        return utf8_to_cp1251(text);
    } catch (const Cp1251Error& e) {
        char cp[16];
        std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(e.code_point));
        throw std::runtime_error(where + ": символ " + cp + " неможливо записати в кодуванні Windows-1251");
    } catch (const std::exception& e) {
        throw std::runtime_error(where + ": " + e.what());
    }
}

std::string attr(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=" + quote_attribute(value);
}

// A long text shown by many cells is stored once in the workbook but written
// once per signal: the result stays within what a ".104" file may hold.
void check_room(const std::string& out, std::size_t more) {
    // Throws before the string grows further, so the limit also bounds the memory used.
    if (out.size() + more > MAX_104_FILE_BYTES)
        throw std::runtime_error("The generated file would be larger than " + std::to_string(MAX_104_FILE_BYTES >> 20) +
                                 " MiB, the limit of a \".104\" file");
}

// Changes the letters a to z only, so the bytes of multi-byte UTF-8 characters pass unharmed.
std::string upper_ascii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

std::string cell_to_str(const XlsxCell& cell) {
    switch (cell.kind) {
        case XlsxCell::Kind::Empty: return "";
        case XlsxCell::Kind::Bool: return cell.number != 0 ? "True" : "False";
        case XlsxCell::Kind::String:
        case XlsxCell::Kind::Error: return std::string(cell.text);
        case XlsxCell::Kind::Number: break;
    }
    const double v = cell.number;
    if (std::isfinite(v) && v == std::trunc(v)) {
        // Below 1e18 the value fits a long long. Larger whole numbers are printed in full, and the
        // largest double has 309 digits, which the buffer holds.
        if (std::fabs(v) < 1e18) return std::to_string(static_cast<long long>(v));
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    return float_text(v);
}

std::string generate_104_bytes(const XlsxSheet& sheet, std::string_view model, std::string_view fwDevice,
                               std::string_view created) {
    std::string out = "<?xml version='1.0' encoding='Windows-1251'?>\r\n<SCL>\r\n  <DEVICE>\r\n";
    // The texts are converted before attr() escapes them. `created` goes in unconverted, so it
    // must already be valid in the declared encoding.
    out += "    <INFO" + attr("model", to_cp1251(model, "Модель")) + attr("fwDevice", to_cp1251(fwDevice, "Версія")) +
           attr("fwComm", "0.0.0.0") + attr("cfgVersion", "1.0") + attr("IPaddr", "0.0.0.0") +
           attr("created", created) + attr("createdBy", "Generator templates") + " />\r\n";
    out += "    <CONFIG>\r\n";
    // These defaults satisfy check_apci without a warning: 10 < 15 < 30, t3 is exactly twice t1,
    // t0 is above t1, and 3 * 8 equals 2 * 12.
    out += "      <APCI toutT0=\"30\" toutT1=\"15\" toutT2=\"10\" toutT3=\"30\" parK=\"12\" parW=\"8\" />\r\n";
    out += "      <APP sizeOfTypeId=\"1\" sizeOfVSQ=\"1\" sizeOfCOT=\"2\" originatorAddress=\"0\" sizeOfCA=\"2\" "
           "addressOfASDU=\"1\" sizeOfIOA=\"3\" maxSizeOfASDU=\"249\" enTime=\"0\" />\r\n";
    out += "      <IGROUP tgroup0=\"30\"";
    // Writes tgroup01 to tgroup16 with two-digit numbers; tgroup0 stands before them with its own
    // value.
    for (int g = 1; g <= 16; ++g) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " tgroup%02d=\"0\"", g);
        out += buf;
    }
    out += " />\r\n    </CONFIG>\r\n    <SIGNAL>\r\n";
    for (const auto& [row, cells] : sheet.rows) {
        if (row < FIRST_SIGNAL_ROW) continue;
        std::size_t row_text = 0;
        // The row's text is weighed before any of it is copied, so a row showing very long shared
        // strings is refused early. The check after the row catches what escaping and attribute
        // names add.
        for (const auto& [key, column] : SIGNAL_STRUCT) row_text += sheet.cell(row, column).text.size();
        check_room(out, row_text);
        std::array<std::string, SIGNAL_STRUCT.size()> values;
        for (size_t i = 0; i < SIGNAL_STRUCT.size(); ++i) values[i] = cell_to_str(sheet.cell(row, SIGNAL_STRUCT[i].second));
        // A row is a signal only if each VALID_KEY column has text. A numeric 0 counts as filled,
        // because cell_to_str turns it into "0".
        bool valid = true;
        for (auto key : VALID_KEY)
            for (size_t i = 0; i < SIGNAL_STRUCT.size(); ++i)
                if (SIGNAL_STRUCT[i].first == key && values[i].empty()) valid = false;
        if (!valid) continue;
        // Only the texts written are converted: a heading or note row that the
        // filter skips may hold any character.
        out += "      <DO";
        // Each column of SIGNAL_STRUCT is written in table order, with an empty value where the
        // cell is empty.
        for (size_t i = 0; i < SIGNAL_STRUCT.size(); ++i) {
            const long column = SIGNAL_STRUCT[i].second;
            out += attr(SIGNAL_STRUCT[i].first,
                        to_cp1251(values[i], "Комірка " + column_letters(column) + std::to_string(row)));
        }
        out += " />\r\n";
        check_room(out, 0);
    }
    out += "    </SIGNAL>\r\n  </DEVICE>\r\n</SCL>";
    return out;
}

// Returns false only when the user declines to overwrite; other failures are thrown. Without a
// callback an existing file is replaced unasked.
bool import_excel(const fs::path& input_file, fs::path output_file, std::string_view model, std::string_view fwDevice,
                  const ConfirmOverwrite& confirm_overwrite) {
    if (output_file.empty()) output_file = input_file.parent_path() / DEFAULT_NAME_FILE;
    std::error_code ec;
    // Asked before the workbook is read, so declining costs no work. If the existence test itself
    // fails, the file counts as absent and no question is put.
    if (confirm_overwrite && fs::exists(output_file, ec) && !confirm_overwrite(output_file)) return false;
    const XlsxSheet sheet = read_active_sheet(read_file_bytes(input_file, MAX_XLSX_FILE_BYTES));
    // The document is complete before writing starts, so a bad cell or an oversized result leaves
    // an existing file untouched.
    write_file_atomic(output_file, generate_104_bytes(sheet, model, fwDevice, date_time_iso()));
    return true;
}

// Each of the three version numbers becomes two hex digits and "00" is added: "map 2.10.3.xlsx"
// gives "020A0300.104". Without a version in the name the default file name is used.
std::string build_output_104_name(const fs::path& input_file) {
    static const std::regex version(R"(\b(\d{1,3})\.(\d{1,3})\.(\d{1,3})\b)");
    const std::string base = input_file.filename().string();
    std::smatch m;
    if (!std::regex_search(base, m, version)) return std::string(DEFAULT_NAME_FILE);
    std::string name;
    for (int i = 1; i <= 3; ++i) {
        char buf[16];
        // At most three digits were matched, so stoi cannot overflow.
        std::snprintf(buf, sizeof buf, "%02X", std::stoi(m[i].str()));
        name += buf;
    }
    return name + "00.104";
}

std::string build_output_104_model(const fs::path& input_file) {
    static const std::regex model(R"(VELT-\S+)");
    // The fourth part must be followed by a blank, a closing bracket or the end. This keeps a file
    // extension from being read as part of the version: in "1.2.3.xlsx" the letters "xl" are
    // followed by "s", so nothing matches.
    static const std::regex version(R"(\b(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.([A-Za-z]{1,2}|\d{1,3})(?=[\s\)]|$))");
    const std::string base = input_file.filename().string();
    std::smatch m;
    // The match is copied into a string before the next search reuses m. If either text is not
    // found, its placeholder is used, so the result has both halves in any case.
    const std::string model_text = std::regex_search(base, m, model) ? upper_ascii(m.str()) : "VELT-xxxx";
    const std::string version_text = std::regex_search(base, m, version) ? m.str() : "0.0.0.0";
    return model_text + " " + version_text;
}

}  // namespace kvx
