#pragma once
// The main window as the file commands see it: the engine's host (log, message
// boxes, file dialogs, settings, configuration marks), the active protocol
// plug-in, the workspace and the menu bar.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <kvx/core/host.hpp>
#include <kvx/protocols/protocol_registry.hpp>

namespace kvx {
class BaseProtocol;
}

namespace kvx::gui {

class ShellHost {
public:
    virtual ~ShellHost() = default;
    /// Log panel, message boxes, file dialogs, settings and configuration marks.
    virtual kvx::Host& host() = 0;
    /// The active plug-in, or nullptr.
    virtual kvx::BaseProtocol* protocol() = 0;
    /// Makes `protocol_id` the active plug-in (a fresh one unless it already is).
    virtual void set_protocol(const std::string& protocol_id) = 0;
    /// A fresh plug-in of that protocol, not active yet; throws for an unknown id.
    virtual std::unique_ptr<kvx::BaseProtocol> create_protocol(const std::string& protocol_id) = 0;
    /// Makes `protocol` (with the configuration it holds) the active plug-in.
    virtual void adopt_protocol(std::unique_ptr<kvx::BaseProtocol> protocol) = 0;
    /// Shows the workspace and opens a section of the active plug-in.
    virtual void open_protocol_data(const std::string& section) = 0;
    /// Builds the menu bar again (the recent list changed); with a title, that menu
    /// opens again.
    virtual void rebuild_menu(const std::string& open_title = {}) = 0;

    /// The protocol and template the user picked in the template dialog.
    struct TemplateChoice {
        std::string protocol_id;
        kvx::TemplateItem item;
    };
    /// Shows the template dialog with these protocols; nothing when cancelled.
    /// (A window without the dialog offers no template.)
    virtual std::optional<TemplateChoice> choose_template(const kvx::ProtocolChoices& /*choices*/) {
        return std::nullopt;
    }
};

}  // namespace kvx::gui
