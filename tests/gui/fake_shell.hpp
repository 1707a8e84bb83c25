/*
 * Stands in for the main window, with real file access and a record of requests such as section
 * openings and template choices. A plug-in is created for a protocol id, filled from a file, bytes
 * or a template, and adopted; adoption replaces the current plug-in and logs its id. Tests preset
 * the template answer, then inspect the recorded lists, the menu counter and the plug-in's text.
 * Text can be set only once a plug-in exists, so open() switches protocol first.
 */
#pragma once
// A main window for the file commands: the engine's fake host, plus plug-ins
// that keep their document as the file's text ("damaged..." files fail to parse)
// and save it atomically.
#include <memory>
#include <string>
#include <vector>

#include <kvx/core/atomic_file.hpp>
#include <kvx/protocols/base_protocol.hpp>
#include <kvx/protocols/protocol_registry.hpp>
#include <kvx/testing/fake_host.hpp>

#include "actions/shell_host.hpp"

namespace kvx::gui::test {

class TextProtocol : public BaseProtocol {
public:
    TextProtocol(Host& app, const ProtocolInfo& info) : BaseProtocol(app), info_(info) {}

    const ProtocolInfo& info() const override { return info_; }
    bool has_data() const override { return data.has_value(); }
    void load_from_bytes(std::string_view bytes) override {
        // Throws before the assignment, so a failed load leaves the earlier text in place.
        if (bytes.starts_with("damaged")) throw std::runtime_error("line 1: not well-formed");
        data = std::string(bytes);
    }
    void load_from_file(const std::filesystem::path& path) override { load_from_bytes(read_file_bytes(path)); }
    bool save_to_file(const std::filesystem::path& path) override {
        if (!data || refuse_save) return false;
        write_file_atomic(path, *data);
        return true;
    }
    bool export_file(const std::filesystem::path& path, std::string_view) override {
        write_file_atomic(path, "export:" + data.value_or(""));
        return true;
    }

    void load_from_template(const TemplateItem& item) override {
        if (item.value("broken", false)) throw std::runtime_error("Шаблон пошкоджений або змінений: t.cid");
        data = "template:" + item.value("model", std::string());
    }

    std::optional<std::string> data;
    bool refuse_save = false;

private:
    // Held by reference, so the info must outlive the plug-in.
    const ProtocolInfo& info_;
};

class FakeShell : public ShellHost {
public:
    kvx::testing::FakeHost fake;
    // Declared after `fake`, which its plug-ins are built on, so it is destroyed first.
    std::unique_ptr<TextProtocol> plugin;
    std::vector<std::string> opened_sections;
    std::vector<std::string> protocol_switches;
    int menu_rebuilds = 0;

    Host& host() override { return fake; }
    BaseProtocol* protocol() override { return plugin.get(); }
    void set_protocol(const std::string& protocol_id) override {
        // Asking for the current protocol again keeps its data and records no switch.
        if (plugin && plugin->protocol_id() == protocol_id) return;
        adopt_protocol(create_protocol(protocol_id));
    }
    std::unique_ptr<BaseProtocol> create_protocol(const std::string& protocol_id) override {
        const ProtocolClass* cls = ProtocolRegistry::get_class(protocol_id);
        if (!cls) throw std::runtime_error("Unknown protocol: " + protocol_id);
        return std::make_unique<TextProtocol>(fake, cls->info());
    }
    void adopt_protocol(std::unique_ptr<BaseProtocol> protocol) override {
        // The cast is unchecked: the argument must be a non-null TextProtocol, which is what
        // create_protocol makes.
        plugin.reset(static_cast<TextProtocol*>(protocol.release()));
        protocol_switches.push_back(plugin->protocol_id());
    }
    void open_protocol_data(const std::string& section) override { opened_sections.push_back(section); }
    void rebuild_menu(const std::string&) override { ++menu_rebuilds; }
    std::optional<TemplateChoice> choose_template(const ProtocolChoices& choices) override {
        template_requests.push_back(choices);
        return next_template;
    }

    // Returned for every request until a test changes it; empty means no choice was made.
    std::optional<TemplateChoice> next_template;
    std::vector<ProtocolChoices> template_requests;

    /// An open configuration of `protocol_id` holding `text`.
    void open(const std::string& protocol_id, const std::string& text, std::optional<std::filesystem::path> path,
              bool dirty) {
        set_protocol(protocol_id);
        plugin->data = text;
        fake.mark_config_clean(path ? std::optional<std::string>("file") : std::nullopt, path);
        // Set after the clean mark, so the caller's value is the one that stays.
        fake.dirty = dirty;
    }
};

}  // namespace kvx::gui::test
