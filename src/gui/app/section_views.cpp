/*
 * Picks the page for a section by the concrete class of the protocol object, not by its id. IEC
 * 61850 is tried first, then IEC 104. A null page from either, like a protocol of another class,
 * leads to the placeholder, so the caller gets a widget in each case.
 */
#include "app/section_views.hpp"

#include <QLabel>
#include <QLayout>

#include <kvx/protocols/iec104_protocol.hpp>
#include <kvx/protocols/iec61850_protocol.hpp>

#include "iec104/iec104_sections.hpp"
#include "iec61850/iec61850_sections.hpp"
#include "theme/theme.hpp"
#include "widgets/qtr.hpp"

namespace kvx::gui {

namespace {

QWidget* section_placeholder(kvx::BaseProtocol& protocol, const std::string& key, QWidget* content) {
    QString label = QString::fromStdString(key);
    // A key without a menu entry keeps its raw text as the label.
    for (const auto& section : protocol.info().menu)
        if (section.key == key) label = qtr(section.label_key);
    auto* page = new QLabel(label + QStringLiteral("\n\n") + qtr("Section is under development"), content);
    page->setAlignment(Qt::AlignCenter);
    set_style_name(page, "Panel.TFrame");
    // The content frame must already have a layout, since the label is placed through it.
    content->layout()->addWidget(page);
    return page;
}

}  // namespace

QWidget* open_section_view(MainFrame& app, kvx::BaseProtocol& protocol, const std::string& key,
                           QWidget* content_frame) {
    QWidget* page = nullptr;
    if (auto* iec61850 = dynamic_cast<kvx::IEC61850Protocol*>(&protocol))
        page = open_iec61850_section(app, *iec61850, key, content_frame);
    else if (auto* iec104 = dynamic_cast<kvx::IEC104Protocol*>(&protocol))
        page = open_iec104_section(app, *iec104, key, content_frame);
    return page ? page : section_placeholder(protocol, key, content_frame);
}

}  // namespace kvx::gui
