/*
 * Maps the names clients send to files in one folder and derives the active protocols from the
 * names found there. A client path is first reduced to a plain name, and lookups then compare
 * upper-cased names against the folder. Nothing is cached: each call reads the folder again, so
 * changes made by another session or by hand are seen at once.
 */
#include "sim_files.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "kvx/device/protocol_check_service.hpp"

namespace kvx::sim {
namespace fs = std::filesystem;

namespace {
// The cast matters: toupper is undefined for negative char values, which bytes above 127 can be.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

// Leading "../", "./" and "/" are stripped until none is left, then any remaining slash or
// backslash refuses the name. "../../a.cid" becomes "a.cid"; "sub/a.cid" and "/" give nothing.
std::optional<std::string> SimFiles::plain_name(std::string path) {
    for (;;) {
        if (path.rfind("../", 0) == 0) path.erase(0, 3);
        else if (path.rfind("./", 0) == 0) path.erase(0, 2);
        else if (path.rfind("/", 0) == 0) path.erase(0, 1);
        else break;
    }
    if (path.empty() || path == "." || path == ".." || path.find_first_of("/\\") != std::string::npos)
        return std::nullopt;
    return path;
}

std::optional<fs::path> SimFiles::find(const std::string& name) const {
    const std::string wanted = upper(name);
    for (const auto& entry : fs::directory_iterator(root_)) {
        if (entry.is_regular_file() && upper(entry.path().filename().string()) == wanted) return entry.path();
    }
    return std::nullopt;
}

// An upload of "init.cid" over a stored "INIT.CID" goes to the stored spelling, so no second file
// differing only in case appears.
fs::path SimFiles::target(const std::string& name) const {
    if (auto existing = find(name)) return *existing;
    return root_ / name;
}

// Names starting with a dot are left out here, though find and remove_all still reach them.
// Sorting is needed because the order of a directory iteration is unspecified.
std::vector<std::string> SimFiles::names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(root_))
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

void SimFiles::remove_all() const {
    for (const auto& entry : fs::directory_iterator(root_))
        if (entry.is_regular_file()) fs::remove(entry.path());
}

// The set makes the test independent of case, and the fixed sequence of checks gives the order of
// the result. Several protocols can be active together.
std::vector<std::string> active_protocols(const std::vector<std::string>& names, const std::string& device_version) {
    std::set<std::string> files;
    for (const auto& n : names) files.insert(upper(n));
    const std::string prefix = ProtocolCheckService::version_prefix(device_version);
    std::vector<std::string> out;
    if (files.count("INIT.CID")) out.push_back("iec61850");
    if (files.count(prefix + ".104")) out.push_back("iec104");
    if (files.count(prefix + ".DNP")) out.push_back("dnp3");
    return out;
}

}  // namespace kvx::sim
