/*
 * Builds a page that shows a device's nameplate summary and declared services, and starts the SCL
 * file actions. The constructor lays out the widgets and then fills them. refresh() writes the
 * four summary labels and runs again on each change signal of the document, while fill_services()
 * renders the services as HTML at construction. The save and export buttons go to the protocol
 * object, and Import IID goes through import_iid(), which works on the same configuration the
 * labels are read from.
 */
#include "iec61850/device_info_view.hpp"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <kvx/core/translate.hpp>
#include <kvx/protocols/iec61850_protocol.hpp>
#include <kvx/scl/iec61850_config.hpp>
#include <kvx/scl/iid_import_service.hpp>

#include "app/main_frame.hpp"
#include "device/device_controller.hpp"
#include "document/config_document.hpp"
#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/qtr.hpp"

namespace kvx::gui {

namespace {

QString or_dash(const std::string& value) { return value.empty() ? QStringLiteral("-") : QString::fromStdString(value); }

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// There is no default branch, so a compiler can warn when a new severity is added. The info case
// falls out to the final return, which also catches a value outside the enumerators.
kvx::LogLevel level_of(kvx::scl::ImportSeverity severity) {
    switch (severity) {
        case kvx::scl::ImportSeverity::warning: return kvx::LogLevel::warning;
        case kvx::scl::ImportSeverity::error: return kvx::LogLevel::error;
        case kvx::scl::ImportSeverity::info: break;
    }
    return kvx::LogLevel::info;
}

}  // namespace

// The suffix test makes the function safe to apply twice: "2.3.1" becomes "2.3.1.x", and a second
// pass leaves that as it is.
QString config_revision_text(const std::string& revision) {
    if (revision.empty()) return QStringLiteral("-");
    const QString text = QString::fromStdString(revision);
    return text.endsWith(QStringLiteral(".x")) ? text : text + QStringLiteral(".x");
}

// True is reached only past three exits: the user cancels, the import throws, or the report is not
// ok. Each exit writes its own log line first, so a caller need not report anything itself.
bool import_iid(MainFrame& app, kvx::scl::Iec61850Config& config) {
    const kvx::FileDialogRequest request{kvx::tr("Import IID"), "", {{"IID files", "*.iid"}, {"All files", "*.*"}}, ""};
    const auto source = app.ask_open_file(request);
    if (!source) {
        app.log_info("IEC61850: імпорт IID скасовано");
        return false;
    }
    // Declared outside the try block because the summary and the messages are read after it.
    kvx::scl::SclImportReport report;
    try {
        report = kvx::scl::IidImportService(config).import_iid_settings(*source);
    } catch (const std::exception& e) {
        app.log_error(std::string("IEC61850: ") + e.what());
        return false;
    }
    const auto line = [](const kvx::scl::ImportMessage& m) { return m.section + ": " + m.text; };
    // In a failed report every message is logged as an error, whatever its own severity. After a
    // successful import each message keeps its own level, so a warning still shows as a warning.
    if (!report.ok) {
        app.log_error("IEC61850: " + report.summary());
        for (const auto& m : report.messages) app.log_error(line(m));
        return false;
    }
    app.log_success("IEC61850: " + report.summary());
    for (const auto& m : report.messages) app.log(level_of(m.severity), line(m));
    return true;
}

// The application, protocol and configuration are held as references taken from the context, so
// they must outlive this frame.
Iec61850DeviceInfoFrame::Iec61850DeviceInfoFrame(const Iec61850ViewContext& context, QWidget* parent)
    : QWidget(parent), app_(context.app), protocol_(context.protocol), config_(context.config) {
    set_style_name(this, "TFrame");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    // Row 1 takes the spare height and the columns share spare width one to two. The summary box
    // therefore stays compact above the actions.
    grid->setRowStretch(1, 1);

    // The texts of this page are the standard's and the file formats' own names.
    auto* local = new QGroupBox(QStringLiteral("Local IED"), this);
    auto* local_grid = new QGridLayout(local);
    int row = 0;
    // Each key is both the visible caption and the lookup key of summary_value(). refresh() uses
    // the looked-up label without a null check, so a key renamed or dropped here must change there
    // too. summary_ keeps the bare pointers, which works because string literals live as long as
    // the program.
    for (const char* key : {"manufacturer", "type", "configRev", "model"}) {
        local_grid->addWidget(new QLabel(QString::fromLatin1(key) + QLatin1Char(':'), local), row, 0);
        auto* value = new QLabel(local);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        local_grid->addWidget(value, row++, 1);
        summary_.emplace_back(key, value);
    }
    local_grid->setColumnStretch(1, 1);
    grid->addWidget(local, 0, 0);

    auto* actions = new QGroupBox(QStringLiteral("SCL Actions"), this);
    auto* column = new QVBoxLayout(actions);
    // Adds a button at the current end of the column, so the order of these calls is the order on
    // screen. The by-reference captures are used during construction; the click handlers
    // themselves capture just this.
    auto button = [&](const char* text, auto on_click) {
        auto* b = new QPushButton(QString::fromLatin1(text), actions);
        connect(b, &QPushButton::clicked, this, on_click);
        column->addWidget(b);
        buttons_.push_back(b);
    };
    button("Save ICD", [this] {
        // The device is looked up at the moment of the click, so connecting or disconnecting after
        // the page was built is respected. Without a device a null FTP pointer is passed.
        protocol_.save_icd_from_template_or_device(app_.device ? &app_.device->ftp() : nullptr);
    });
    column->addWidget(separator(actions));
    column->addWidget(new QLabel(QStringLiteral("IID export mode:"), actions));
    auto* modes = new QHBoxLayout();
    iid_mode_ = new QButtonGroup(this);
    auto* standard = new QRadioButton(QStringLiteral("Standard IID"), actions);
    auto* clean = new QRadioButton(QStringLiteral("Clean IID"), actions);
    standard->setChecked(true);
    // The button ids are the enum values themselves, which lets the export handler cast
    // checkedId() straight back to IidMode. A button group is exclusive by default and Standard
    // starts checked, so an id is there to read.
    iid_mode_->addButton(standard, static_cast<int>(kvx::scl::IidMode::standard));
    iid_mode_->addButton(clean, static_cast<int>(kvx::scl::IidMode::clean));
    modes->addWidget(standard);
    modes->addWidget(clean);
    modes->addStretch(1);
    column->addLayout(modes);
    button("Export IID", [this] { protocol_.save_iid(static_cast<kvx::scl::IidMode>(iid_mode_->checkedId())); });
    column->addWidget(separator(actions));
    button("Import IID", [this] { import_iid(app_, config_); });
    button("Import IID (Migration)", [this] {
        AppMessageBox::showinfo(QStringLiteral("IEC 61850"), QStringLiteral("Function will be implemented later"), this);
    });
    column->addWidget(separator(actions));
    button("Save CID without ExtRef", [this] { protocol_.save_cid_without_extref(); });
    column->addStretch(1);
    grid->addWidget(actions, 1, 0);

    auto* services_group = new QGroupBox(QStringLiteral("Supported Services"), this);
    auto* services_layout = new QVBoxLayout(services_group);
    services_ = new QTextEdit(services_group);
    services_->setReadOnly(true);
    services_->setLineWrapMode(QTextEdit::WidgetWidth);
    // Room for twelve lines of text: a line spacing of 17 pixels gives a minimum height of 204.
    services_->setMinimumHeight(QFontMetrics(services_->font()).lineSpacing() * 12);
    services_layout->addWidget(services_);
    // Spans both rows of the right column, beside the summary and the actions.
    grid->addWidget(services_group, 0, 1, 2, 1);

    // The document may be null; the page is then filled once by the calls below. Naming this as
    // the context ends the connection when the frame is destroyed.
    if (context.document) connect(context.document, &ConfigDocument::changed, this, [this] { refresh(); });
    refresh();
    fill_services();
}

// Compares the characters, not the pointers, so a key from another translation unit matches as
// well. An unknown key gives null.
QLabel* Iec61850DeviceInfoFrame::summary_value(const char* key) const {
    for (const auto& [k, label] : summary_)
        if (std::string_view(k) == key) return label;
    return nullptr;
}

QPushButton* Iec61850DeviceInfoFrame::action_button(const QString& text) const {
    for (QPushButton* b : buttons_)
        if (b->text() == text) return b;
    return nullptr;
}

void Iec61850DeviceInfoFrame::refresh() {
    const kvx::scl::LocalIedInfo ied = config_.nameplate.get_local_ied_info();
    summary_value("manufacturer")->setText(or_dash(ied.manufacturer));
    summary_value("type")->setText(or_dash(ied.type));
    summary_value("configRev")->setText(config_revision_text(config_.nameplate.get_config_revision()));
    summary_value("model")->setText(or_dash(config_.nameplate.get_nameplate_info().d));
}

void Iec61850DeviceInfoFrame::fill_services() {
    const std::vector<kvx::scl::ServiceInfo> services = config_.nameplate.get_supported_services_info();
    // The notice needs both an empty list and no Services element. A section that exists but
    // yields no entries leaves the box blank instead.
    if (services.empty() && !config_.find_first(config_.root(), "Services")) {
        services_->setHtml(QStringLiteral("<p style=\"color:#888888\">No Services section found</p>"));
        return;
    }
    // Bold names in the interface font; attributes as indented bullets.
    const auto esc = [](const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); };
    const QString bold = QStringLiteral("font-family:'Segoe UI'; font-size:10pt; font-weight:bold;");
    QString html;
    // The body is inserted as markup, so callers escape text from the configuration first. It is
    // also the last argument filled in: a "%1" inside a value is then not mistaken for a place
    // marker.
    auto line = [&](int indent, const QString& body, bool strong) {
        html += QStringLiteral("<p style=\"margin:0; margin-left:%1px;%2\">%3</p>")
                    .arg(indent)
                    .arg(strong ? bold : QString())
                    .arg(body);
    };
    // Indents show the nesting: 0 for a service, 20 for its attributes and children, 40 for a
    // child's attributes and text. A service with max=10 gives its bold name, then "• max: 10" at
    // 20 pixels. An empty paragraph separates services.
    for (const auto& service : services) {
        line(0, esc(service.name), true);
        for (const auto& [name, value] : service.attrs)
            line(20, QStringLiteral("&nbsp;&nbsp;• ") + esc(name) + QStringLiteral(": ") + esc(value), false);
        for (const auto& child : service.children) {
            line(20, esc(child.name), true);
            for (const auto& [name, value] : child.attrs)
                line(40, QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;• ") + esc(name) + QStringLiteral(": ") + esc(value), false);
            if (!child.text.empty())
                line(40, QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;• value: ") + esc(child.text), false);
        }
        line(0, QStringLiteral("&nbsp;"), false);
    }
    services_->setHtml(html);
}

QWidget* make_device_info_view(const Iec61850ViewContext& context) {
    return new Iec61850DeviceInfoFrame(context, context.content_frame);
}

}  // namespace kvx::gui
