/*
 * Gives plug-ins a host without a window: settings are loaded once at construction, messages go to
 * standard error, and the clean mark replaces the remembered source and path together.
 */
#include "cli_host.hpp"

#include <iostream>

namespace kvx::cli {

CliHost::CliHost() : settings_(AppSettings::load()) {}

void CliHost::log(LogLevel level, std::string_view message) {
    // Indexed by the numeric value of LogLevel, so the names must stay in the order of its
    // enumerators.
    static constexpr const char* names[] = {"info", "success", "warning", "error"};
    std::cerr << "[" << names[static_cast<int>(level)] << "] " << message << "\n";
}

void CliHost::show_message(MessageKind, std::string_view title, std::string_view text) {
    std::cerr << title << ": " << text << "\n";
}

void CliHost::mark_config_clean(std::optional<std::string> source, std::optional<std::filesystem::path> file_path) {
    dirty_ = false;
    source_ = std::move(source);
    file_path_ = std::move(file_path);
}

}  // namespace kvx::cli
