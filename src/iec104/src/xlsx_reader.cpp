#include "kvx/iec104/xlsx_reader.hpp"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "kvx/packages/zip_archive.hpp"

namespace kvx {
namespace {

constexpr long kMaxRow = 1048576;
constexpr long kMaxColumn = 16384;

std::string_view local_name(pugi::xml_node n) {
    std::string_view name = n.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node c : parent.children())
        if (c.type() == pugi::node_element && local_name(c) == local) return c;
    return {};
}

// An attribute by local name (r:id and plain id alike).
const char* attribute(pugi::xml_node n, std::string_view local) {
    for (pugi::xml_attribute a : n.attributes()) {
        std::string_view name = a.name();
        const auto colon = name.find(':');
        if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) == local) return a.value();
    }
    return "";
}

class Package {
public:
    explicit Package(std::string bytes) try : zip_(std::move(bytes), ZipLimits{128ull << 20, 512ull << 20}) {
    } catch (const ZipError& e) {
        throw XlsxError(std::string("Not a readable XLSX workbook: ") + e.what());
    }

    bool has(const std::string& part) const { return zip_.contains(part); }

    void load(pugi::xml_document& doc, const std::string& part) {
        std::string bytes;
        try {
            bytes = zip_.read(part);
        } catch (const ZipError& e) {
            throw XlsxError("Workbook part " + part + ": " + e.what());
        }
        // whitespace-only text is data here (a cell holding one blank)
        const auto res = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata);
        if (!res) throw XlsxError("Workbook part " + part + ": " + res.description());
    }

private:
    ZipReader zip_;
};

// Target of a relationship, as a part name inside the archive.
std::string resolve_target(const std::string& base_dir, std::string target) {
    std::vector<std::string> parts;
    std::string path = !target.empty() && target[0] == '/' ? target : base_dir + target, piece;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (piece == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!piece.empty() && piece != ".") {
                parts.push_back(piece);
            }
            piece.clear();
        } else {
            piece += path[i];
        }
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// Text of a string item: <t> or the <t> of each rich-text run (phonetic runs skipped).
std::string string_item_text(pugi::xml_node si) {
    std::string text;
    for (pugi::xml_node c : si.children()) {
        if (local_name(c) == "t") text += c.child_value();
        else if (local_name(c) == "r") text += child(c, "t").child_value();
    }
    return text;
}

std::vector<std::string> shared_strings(Package& pkg, const std::string& part) {
    std::vector<std::string> strings;
    if (part.empty() || !pkg.has(part)) return strings;
    pugi::xml_document doc;
    pkg.load(doc, part);
    for (pugi::xml_node si : doc.document_element().children())
        if (local_name(si) == "si") strings.push_back(string_item_text(si));
    return strings;
}

// "AH12" -> (12, 34); false when malformed or outside the sheet's limits.
bool parse_reference(std::string_view ref, long& row, long& column) {
    size_t i = 0;
    column = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 3) column = column * 26 + (ref[i++] - 'A' + 1);
    if (i == 0 || i == ref.size()) return false;
    row = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9' || row > kMaxRow) return false;
        row = row * 10 + (ref[i] - '0');
    }
    return row >= 1 && row <= kMaxRow && column >= 1 && column <= kMaxColumn;
}

double parse_number(const std::string& text, const std::string& where) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE)
        throw XlsxError("Cell " + where + ": not a number: " + text.substr(0, 40));
    return v;
}

XlsxCell read_cell(pugi::xml_node c, const std::vector<std::string>& strings, const std::string& where) {
    const std::string_view type = attribute(c, "t");
    XlsxCell cell;
    if (type == "inlineStr") {
        cell.kind = XlsxCell::Kind::String;
        cell.text = string_item_text(child(c, "is"));
        return cell;
    }
    pugi::xml_node v = child(c, "v");
    if (!v) return cell;
    const std::string value = v.child_value();
    if (type == "s") {
        const double index = parse_number(value, where);
        if (index < 0 || index >= static_cast<double>(strings.size()) || index != static_cast<long>(index))
            throw XlsxError("Cell " + where + ": no shared string " + value);
        cell.kind = XlsxCell::Kind::String;
        cell.text = strings[static_cast<size_t>(index)];
    } else if (type == "str") {
        cell.kind = XlsxCell::Kind::String;
        cell.text = value;
    } else if (type == "e") {
        cell.kind = XlsxCell::Kind::Error;
        cell.text = value;
    } else if (type == "b") {
        cell.kind = XlsxCell::Kind::Bool;
        cell.number = parse_number(value, where) != 0 ? 1 : 0;
    } else {
        cell.kind = XlsxCell::Kind::Number;
        cell.number = parse_number(value, where);
    }
    return cell;
}

}  // namespace

const XlsxCell& XlsxSheet::cell(long row, long column) const {
    static const XlsxCell empty;
    const auto r = rows.find(row);
    if (r == rows.end()) return empty;
    const auto c = r->second.find(column);
    return c == r->second.end() ? empty : c->second;
}

std::string column_letters(long column) {
    std::string out;
    for (; column > 0; column = (column - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (column - 1) % 26));
    return out;
}

XlsxSheet read_active_sheet(std::string workbook_bytes) {
    Package pkg(std::move(workbook_bytes));
    pugi::xml_document rels_doc, wb_doc;
    pkg.load(wb_doc, "xl/workbook.xml");
    pkg.load(rels_doc, "xl/_rels/workbook.xml.rels");
    const pugi::xml_node wb = wb_doc.document_element();

    long active = 0;
    if (pugi::xml_node view = child(child(wb, "bookViews"), "workbookView")) {
        const std::string tab = attribute(view, "activeTab");
        if (!tab.empty()) active = std::strtol(tab.c_str(), nullptr, 10);
    }
    std::vector<pugi::xml_node> sheets;
    for (pugi::xml_node s : child(wb, "sheets").children())
        if (local_name(s) == "sheet") sheets.push_back(s);
    if (sheets.empty()) throw XlsxError("The workbook has no sheets");
    if (active < 0 || active >= static_cast<long>(sheets.size())) active = 0;

    XlsxSheet sheet;
    sheet.name = attribute(sheets[static_cast<size_t>(active)], "name");
    const std::string rel_id = attribute(sheets[static_cast<size_t>(active)], "id");
    std::string sheet_part, strings_part;
    for (pugi::xml_node rel : rels_doc.document_element().children()) {
        const std::string_view type = attribute(rel, "Type");
        if (std::string_view(attribute(rel, "Id")) == rel_id) sheet_part = resolve_target("xl/", attribute(rel, "Target"));
        if (type.ends_with("/sharedStrings")) strings_part = resolve_target("xl/", attribute(rel, "Target"));
    }
    if (sheet_part.empty()) throw XlsxError("The active sheet \"" + sheet.name + "\" has no part in the workbook");
    const auto strings = shared_strings(pkg, strings_part);

    pugi::xml_document ws_doc;
    pkg.load(ws_doc, sheet_part);
    pugi::xml_node data = child(ws_doc.document_element(), "sheetData");
    if (!data) throw XlsxError("The active sheet \"" + sheet.name + "\" is not a worksheet");
    long row_number = 0;
    for (pugi::xml_node row : data.children()) {
        if (local_name(row) != "row") continue;
        const std::string r = attribute(row, "r");
        row_number = r.empty() ? row_number + 1 : std::strtol(r.c_str(), nullptr, 10);
        if (row_number < 1 || row_number > kMaxRow) throw XlsxError("Row number out of range: " + r.substr(0, 20));
        long column = 0;
        for (pugi::xml_node c : row.children()) {
            if (local_name(c) != "c") continue;
            const std::string ref = attribute(c, "r");
            long ref_row = row_number;
            if (ref.empty()) ++column;
            else if (!parse_reference(ref, ref_row, column)) throw XlsxError("Bad cell reference: " + ref.substr(0, 20));
            if (column > kMaxColumn) throw XlsxError("Column number out of range in row " + std::to_string(row_number));
            const std::string where = column_letters(column) + std::to_string(ref_row);
            XlsxCell cell = read_cell(c, strings, where);
            if (cell.kind != XlsxCell::Kind::Empty) sheet.rows[ref_row][column] = std::move(cell);
        }
    }
    return sheet;
}

}  // namespace kvx
