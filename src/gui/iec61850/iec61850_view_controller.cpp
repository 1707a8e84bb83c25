/*
 * Maps a section key to the function that builds its page and calls it with a context assembled
 * from the main frame and the protocol. open_section looks the key up through view_factory in a
 * fixed table, builds the page and adds it to the content frame's layout. focus_field later
 * reaches a built page through the Iec61850FieldFocus interface.
 */
#include "iec61850/iec61850_view_controller.hpp"

#include <QLayout>
#include <QWidget>

#include <kvx/protocols/iec61850_protocol.hpp>

#include "app/main_frame.hpp"
#include "iec61850/access_points_view.hpp"
#include "iec61850/datasets_view.hpp"
#include "iec61850/device_info_view.hpp"
#include "iec61850/external_references_frame.hpp"
#include "iec61850/goose_controls_view.hpp"
#include "iec61850/report_controls_view.hpp"

namespace kvx::gui {

namespace {

// The pages of the sections, one row per section key of the plug-in's menu.
constexpr Iec61850SectionView SECTION_VIEWS[] = {
    {"device_info", &make_device_info_view},
    {"access_points", &make_access_points_view},
    {"datasets", &make_datasets_view},
    {"report_controls", &make_report_controls_view},
    {"goose_controls", &make_goose_controls_view},
    {"external_references", &make_external_references_view},
};

}  // namespace

Iec61850ViewFactory Iec61850ViewController::view_factory(std::string_view key) {
    for (const Iec61850SectionView& view : SECTION_VIEWS)
        if (view.key == key) return view.make;
    return nullptr;
}

QWidget* Iec61850ViewController::open_section(MainFrame& app, kvx::IEC61850Protocol& protocol, const std::string& key,
                                              QWidget* content_frame) {
    const Iec61850ViewFactory make = view_factory(key);
    // Checked before the context is made, because the context holds a reference to *protocol.data
    // and so needs data to exist.
    if (!make || !protocol.data || !content_frame) return nullptr;
    QWidget* view = make({app, protocol, *protocol.data, app.document(), content_frame});
    if (view && content_frame->layout()) content_frame->layout()->addWidget(view);
    return view;
}

bool Iec61850ViewController::focus_field(QWidget* view, std::string_view field) {
    // A null view, or a page that does not implement the interface, gives a null cast and so the
    // answer false.
    auto* page = dynamic_cast<Iec61850FieldFocus*>(view);
    return page && page->focus_field(field);
}

}  // namespace kvx::gui
