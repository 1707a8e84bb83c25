#pragma once
// The main-window interface as the command-line tool offers it to plug-ins:
// log lines go to standard error, questions are answered "no", there are no
// dialogs, and the settings are read from settings.json but never written.
#include "kvx/core/host.hpp"

namespace kvx::cli {

class CliHost : public Host {
public:
    CliHost();
    void log(LogLevel level, std::string_view message) override;
    void show_message(MessageKind kind, std::string_view title, std::string_view text) override;
    bool ask_yes_no(std::string_view, std::string_view) override { return false; }
    Answer ask_yes_no_cancel(std::string_view, std::string_view) override { return Answer::cancel; }
    std::optional<std::filesystem::path> ask_open_file(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::filesystem::path> ask_save_file(const FileDialogRequest&) override { return std::nullopt; }
    void set_status(std::string_view, StatusColor) override {}
    std::string address_text() const override { return address; }
    void mark_config_dirty() override { dirty_ = true; }
    void mark_config_clean(std::optional<std::string> source, std::optional<std::filesystem::path> file_path) override;
    bool config_dirty() const override { return dirty_; }
    std::optional<std::string> config_source() const override { return source_; }
    std::optional<std::filesystem::path> config_file_path() const override { return file_path_; }
    AppSettings& settings() override { return settings_; }
    void save_settings() override {}
    void focus_section_field(std::string_view, std::string_view) override {}

    std::string address;

private:
    AppSettings settings_;
    bool dirty_ = false;
    std::optional<std::string> source_;
    std::optional<std::filesystem::path> file_path_;
};

}  // namespace kvx::cli
