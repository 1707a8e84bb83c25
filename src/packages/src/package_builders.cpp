/*
 * Turns a folder of source files into one zip package with a JSON manifest. Both builders walk the
 * folder in sorted order, read each file into memory, pull descriptive values out of its XML, take
 * the SHA-256 of the unchanged bytes and hand those bytes to a ZipWriter. The manifest grows
 * alongside and goes in as the last entry, after which the finished archive is written to disk in
 * one step. Bad input throws before that step, so a failed build writes no output file. The
 * helpers match CID elements by namespace URI, so the prefixes used in a file do not matter.
 */
#include "kvx/packages/package_builders.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/json_text.hpp"
#include "kvx/core/text_codec.hpp"
#include "kvx/packages/sha256.hpp"
#include "kvx/packages/zip_archive.hpp"

namespace kvx {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace {

// Parses XML bytes of any accepted encoding; throws with `prefix` + the parser's text.
void parse_xml(pugi::xml_document& doc, std::string_view bytes, const std::string& prefix) {
    // The bytes are converted first so that pugixml can be told the encoding instead of detecting
    // it. load_buffer copies its input, so the document stays usable after utf8 goes out of scope.
    std::string utf8;
    try {
        utf8 = xml_bytes_to_utf8(bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error(prefix + e.what());
    }
    const auto res = doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!res) throw std::runtime_error(prefix + res.description() + " at offset " + std::to_string(res.offset));
    if (!doc.document_element()) throw std::runtime_error(prefix + "no root element");
}

// Entry names of a folder in code-point order (byte order of UTF-8).
std::vector<fs::directory_entry> sorted_entries(const fs::path& dir) {
    // Directory iteration has no defined order, so the sort is what makes entry order and manifest
    // order repeatable.
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // The error_code overloads do not throw. An error ends the loop just as the end of the folder
    // does, and the check after the loop tells the two apart, so a partly read folder is never
    // returned as complete.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) throw std::runtime_error("Cannot read folder '" + dir.string() + "': " + ec.message());
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
    return entries;
}

// "scl:DOI" gives "scl"; a name without a colon gives an empty prefix, which namespace_of takes as
// the default namespace.
std::string prefix_of(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(qname.substr(0, colon));
}

// "scl:DOI" gives "DOI"; a name without a colon comes back whole. The view points into the
// caller's text and must not outlive it.
std::string_view local_of(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Namespace URI of an element's name, from the nearest declaration of its prefix.
std::string namespace_of(pugi::xml_node node) {
    const std::string prefix = prefix_of(node.name());
    const std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    // Walks from the element up through its ancestors and stops at the document node, which is not
    // an element. The innermost declaration wins, even if its value is empty. An undeclared prefix
    // gives an empty string, the same result as no namespace.
    for (auto n = node; n && n.type() == pugi::node_element; n = n.parent())
        if (auto a = n.attribute(attr.c_str())) return a.value();
    return {};
}

// Compares the local name and the namespace URI, so "DOI" under a default namespace and "scl:DOI"
// match alike when both resolve to ns. The cheap tests run first, and the walk up the tree only
// happens when the local name fits.
bool is_named(pugi::xml_node node, std::string_view local, const std::string& ns) {
    return node.type() == pugi::node_element && local_of(node.name()) == local && namespace_of(node) == ns;
}

// Call this once, after the last file was added: finish() closes the archive, and the manifest
// must already list every template. The archive is complete in memory before the output path is
// touched.
void write_package(const fs::path& output_file, ZipWriter& zip, const Json& manifest) {
    zip.add("manifest.json", json_text(manifest, 2));
    write_file_atomic(output_file, zip.finish());
}

// A missing bound is stored as JSON null, so its key is present in the manifest either way.
Json null_or(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

std::string package_created_stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r fills the caller's own tm, so concurrent calls do not share a static buffer as
    // they would with localtime.
    localtime_r(&t, &tm);
    // The remainder keeps only the part below one second; 250 microseconds are printed as
    // ".000250", with leading zeros so that the digits keep their place value.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    char buf[48];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = buf;
    if (micros != 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
        out += buf;
    }
    return out;
}

Iec104TemplateInfo extract_info_from_xml(std::string_view xml_bytes, const std::string& file_name) {
    pugi::xml_document doc;
    parse_xml(doc, xml_bytes, "Некоректний XML у файлі " + file_name + ": ");
    // Searches the whole tree depth first and takes the first INFO element at any depth. The full
    // name is compared, so an element with a prefix does not match.
    pugi::xml_node info = doc.find_node([](pugi::xml_node n) {
        return n.type() == pugi::node_element && std::string_view(n.name()) == "INFO";
    });
    if (!info) throw std::runtime_error("У файлі " + file_name + " не знайдено тег INFO");
    // pugixml returns an empty text for an attribute that does not exist, so a missing attribute
    // ends up as an empty field and not as an error.
    const auto attr = [&](const char* name) { return std::string(info.attribute(name).value()); };
    return {attr("model"), attr("fwDevice"), attr("fwComm"), attr("cfgVersion"), attr("createdBy")};
}

NamPltInfo extract_namplt_from_cid(std::string_view cid_bytes, const std::string& file_name) {
    pugi::xml_document doc;
    parse_xml(doc, cid_bytes, "Некоректний CID у файлі " + file_name + ": ");
    // The root's namespace is the reference for the DOI, DAI and Val elements below. A file
    // without any namespace works too, as both sides are then empty.
    const std::string ns = namespace_of(doc.document_element());
    NamPltInfo out;
    pugi::xml_node namplt = doc.find_node([&](pugi::xml_node n) {
        return is_named(n, "DOI", ns) && std::string_view(n.attribute("name").value()) == "NamPlt";
    });
    // A CID without a NamPlt object is accepted with all fields empty; only unparsable XML throws.
    // If there are several, the first in document order is used.
    if (!namplt) return out;
    for (pugi::xml_node dai : namplt.children()) {
        if (!is_named(dai, "DAI", ns)) continue;
        pugi::xml_node val;
        for (pugi::xml_node c : dai.children())
            if (is_named(c, "Val", ns)) { val = c; break; }
        // A DAI without a Val, or with an empty one, is skipped and leaves the field as it was.
        if (!val || std::string_view(val.child_value()).empty()) continue;
        std::string text = val.child_value();
        const auto first = text.find_first_not_of(" \t\r\n");
        // Trims both ends: for " 1.2 " first is 1 and the last kept position is 3, so three
        // characters remain. Text of blanks alone has no first position and becomes empty.
        text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
        const std::string_view name = dai.attribute("name").value();
        // Two names feed the same field, so when both are present the one later in the document
        // wins.
        if (name == "d" || name == "model") out.model = text;
        else if (name == "vendor") out.vendor = text;
        else if (name == "swRev") out.swRev = text;
        else if (name == "cfgVersion") out.cfgVersion = text;
        else if (name == "ldNs") out.ldNs = text;
    }
    return out;
}

bool is_version_dir(std::string_view name) {
    // The cast is needed because isxdigit is undefined for negative values, which bytes of
    // non-ASCII folder names can have where char is signed.
    return name.size() == 8 && std::all_of(name.begin(), name.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string hex_version_to_dotted(std::string_view hex_ver) {
    // This check also guards the loop below: with eight hexadecimal digits, substr stays in range
    // and stoi cannot throw.
    if (!is_version_dir(hex_ver)) return std::string(hex_ver);
    std::string out;
    for (size_t i = 0; i < 8; i += 2) {
        if (i) out += '.';
        out += std::to_string(std::stoi(std::string(hex_ver.substr(i, 2)), nullptr, 16));
    }
    return out;
}

std::pair<std::optional<std::string>, std::optional<std::string>> get_comm_unit_limits(
    const std::string& version_dir, const std::set<std::string>& template_dir_set) {
    const std::string base = version_dir.substr(0, 6);
    std::string tail = version_dir.size() >= 2 ? version_dir.substr(version_dir.size() - 2) : version_dir;
    for (auto& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!template_dir_set.count(base + "01")) return {};
    if (tail == "00") return {std::nullopt, "1.0.0.18"};
    if (tail == "01") return {"1.0.0.19", std::nullopt};
    return {};
}

void build_templates_package(const fs::path& source_dir, const fs::path& output_file) {
    Json manifest = {{"version", 1}, {"created", package_created_stamp()}, {"templates", Json::array()}};
    const auto entries = sorted_entries(source_dir);
    if (entries.empty()) throw std::runtime_error("У вказаній папці немає XML-файлів");
    ZipWriter zip;
    // Entries are not filtered by extension. One that does not parse as XML or has no INFO element
    // ends the whole build.
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::string bytes = read_file_bytes(entry.path());
        const auto info = extract_info_from_xml(bytes, name);
        // The sum must be taken before the bytes are moved into the archive. It covers the file as
        // read, not the UTF-8 copy made for parsing.
        const std::string sum = sha256_bytes(bytes);
        zip.add("files/" + name, std::move(bytes));
        // Model "AB 1" with fwDevice "2.0" gives the id "AB_1_2.0".
        std::string id = info.model + "_" + info.fwDevice;
        std::replace(id.begin(), id.end(), ' ', '_');
        // "file" has to equal the entry name passed to zip.add, as the package reader finds the
        // data by it.
        manifest["templates"].push_back(Json{{"id", id},
                                             {"file", "files/" + name},
                                             {"fileName", name},
                                             {"model", info.model},
                                             {"fwDevice", info.fwDevice},
                                             {"fwComm", info.fwComm},
                                             {"cfgVersion", info.cfgVersion},
                                             {"createdBy", info.createdBy},
                                             {"sha256", sum}});
    }
    write_package(output_file, zip, manifest);
}

void build_61850_templates_package(const fs::path& source_dir, const fs::path& output_file) {
    Json manifest = {{"packageType", "iec61850_templates"},
                     {"version", 1},
                     {"created", package_created_stamp()},
                     {"templates", Json::array()}};
    std::vector<std::string> version_dirs;
    for (const auto& entry : sorted_entries(source_dir)) {
        const std::string name = entry.path().filename().string();
        // Plain files and folders with other names are passed over without an error.
        if (entry.is_directory() && is_version_dir(name)) version_dirs.push_back(name);
    }
    if (version_dirs.empty()) throw std::runtime_error("У вказаній папці немає директорій версій IEC61850");
    // The complete set is needed before the loop, because the version limits of one folder depend
    // on whether a later one exists.
    const std::set<std::string> dir_set(version_dirs.begin(), version_dirs.end());
    ZipWriter zip;
    for (const auto& version_dir : version_dirs) {
        std::vector<fs::path> files;
        // Subfolders are ignored, not descended into.
        for (const auto& entry : sorted_entries(source_dir / version_dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
        if (files.empty()) throw std::runtime_error("Папка " + version_dir + " не містить файлів");
        std::vector<fs::path> cids;
        for (const auto& f : files) {
            std::string ext = f.filename().string();
            // Compares the last four characters in lower case, so "IED.CID" counts as a CID file;
            // names shorter than four characters give an empty text and never match.
            ext = ext.size() >= 4 ? ext.substr(ext.size() - 4) : "";
            for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ext == ".cid") cids.push_back(f);
        }
        // Exactly one is required because its nameplate, name and sum describe the whole template.
        if (cids.size() != 1)
            throw std::runtime_error("У папці " + version_dir + " має бути рівно один CID файл, знайдено: " +
                                     std::to_string(cids.size()));
        const std::string cid_name = cids.front().filename().string();
        const auto namplt = extract_namplt_from_cid(read_file_bytes(cids.front()), cid_name);
        Json records = Json::array();
        std::string cid_entry, cid_sum;
        // The CID file is listed here along with the others. Its entry name and sum are also kept
        // for the template's own "file" and "sha256".
        for (const auto& f : files) {
            const std::string name = f.filename().string();
            std::string bytes = read_file_bytes(f);
            const std::string entry_name = "templates/" + version_dir + "/" + name;
            // Sum and size are both read before the move empties bytes.
            const std::string sum = sha256_bytes(bytes);
            const auto size = bytes.size();
            zip.add(entry_name, std::move(bytes));
            records.push_back(Json{{"fileName", name}, {"path", entry_name}, {"size", size}, {"sha256", sum}});
            if (name == cid_name) cid_entry = entry_name, cid_sum = sum;
        }
        const std::string model = namplt.model.empty() ? version_dir : namplt.model;
        const std::string fw = hex_version_to_dotted(version_dir);
        std::string id = model + "_" + fw;
        std::replace(id.begin(), id.end(), ' ', '_');
        const auto [low, high] = get_comm_unit_limits(version_dir, dir_set);
        manifest["templates"].push_back(Json{{"id", id},
                                             {"file", cid_entry},
                                             {"fileName", cid_name},
                                             {"model", model},
                                             {"fwDevice", fw},
                                             {"fwComm", "0.0.0.0"},
                                             {"commUnitMinVersion", null_or(low)},
                                             {"commUnitMaxVersion", null_or(high)},
                                             {"createdBy", "Generator templates IEC61850"},
                                             {"sha256", cid_sum},
                                             {"deviceVersion", version_dir},
                                             {"directory", "templates/" + version_dir},
                                             {"cidFile", cid_name},
                                             {"files", records},
                                             {"vendor", namplt.vendor},
                                             {"swRev", namplt.swRev},
                                             {"ldNs", namplt.ldNs}});
    }
    write_package(output_file, zip, manifest);
}

}  // namespace kvx
