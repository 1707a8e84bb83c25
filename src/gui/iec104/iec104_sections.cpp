/*
 * Turns a section key into the page that shows it. open_iec104_section has build_page make the
 * widget and then puts it into the content frame's layout. The key "general" leads to the settings
 * page; the others are looked up in signal_sections(), whose entries give the signal page its
 * filter and its columns.
 */
#include "iec104/iec104_sections.hpp"

#include <optional>
#include <vector>

#include <QLayout>
#include <QPointer>
#include <QWidget>

#include <kvx/iec104/iec104_tables.hpp>
#include <kvx/protocols/iec104_protocol.hpp>

#include "app/main_frame.hpp"
#include "iec104/protocol_settings_frame.hpp"
#include "iec104/protocol_signals_frame.hpp"
#include "theme/theme.hpp"

namespace kvx::gui {

namespace {

// The signal sections: the kind of signal each shows and its columns.
struct SignalSection {
    const char* key;
    // Empty means signals of every kind.
    std::optional<std::string> vtype;
    std::vector<std::string> columns;
};

const std::vector<SignalSection>& signal_sections() {
    static const std::vector<SignalSection> sections = {
        {"binary_input", "b", {"descName", "nIOA", "tGI", "tSpon", "nGroup", "dataLabel"}},
        {"analog_input", "f", {"descName", "nIOA", "tGI", "tSpon", "vDb", "nGroup", "dataLabel"}},
        {"commands", "c", {"descName", "nIOA", "tGI", "dataLabel"}},
        {"all_signals", std::nullopt, kvx::IEC104TableConfig::visible_columns()},
    };
    return sections;
}

QWidget* build_page(MainFrame& app, kvx::IEC104Protocol& protocol, const std::string& key, QWidget* content) {
    const bool known = key == "general" || [&] {
        for (const auto& section : signal_sections())
            if (key == section.key) return true;
        return false;
    }();
    // Tested before the configuration, so that nullptr stands for an unknown key, while a known
    // section without a configuration gets an empty panel.
    if (!known) return nullptr;
    if (!protocol.data) {
        // Without a configuration the section shows nothing.
        auto* empty = new QWidget(content);
        set_style_name(empty, "Panel.TFrame");
        return empty;
    }
    if (key == "general") return new ProtocolSettingsFrame(content, *protocol.data, app.document());
    for (const auto& section : signal_sections()) {
        if (key != section.key) continue;
        // The table mode is read whenever an editor opens, so the Admin menu's
        // switch applies to pages already built.
        QPointer<MainFrame> window(&app);
        // The pages take the configuration by reference, so it has to outlive them. The main frame
        // is held by a QPointer: once it is gone, the callback answers "combo" instead of reading
        // a dead object.
        return new ProtocolSignalsFrame(content, *protocol.data, app.document(), section.vtype, section.columns,
                                        [window] { return window ? window->table_mode : QStringLiteral("combo"); });
    }
    return nullptr;
}

}  // namespace

QWidget* open_iec104_section(MainFrame& app, kvx::IEC104Protocol& protocol, const std::string& key,
                             QWidget* content_frame) {
    QWidget* page = build_page(app, protocol, key, content_frame);
    // The content frame needs a layout beforehand; the page is appended to whatever that layout
    // already holds.
    if (page) content_frame->layout()->addWidget(page);
    return page;
}

}  // namespace kvx::gui
