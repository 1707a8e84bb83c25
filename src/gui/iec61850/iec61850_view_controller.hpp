#pragma once
// The editor pages of the IEC 61850 sections. Each section key of the
// plug-in's menu maps to the function that builds its page; a page is built
// once per open configuration inside the content frame (the workspace keeps
// it while the configuration stays open) and follows the document through the
// document object's change signal.
#include <string>
#include <string_view>

class QWidget;

namespace kvx {
class IEC61850Protocol;
}
namespace kvx::scl {
class Iec61850Config;
}

namespace kvx::gui {

class ConfigDocument;
class MainFrame;

/// What every page of the IEC 61850 sections is built with.
struct Iec61850ViewContext {
    MainFrame& app;
    kvx::IEC61850Protocol& protocol;
    kvx::scl::Iec61850Config& config;
    /// The document object of `config` (the undo history's GUI side).
    ConfigDocument* document;
    /// The frame the page fills (its layout takes the page).
    QWidget* content_frame;
};

/// Builds a section's page inside the context's content frame and answers it.
using Iec61850ViewFactory = QWidget* (*)(const Iec61850ViewContext& context);

struct Iec61850SectionView {
    std::string_view key;
    Iec61850ViewFactory make;
};

class Iec61850ViewController {
public:
    /// The factory of a section key; nullptr for a section without a page.
    static Iec61850ViewFactory view_factory(std::string_view key);
    /// Builds the page of `key` in the content frame; nullptr without data or
    /// for a section without a page.
    static QWidget* open_section(MainFrame& app, kvx::IEC61850Protocol& protocol, const std::string& key,
                                 QWidget* content_frame);
    /// Asks a page built here to focus one of its fields ("ied_name" on the
    /// access points page); false when the page has no such field.
    static bool focus_field(QWidget* view, std::string_view field);
};

/// A page that can put the focus on one of its fields by name.
class Iec61850FieldFocus {
public:
    virtual ~Iec61850FieldFocus() = default;
    virtual bool focus_field(std::string_view field) = 0;
};

}  // namespace kvx::gui
