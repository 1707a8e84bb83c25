#pragma once
// The simulated device's file system: one flat folder. Names are matched
// without regard to case, as on the device, and "../NAME" names the same file
// as "NAME" (the device's FTP session starts one level below its files).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvx::sim {

class SimFiles {
public:
    explicit SimFiles(std::filesystem::path root) : root_(std::move(root)) {}

    /// The plain file name a client path stands for; absent when the path
    /// leaves the folder or names a sub-folder.
    static std::optional<std::string> plain_name(std::string path);
    /// The existing file matching `name` in any case.
    std::optional<std::filesystem::path> find(const std::string& name) const;
    /// Where a new upload of `name` goes (the existing file when there is one).
    std::filesystem::path target(const std::string& name) const;
    std::vector<std::string> names() const;
    void remove_all() const;

private:
    std::filesystem::path root_;
};

/// Protocol keys active by the device's file-name rules, in the order
/// iec61850, iec104, dnp3.
std::vector<std::string> active_protocols(const std::vector<std::string>& names, const std::string& device_version);

}  // namespace kvx::sim
