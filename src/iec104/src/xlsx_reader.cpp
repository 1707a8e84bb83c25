/*
 * Reads the active sheet of an XLSX workbook into an XlsxSheet, with limits on depth, sheets,
 * cells and text. read_active_sheet goes through the parts in a fixed order: workbook.xml names
 * the sheet, the relationships give its part, the shared strings are loaded, and then the
 * worksheet refers to them by index. Each part is unpacked by Package and streamed through a
 * PartReader subclass, which picks elements by their path. Kept text goes into one TextStore over
 * the sheet's own deque. Refusals surface as XlsxError naming the part or the sheet.
 */
#include "kvx/iec104/xlsx_reader.hpp"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kvx/packages/zip_archive.hpp"

namespace kvx {
namespace {

// The grid limits of an XLSX worksheet, whose last cell is XFD1048576.
constexpr long kMaxRow = 1048576;
constexpr long kMaxColumn = 16384;
// Parts of a workbook nest a few levels; a deeper part is not one.
constexpr std::size_t kMaxDepth = 64;
// What one stored text costs beside its characters.
constexpr std::size_t kTextOverhead = sizeof(std::string);
constexpr std::size_t kMaxSheets = 4096;

std::string_view view(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// The attributes of one element as libxml2's SAX2 hands them over: five
// pointers each (local name, prefix, URI, value, value end). Looked up by local
// name, so r:id and plain id alike.
struct Attributes {
    // The pointers belong to the parser and hold only during the callback, so a handler copies
    // whatever it wants to keep.
    int count;
    const xmlChar** items;

    std::string_view operator[](std::string_view local) const {
        for (int i = 0; i < count; ++i) {
            const xmlChar** a = items + 5 * i;
            std::string_view name = view(a[0]);
            if (const auto colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
            // The value is not null-terminated; its length comes from the end pointer. A missing
            // attribute and an empty one both read as an empty view.
            if (name == local) return {reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3])};
        }
        return {};
    }
};

// One part read as a stream of events. Handlers never throw through libxml2:
// a refusal is noted with fail(), which stops the parser, and thrown after it.
class PartReader {
public:
    virtual ~PartReader() = default;

    void read(std::string_view bytes, const std::string& part);

protected:
    // Called after the element has been pushed onto the path, and end() before it is popped, so in
    // both the path's last entry is the element itself.
    virtual void start(std::string_view local, const Attributes& attributes) = 0;
    virtual void end() {}
    virtual void text(std::string_view) {}

    /// Local names of the open elements, the root first.
    const std::vector<std::string_view>& path() const { return path_; }
    /// Whether the open elements end with `tail` (the innermost last).
    bool at(std::initializer_list<std::string_view> tail) const {
        // A tail longer than the path cannot match; without this test the iterator below would
        // start before the first element.
        if (tail.size() > path_.size()) return false;
        auto it = path_.end() - static_cast<std::ptrdiff_t>(tail.size());
        for (std::string_view name : tail)
            if (*it++ != name) return false;
        return true;
    }
    void fail(std::string message) {
        // The first message wins, so errors that follow from stopping the parser do not replace
        // the real cause.
        if (!error_) error_ = std::move(message);
        xmlStopParser(ctxt_);
    }
    bool failed() const { return error_.has_value(); }

private:
    static void on_start(void* self, const xmlChar* local, const xmlChar*, const xmlChar*, int, const xmlChar**,
                         int attribute_count, int, const xmlChar** attributes) {
        auto* r = static_cast<PartReader*>(self);
        // Callbacks that still arrive after a failure are dropped. The path is no longer kept up
        // from then on, so no handler may look at it.
        if (r->failed()) return;
        if (r->path_.size() >= kMaxDepth) return r->fail("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
        r->path_.push_back(view(local));  // names live in the parser's dictionary until it is freed
        r->start(view(local), Attributes{attribute_count, attributes});
    }
    static void on_end(void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
        auto* r = static_cast<PartReader*>(self);
        if (r->failed()) return;
        r->end();
        r->path_.pop_back();
    }
    // One run of text may arrive in several calls, split at chunk borders or at character
    // references. The subclasses therefore append and act on the text only in end().
    static void on_text(void* self, const xmlChar* text, int length) {
        auto* r = static_cast<PartReader*>(self);
        if (!r->failed()) r->text({reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)});
    }
    static void on_doctype(void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
        static_cast<PartReader*>(self)->fail("a DOCTYPE is not allowed in a workbook");
    }
    static void on_error(void* self, xmlErrorPtr e) {
        // Names are compared by their local part: an undeclared prefix (r:id
        // without its xmlns:r) is no reason to refuse a workbook.
        if (!e || e->level < XML_ERR_ERROR || e->domain == XML_FROM_NAMESPACE) return;
        // libxml2 ends its messages with a line feed, which is cut so that the line number can
        // follow on the same line.
        std::string message = e->message ? e->message : "not well-formed";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        static_cast<PartReader*>(self)->fail(message + " (line " + std::to_string(e->line) + ")");
    }

    // Set only while read() runs; fail() needs it and so must be called from within a handler.
    xmlParserCtxtPtr ctxt_ = nullptr;
    std::vector<std::string_view> path_;
    std::optional<std::string> error_;
};

// Freeing a parser context does not free a document attached to it, so that is released first.
struct ParserFree {
    void operator()(xmlParserCtxt* ctxt) const {
        if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
        xmlFreeParserCtxt(ctxt);
    }
};

void PartReader::read(std::string_view bytes, const std::string& part) {
    xmlSAXHandler sax{};
    // Without this mark libxml2 would not use the namespace-aware element callbacks or the
    // structured error callback set below.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &PartReader::on_start;
    sax.endElementNs = &PartReader::on_end;
    sax.characters = &PartReader::on_text;
    sax.cdataBlock = &PartReader::on_text;
    // Blanks are text here (a cell holding one blank).
    sax.ignorableWhitespace = &PartReader::on_text;
    sax.internalSubset = &PartReader::on_doctype;
    sax.serror = &PartReader::on_error;
    // The reader is passed as user data and comes back as the first argument of each callback. At
    // this point `this` is a PartReader pointer, which is what the callbacks cast it back to.
    std::unique_ptr<xmlParserCtxt, ParserFree> ctxt(xmlCreatePushParserCtxt(&sax, this, nullptr, 0, part.c_str()));
    if (!ctxt) throw XlsxError("Workbook part " + part + ": out of memory");
    ctxt_ = ctxt.get();
    // No network and no DTD (a DOCTYPE stops the parser at once), so nothing
    // outside the bytes is read and no entity can be declared; the predefined
    // ones and character references come decoded in attribute values.
    xmlCtxtUseOptions(ctxt_, XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    constexpr std::size_t kChunk = 1 << 20;
    std::size_t at = 0;
    do {
        // Feeding at most 1 MiB at a time keeps the length within the int that xmlParseChunk
        // takes. An empty part still gets one call, with n = 0 and the last flag set, so the
        // parser can report it.
        const std::size_t n = std::min(kChunk, bytes.size() - at);
        const bool last = at + n == bytes.size();
        const int rc = xmlParseChunk(ctxt_, bytes.data() + at, static_cast<int>(n), last ? 1 : 0);
        at += n;
        if (failed() || (rc != 0 && !failed())) {
            if (!failed()) fail("not well-formed");
            break;
        }
        if (last) break;
    } while (true);
    if (!failed() && !ctxt_->wellFormed) fail("not well-formed");
    ctxt_ = nullptr;
    // Thrown only now that the C parser has returned, so no exception crosses its frames.
    if (error_) throw XlsxError("Workbook part " + part + ": " + *error_);
}

// The texts a workbook keeps, counted against the text budget.
class TextStore {
public:
    // Refers to the caller's deque, which must outlive the store. Appending to a deque leaves
    // references to its earlier elements valid, so views of kept texts hold while more are added.
    explicit TextStore(std::deque<std::string>& texts) : texts_(texts) {}

    /// Whether `extra` more bytes fit into what is left.
    bool fits(std::size_t extra) const { return used_ + kTextOverhead + extra <= MAX_XLSX_TEXT_BYTES; }
    /// Keeps `text`; false when it does not fit.
    bool add(std::string text) {
        // The fixed cost per string counts too, so a flood of empty strings also runs into the
        // budget.
        if (!fits(text.size())) return false;
        used_ += kTextOverhead + text.size();
        texts_.push_back(std::move(text));
        return true;
    }
    const std::deque<std::string>& texts() const { return texts_; }

    static std::string refusal() {
        return "the workbook holds more text than the " + std::to_string(MAX_XLSX_TEXT_BYTES >> 20) +
               " MiB a memory map could need";
    }

private:
    std::deque<std::string>& texts_;
    // Shared strings and the worksheet's own texts draw on this one total, since both readers get
    // the same store.
    std::size_t used_ = 0;
};

// workbook.xml: the active tab and the sheets' names and relationship ids.
class WorkbookReader : public PartReader {
public:
    struct Sheet {
        std::string name, rel_id;
    };
    // Zero-based position in `sheets`, as the file gives it. It may be negative or too large;
    // read_active_sheet then takes the first sheet.
    long active = 0;
    std::vector<Sheet> sheets;

private:
    // A workbook may have several windows; only the first one's active tab counts.
    bool views_seen_ = false;
    void start(std::string_view local, const Attributes& a) override {
        if (local == "workbookView" && at({"workbook", "bookViews", "workbookView"}) && !views_seen_) {
            views_seen_ = true;
            // strtol needs a terminated string, which an attribute view is not, hence the copy.
            const std::string tab(a["activeTab"]);
            if (!tab.empty()) active = std::strtol(tab.c_str(), nullptr, 10);
        } else if (local == "sheet" && at({"workbook", "sheets", "sheet"})) {
            if (sheets.size() == kMaxSheets) return fail("more than " + std::to_string(kMaxSheets) + " sheets");
            // Names and ids are cut to 256 bytes, so these entries stay small however long the
            // attributes are.
            sheets.push_back({std::string(a["name"].substr(0, 256)), std::string(a["id"].substr(0, 256))});
        }
    }
};

// workbook.xml.rels: the part of the active sheet and of the shared strings.
class RelationshipsReader : public PartReader {
public:
    explicit RelationshipsReader(std::string rel_id) : rel_id_(std::move(rel_id)) {}
    std::string sheet_target, strings_target;

private:
    std::string rel_id_;
    void start(std::string_view local, const Attributes& a) override {
        // Only direct children of the root element count.
        if (local != "Relationship" || path().size() != 2) return;
        if (a["Id"] == rel_id_) sheet_target = a["Target"].substr(0, 4096);
        // Only the end of the type is compared, since its leading URI differs between the
        // transitional and strict forms of the format. Should several entries match, the last one
        // stands.
        if (a["Type"].ends_with("/sharedStrings")) strings_target = a["Target"].substr(0, 4096);
    }
};

// The text of a string item: its <t>, or the <t> of each rich-text run
// (phonetic runs skipped). `item` is the element holding it (si or is).
bool in_string_text(const std::vector<std::string_view>& path, std::string_view item) {
    const std::size_t n = path.size();
    if (n >= 2 && path[n - 1] == "t" && path[n - 2] == item) return true;
    return n >= 3 && path[n - 1] == "t" && path[n - 2] == "r" && path[n - 3] == item;
}

// sharedStrings.xml: every string item, in order, into the store.
class SharedStringsReader : public PartReader {
public:
    explicit SharedStringsReader(TextStore& store) : store_(store) {}

private:
    TextStore& store_;
    std::string current_;
    void start(std::string_view local, const Attributes&) override {
        if (local == "si" && path().size() == 2) current_.clear();
    }
    void text(std::string_view t) override {
        if (!in_string_text(path(), "si")) return;
        // Tested before appending, so even a single unfinished item cannot grow beyond the budget.
        if (!store_.fits(current_.size() + t.size())) return fail(TextStore::refusal());
        current_ += t;
    }
    void end() override {
        if (path().size() != 2 || path().back() != "si") return;
        // An item without text is stored as well. Cells refer to items by position, so leaving one
        // out would shift each later index.
        if (!store_.add(std::move(current_))) fail(TextStore::refusal());
        // A moved-from string has no defined content, so it is emptied before the next item.
        current_.clear();
    }
};

// "AH12" -> (12, 34); false when malformed or outside the sheet's limits.
bool parse_reference(std::string_view ref, long& row, long& column) {
    size_t i = 0;
    column = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 3) column = column * 26 + (ref[i++] - 'A' + 1);
    if (i == 0 || i == ref.size()) return false;
    row = 0;
    for (; i < ref.size(); ++i) {
        // Stopping once the row has passed the limit keeps a long run of digits from overflowing.
        if (ref[i] < '0' || ref[i] > '9' || row > kMaxRow) return false;
        row = row * 10 + (ref[i] - '0');
    }
    return row >= 1 && row <= kMaxRow && column >= 1 && column <= kMaxColumn;
}

// The whole text must be used up, so "1.5x" is refused, as is an empty text. errno is cleared
// first because strtod sets it on a range error but does not reset it on success.
std::optional<double> parse_number(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
    return v;
}

// The worksheet: its cells, kept in the sheet.
class WorksheetReader : public PartReader {
public:
    // `shared_count` is the number of texts in the store before the worksheet adds any, which
    // marks where the shared strings end.
    WorksheetReader(XlsxSheet& sheet, TextStore& store, std::size_t shared_count)
        : sheet_(sheet), store_(store), shared_count_(shared_count) {}
    // Stays false for a part without sheetData, which read_active_sheet then refuses as not being
    // a worksheet.
    bool saw_data = false;

private:
    XlsxSheet& sheet_;
    TextStore& store_;
    std::size_t shared_count_;
    std::size_t cells_ = 0;
    // The current position, also used to place rows and cells that carry no reference of their
    // own.
    long row_number_ = 0, column_ = 0;
    // the open cell
    long ref_row_ = 0;
    std::string type_, value_, inline_;
    // Tells a cell with an empty <v> from one with no <v>, since value_ is empty in both.
    bool has_value_ = false;

    void start(std::string_view local, const Attributes& a) override {
        if (local == "sheetData" && path().size() == 2) {
            saw_data = true;
        } else if (local == "row" && at({"sheetData", "row"}) && path().size() == 3) {
            const std::string r(a["r"].substr(0, 20));
            // A row without a number follows the one before it, the first being row 1. A text that
            // is no number reads as 0 and is refused by the range test.
            row_number_ = r.empty() ? row_number_ + 1 : std::strtol(r.c_str(), nullptr, 10);
            if (row_number_ < 1 || row_number_ > kMaxRow) return fail("Row number out of range: " + r);
            column_ = 0;
        } else if (local == "c" && at({"sheetData", "row", "c"}) && path().size() == 4) {
            const std::string_view ref = a["r"];
            ref_row_ = row_number_;
            // A cell without a reference goes one column right of the cell before it: after C5
            // comes column 4. An explicit reference also sets column_, so the counting goes on
            // from there.
            if (ref.empty()) ++column_;
            else if (!parse_reference(ref, ref_row_, column_))
                return fail("Bad cell reference: " + std::string(ref.substr(0, 20)));
            // Only the counted column can get this far beyond the limit; parse_reference has
            // already checked an explicit one.
            if (column_ > kMaxColumn) return fail("Column number out of range in row " + std::to_string(row_number_));
            type_ = a["t"].substr(0, 16);
            value_.clear();
            inline_.clear();
            has_value_ = false;
        } else if (local == "v" && path().size() == 5 && at({"row", "c", "v"})) {
            has_value_ = true;
        }
    }

    void text(std::string_view t) override {
        std::string* into = nullptr;
        // Five levels are worksheet, sheetData, row, c and v. Inline text lies one or two levels
        // deeper, under is/t or is/r/t. Other text, such as a formula, is passed over.
        if (path().size() == 5 && at({"row", "c", "v"})) into = &value_;
        else if (path().size() >= 6 && path()[4] == "is" && in_string_text(path(), "is")) into = &inline_;
        if (!into) return;
        if (!store_.fits(into->size() + t.size())) return fail(TextStore::refusal());
        *into += t;
    }

    void end() override {
        if (path().back() == "c" && path().size() == 4 && at({"sheetData", "row", "c"})) finish_cell();
    }

    std::string where() const { return column_letters(column_) + std::to_string(ref_row_); }

    // On failure the refusal is already noted, so the caller only has to return.
    std::optional<double> number() {
        const auto v = parse_number(value_);
        if (!v) fail("Cell " + where() + ": not a number: " + value_.substr(0, 40));
        return v;
    }

    // Text kept by the sheet, or nothing (and a failure) when it does not fit.
    std::optional<std::string_view> kept(std::string text) {
        if (!store_.add(std::move(text))) {
            fail(TextStore::refusal());
            return std::nullopt;
        }
        return store_.texts().back();
    }

    // Runs when the cell closes and its type and texts are complete. Inline strings are handled
    // first because their text is not in <v>; after that a cell without a value, such as one that
    // only has a format, is dropped and later reads as empty.
    void finish_cell() {
        XlsxCell cell;
        if (type_ == "inlineStr") {
            const auto text = kept(std::move(inline_));
            if (!text) return;
            cell.kind = XlsxCell::Kind::String;
            cell.text = *text;
        } else if (!has_value_) {
            return;
        } else if (type_ == "s") {
            const auto index = number();
            if (!index) return;
            // The index must be a whole number below the count of shared strings: 2.5 differs from
            // its truncated 2 and is refused, and with three shared strings index 3 is refused
            // even if inline texts have since been added to the store.
            if (*index < 0 || *index >= static_cast<double>(shared_count_) || *index != static_cast<long>(*index))
                return fail("Cell " + where() + ": no shared string " + value_.substr(0, 40));
            cell.kind = XlsxCell::Kind::String;
            // A shared text is not stored again, so many cells showing it cost the text budget
            // nothing more.
            cell.text = store_.texts()[static_cast<std::size_t>(*index)];
        } else if (type_ == "str" || type_ == "e") {
            const auto text = kept(std::move(value_));
            if (!text) return;
            cell.kind = type_ == "str" ? XlsxCell::Kind::String : XlsxCell::Kind::Error;
            cell.text = *text;
        } else {
            const auto v = number();
            if (!v) return;
            cell.kind = type_ == "b" ? XlsxCell::Kind::Bool : XlsxCell::Kind::Number;
            // Booleans are brought down to exactly 1 or 0.
            cell.number = type_ == "b" ? (*v != 0 ? 1 : 0) : *v;
        }
        // Counts cells as they are read, so a repeated reference counts twice although the later
        // cell replaces the earlier one.
        if (++cells_ > MAX_XLSX_CELLS)
            return fail("more than " + std::to_string(MAX_XLSX_CELLS) + " cells, more than a memory map could need");
        sheet_.rows[ref_row_][column_] = cell;
    }
};

// The archive, with its parts' sizes capped.
class Package {
public:
    // The try block covers the member initialiser, where the archive is opened; a try inside the
    // body would come too late to translate its ZipError.
    explicit Package(std::string bytes) try
        : zip_(std::move(bytes), ZipLimits{MAX_XLSX_PART_BYTES, 4 * MAX_XLSX_PART_BYTES}) {
    } catch (const ZipError& e) {
        throw XlsxError(std::string("Not a readable XLSX workbook: ") + e.what());
    }

    bool has(const std::string& part) const { return zip_.contains(part); }

    // The unpacked bytes live until the parse is over. Only errors of unpacking are translated
    // here, as those of the reader already name the part.
    void read(PartReader& reader, const std::string& part) {
        std::string bytes;
        try {
            bytes = zip_.read(part);
        } catch (const ZipError& e) {
            throw XlsxError("Workbook part " + part + ": " + e.what());
        }
        reader.read(bytes, part);
    }

private:
    ZipReader zip_;
};

// Target of a relationship, as a part name inside the archive.
std::string resolve_target(const std::string& base_dir, std::string target) {
    std::vector<std::string> parts;
    std::string path = !target.empty() && target[0] == '/' ? target : base_dir + target, piece;
    // Runs one step past the end so that the last piece is also closed off.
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

}  // namespace

// Absent cells share one static empty cell, so a lookup never adds to the sheet and the returned
// reference is valid either way.
const XlsxCell& XlsxSheet::cell(long row, long column) const {
    static const XlsxCell empty;
    const auto r = rows.find(row);
    if (r == rows.end()) return empty;
    const auto c = r->second.find(column);
    return c == r->second.end() ? empty : c->second;
}

// The reverse of the letter part of parse_reference. There is no zero digit, hence the column - 1:
// 34 gives 33 % 26 = 7, "H", then 33 / 26 = 1, "A", so "AH". Zero or less gives an empty string.
std::string column_letters(long column) {
    std::string out;
    for (; column > 0; column = (column - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (column - 1) % 26));
    return out;
}

XlsxSheet read_active_sheet(std::string workbook_bytes) {
    Package pkg(std::move(workbook_bytes));
    WorkbookReader workbook;
    pkg.read(workbook, "xl/workbook.xml");
    if (workbook.sheets.empty()) throw XlsxError("The workbook has no sheets");
    const long active = workbook.active < 0 || workbook.active >= static_cast<long>(workbook.sheets.size())
                            ? 0
                            : workbook.active;
    const auto& chosen = workbook.sheets[static_cast<std::size_t>(active)];
    RelationshipsReader rels(chosen.rel_id);
    pkg.read(rels, "xl/_rels/workbook.xml.rels");

    XlsxSheet sheet;
    sheet.name = chosen.name;
    if (rels.sheet_target.empty())
        throw XlsxError("The active sheet \"" + sheet.name + "\" has no part in the workbook");
    TextStore store(sheet.texts);
    const std::string strings_part = rels.strings_target.empty() ? "" : resolve_target("xl/", rels.strings_target);
    // A workbook without shared strings is accepted. The count is then 0, and a cell that refers
    // to a shared string is refused.
    if (!strings_part.empty() && pkg.has(strings_part)) {
        SharedStringsReader strings(store);
        pkg.read(strings, strings_part);
    }
    // Must come after the shared strings are read, because the size passed here fixes how far
    // their indexes reach.
    WorksheetReader worksheet(sheet, store, sheet.texts.size());
    pkg.read(worksheet, resolve_target("xl/", rels.sheet_target));
    if (!worksheet.saw_data) throw XlsxError("The active sheet \"" + sheet.name + "\" is not a worksheet");
    return sheet;
}

}  // namespace kvx
