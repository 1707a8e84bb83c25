/*
 * Shows one report control block as a form and writes accepted changes back to the configuration.
 * The base page owns the tree, the name entry and the choice of block; the overrides here supply
 * the block operations and fill or clear the form. A widget's signal reaches a handler, which
 * checks the value where a rule exists and writes it through own_edit and config().report. While
 * the base page loads a block, loading() makes these handlers return, so filling the form is not
 * taken for an edit. The "buffered" box is the special case, as it also governs bufTime and max.
 */
#include "iec61850/report_controls_view.hpp"

#include <cctype>
#include <span>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <kvx/scl/iec61850_config.hpp>

#include "app/main_frame.hpp"
#include "iec61850/field_style.hpp"
#include "theme/theme.hpp"
#include "widgets/edit_restore_support.hpp"
#include "widgets/qtr.hpp"
#include "widgets/tool_tip.hpp"

namespace kvx::gui {

namespace {

using kvx::scl::ValidationResult;
namespace checks = kvx::scl::report_checks;

// Filled by position, so the entries must stay in the field order of ControlPageTexts.
const ControlPageTexts REPORT_TEXTS{
    "Report control block name",
    "ReportControl name: 1..32 символи. Перший символ літера. Далі літери, цифри або _. Унікальний в межах LN.",
    "Add report control",
    "Delete report control",
    "Report Control Block: ",
    "rcbNew",
    "Report limit reached",
    "ReportControl limit reached. Maximum allowed ReportControls:",
    "Delete ReportControl",
    false,
};

// One row of the settings group. The key is at once the attribute to write, the widget's object
// name and its key in checks_ or entries_; check_box decides which of the two maps and which kind
// of widget is used.
struct SettingRow {
    const char* key;  // ReportControl attribute
    const char* label;
    const char* tooltip;
    bool check_box;
};

// The settings group, in display order ("Data Set" comes first, as a combo).
constexpr SettingRow SETTINGS[] = {
    {"desc", "Description", "Опис. Вільний текст.", false},
    {"confRev", "Config Revision", "Configuration revision. Обов'язкове ціле число >= 0.", false},
    {"rptID", "Report ID", "Report ID. Необов'язковий ідентифікатор ReportControl.", false},
    {"intgPd", "Integrity Period (ms)",
     "Integrity Period у мс. Ціле число >= 0. Має сенс, коли TrgOps.period = true.", false},
    {"buffered", "Buffered", "Buffered Report. Якщо вимкнено — Buffer time неактивний.", true},
    {"bufTime", "Buffer time (ms)", "Buffer time у мс. Ціле число >= 0. Активне тільки для buffered report.", false},
    {"indexed", "Indexed", "Якщо true, ReportControl індексується 01..99.", true},
};

// These names serve as attribute names, captions and keys in checks_. They share that map with
// TRG_OPS and the ticked settings, so a name must be unique across the three groups or one box
// would replace another.
constexpr const char* OPT_FIELDS[] = {"seqNum", "timeStamp", "dataSet", "reasonCode",
                                      "dataRef", "bufOvfl",   "entryID", "configRef"};
constexpr const char* TRG_OPS[] = {"dchg", "qchg", "dupd", "period", "gi"};

constexpr const char* MAX_TOOLTIP =
    "Максимальна кількість клієнтів RptEnabled. Ціле число >= 1.\nБуферизований репорт може мати тільки значення 1";

// Answers the first match. A missing attribute gives an empty string, which is_true reads as
// false, so an absent option shows as an unticked box.
std::string attribute_of(const kvx::scl::AttributeList& list, const std::string& key) {
    for (const auto& [k, v] : list)
        if (k == key) return v;
    return {};
}

bool is_true(const std::string& text) {
    std::string t = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t == "true";
}

// Leaves an equal text alone, since setText would move the cursor to the end. A differing text
// still emits textChanged; the handlers ignore that during loading.
void set_text_quietly(QLineEdit* entry, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (entry->text() != value) entry->setText(value);
}

// Keeps the untranslated text in the tooltip_key property beside the translated tooltip. It is
// read as UTF-8 because the texts hold Cyrillic letters.
void with_tooltip(QWidget* widget, const char* tooltip) {
    new ToolTip(widget, qtr(tooltip));
    widget->setProperty("tooltip_key", QString::fromUtf8(tooltip));
}

}  // namespace

Iec61850ReportControlsFrame::Iec61850ReportControlsFrame(kvx::scl::Iec61850Config& config, ConfigDocument* document,
                                                         LogFrame* log, QWidget* parent)
    : ControlBlockPage(config, document, log, REPORT_TEXTS, parent) {
    // The form must exist before start(), which fills the tree and through it calls clear_form and
    // fill_form on these widgets. start() also runs here rather than in the base constructor
    // because the overrides it calls are not in effect there.
    build_form();
    start();
}

void Iec61850ReportControlsFrame::build_form() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    set_style_name(body, "TFrame");
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 8, 0, 0);
    scroll->setWidget(body);
    form_layout()->addWidget(scroll);
    // The labels get a minimum width of 22 digits in the page's font.
    const int label_width = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * 22;

    auto* settings = new QGroupBox(qtr("Settings"), body);
    settings->setProperty("lang_key", QStringLiteral("Settings"));
    auto* rows = new QFormLayout(settings);
    rows->setContentsMargins(10, 10, 10, 10);
    auto add_row = [&](const char* label_key, QWidget* field) {
        auto* label = new QLabel(qtr(label_key), settings);
        label->setProperty("lang_key", QString::fromLatin1(label_key));
        label->setMinimumWidth(label_width);
        rows->addRow(label, field);
    };
    dataset_ = new QComboBox(settings);
    dataset_->setObjectName(QStringLiteral("datSet"));
    with_tooltip(dataset_, "DataSet для ReportControl. Якщо заданий — має бути DataSet з того ж LN. MMSDIRECT не відображається.");
    add_row("Data Set", dataset_);
    connect(dataset_, &QComboBox::currentIndexChanged, this, [this] { on_setting_changed("datSet"); });
    for (const SettingRow& row : SETTINGS) {
        // A string of its own, so that each lambda below can capture a copy that outlives the
        // loop.
        const std::string key = row.key;
        if (row.check_box) {
            auto* box = new QCheckBox(settings);
            box->setObjectName(QString::fromLatin1(row.key));
            with_tooltip(box, row.tooltip);
            checks_[key] = box;
            add_row(row.label, box);
            connect(box, &QCheckBox::toggled, this, [this, key] { on_setting_changed(key); });
            continue;
        }
        auto* entry = new QLineEdit(settings);
        entry->setObjectName(QString::fromLatin1(row.key));
        set_style_name(entry, "Normal.TEntry");
        with_tooltip(entry, row.tooltip);
        entries_[key] = entry;
        add_row(row.label, entry);
        connect(entry, &QLineEdit::textChanged, this, [this, key] { on_setting_changed(key); });
        // Leaving the entry closes its merged undo step: typing in it again later starts a new
        // one.
        end_merge_on_leave(entry);
        EditRestoreSupport::attach(
            entry, [entry] { return entry->text(); }, [entry](const QString& v) { entry->setText(v); });
    }
    body_layout->addWidget(settings);

    auto* groups = new QHBoxLayout();
    auto group = [&](const char* title) {
        auto* box = new QGroupBox(qtr(title), body);
        box->setProperty("lang_key", QString::fromLatin1(title));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(10, 10, 10, 10);
        groups->addWidget(box, 1);
        return std::pair{box, layout};
    };
    // Both groups differ only in title, child element and attribute names. The tag is captured as
    // a pointer, which stays valid because it points to a string literal.
    for (auto [title, tag, keys] : {std::tuple{"Options", "OptFields", std::span<const char* const>(OPT_FIELDS)},
                                    std::tuple{"Trigger Options", "TrgOps", std::span<const char* const>(TRG_OPS)}}) {
        auto [box, layout] = group(title);
        for (const char* k : keys) {
            auto* check = new QCheckBox(qtr(k), box);
            check->setObjectName(QString::fromLatin1(k));
            check->setProperty("lang_key", QString::fromLatin1(k));
            checks_[k] = check;
            layout->addWidget(check);
            connect(check, &QCheckBox::toggled, this,
                    [this, tag, key = std::string(k)](bool on) { on_child_toggled(tag, key, on); });
        }
        layout->addStretch(1);
    }
    auto [enabled_box, enabled_layout] = group("Report Enabled");
    auto* max_row = new QHBoxLayout();
    auto* max_label = new QLabel(qtr("Max"), enabled_box);
    max_label->setProperty("lang_key", QStringLiteral("Max"));
    max_row->addWidget(max_label);
    auto* max = new QLineEdit(enabled_box);
    max->setObjectName(QStringLiteral("max"));
    set_style_name(max, "Normal.TEntry");
    with_tooltip(max, MAX_TOOLTIP);
    // Kept with the settings entries so that entry() and clear_form reach it too, but it has its
    // own handler: its value goes to the RptEnabled child, not to an attribute of the block
    // itself.
    entries_["max"] = max;
    max_row->addWidget(max, 1);
    enabled_layout->addLayout(max_row);
    enabled_layout->addStretch(1);
    connect(max, &QLineEdit::textChanged, this, [this] { on_max_changed(); });
    end_merge_on_leave(max);
    EditRestoreSupport::attach(max, [max] { return max->text(); }, [max](const QString& v) { max->setText(v); });
    body_layout->addLayout(groups);
    body_layout->addStretch(1);
}

QLineEdit* Iec61850ReportControlsFrame::entry(const std::string& key) const {
    // A lookup with find, not operator[], so an unknown key answers nullptr and adds no empty slot
    // to the map.
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

QCheckBox* Iec61850ReportControlsFrame::check(const std::string& key) const {
    auto it = checks_.find(key);
    return it == checks_.end() ? nullptr : it->second;
}

// ---- the blocks ----

SclTreeNodes Iec61850ReportControlsFrame::load_nodes() const {
    return control_tree_nodes(config().report.get_report_control_tree());
}

std::vector<std::string> Iec61850ReportControlsFrame::block_names() const {
    std::vector<std::string> out;
    // Walks the local IED as a whole, not just the shown LN. The duplicate check and the search
    // for a free new name in the base page therefore compare against blocks of its other LNs as
    // well.
    config().for_each(config().get_local_ied(), "ReportControl",
                      [&](pugi::xml_node rc) { out.push_back(rc.attribute("name").value()); });
    return out;
}

ValidationResult Iec61850ReportControlsFrame::check_name(std::string_view name) const {
    return checks::validate_report_name(name);
}

std::pair<bool, int> Iec61850ReportControlsFrame::can_create() const {
    // The second value is the maximum that the base page puts into its warning when the first one
    // is false.
    const auto [allowed, limits] = config().report.can_create_report_control();
    return {allowed, limits.max};
}

pugi::xml_node Iec61850ReportControlsFrame::create_block(pugi::xml_node ln, const std::string& name) {
    const auto created = config().report.create_report_control(ln, name);
    // A null node tells add() that there is nothing to select.
    return created ? created->element : pugi::xml_node();
}

void Iec61850ReportControlsFrame::rename_block(const std::string& name) {
    kvx::scl::ReportRecord record = config().report.read_report(current_block());
    config().report.rename_report_control(record, name);
}

void Iec61850ReportControlsFrame::delete_block() {
    config().report.delete_report_control(config().report.read_report(current_block()));
}

// ---- the form ----

void Iec61850ReportControlsFrame::clear_form() {
    // show_ln calls this with loading() set, so the signals sent by emptying the widgets write
    // nothing to the document.
    dataset_->clear();
    for (auto& [key, entry] : entries_) {
        entry->clear();
        set_style_name(entry, "Normal.TEntry");
    }
    for (auto& [key, box] : checks_) box->setChecked(false);
    // The block shown before may have left bufTime or max locked. Both are unlocked here, and
    // fill_form locks the right one again if a block follows.
    for (QWidget* w : std::initializer_list<QWidget*>{dataset_, entries_["bufTime"], entries_["max"]}) w->setEnabled(true);
}

void Iec61850ReportControlsFrame::fill_form() {
    kvx::scl::ReportRecord r = config().report.read_report(current_block());
    fill_dataset_choices(dataset_, r.datSet);
    for (const SettingRow& row : SETTINGS) {
        // The result of field() is dereferenced without a test, so a key added to SETTINGS must be
        // one that the record knows.
        const std::string value = *r.field(row.key);
        if (row.check_box) checks_[row.key]->setChecked(is_true(value));
        else set_text_quietly(entries_[row.key], value);
    }
    for (const char* k : OPT_FIELDS) checks_[k]->setChecked(is_true(attribute_of(r.optFields, k)));
    for (const char* k : TRG_OPS) checks_[k]->setChecked(is_true(attribute_of(r.trgOps, k)));
    set_text_quietly(entries_["max"], attribute_of(r.rptEnabled, "max"));
    // The handlers return early during loading and so do not mark errors. The checks run here by
    // hand, which lets a bad number already in the document show its error style as soon as the
    // block is shown.
    for (const char* key : {"confRev", "intgPd", "bufTime"}) show_check_result(entries_[key], check_setting(key));
    show_check_result(entries_["max"], checks::validate_rpt_enabled_max(entries_["max"]->text().toStdString()));
    // Reads the "buffered" box, so it has to come after the loop that sets the boxes.
    apply_buffered_state();
}

// Exactly one of the two entries is open at a time: a buffered report has an editable bufTime and
// a locked max, an unbuffered one the reverse.
void Iec61850ReportControlsFrame::apply_buffered_state() {
    const bool buffered = checks_["buffered"]->isChecked();
    entries_["bufTime"]->setEnabled(buffered);
    entries_["max"]->setEnabled(!buffered);
}

ValidationResult Iec61850ReportControlsFrame::check_setting(const std::string& key) const {
    // at() throws for a key without an entry, so the combo and the check boxes must not be passed
    // here. Entries without a rule below, such as desc and rptID, are valid with whatever text
    // they hold.
    const std::string value = entries_.at(key)->text().toStdString();
    if (key == "confRev") return checks::validate_required_unsigned_int(value, "Config Revision");
    if (key == "intgPd") return checks::validate_unsigned_int(value, "Integrity Period");
    if (key == "bufTime") return checks::validate_unsigned_int(value, "Buffer time");
    return ValidationResult::valid();
}

// Takes the value from the widget that belongs to the key, whether combo, box or entry, and writes
// it as one edit. The combo's "no dataset" choice arrives as an empty string.
void Iec61850ReportControlsFrame::on_setting_changed(const std::string& key) {
    if (loading() || !current_block()) return;
    std::string value;
    if (key == "datSet") {
        value = dataset_choice(dataset_);
    } else if (auto box = checks_.find(key); box != checks_.end()) {
        value = box->second->isChecked() ? "true" : "false";
    } else {
        QLineEdit* entry = entries_.at(key);
        const ValidationResult check = check_setting(key);
        show_check_result(entry, check);
        // The document keeps the last accepted value while the entry shows the refused text in the
        // error style.
        if (!check.ok) return;
        // The trimmed text is written, but the entry keeps what was typed; changing it here would
        // disturb the cursor during typing.
        value = kvx::scl::trim_copy(entry->text().toStdString());
    }
    auto& reports = config().report;
    if (key != "buffered") {
        // Typing into an entry is one step; each choice or tick is its own.
        own_edit(entries_.contains(key) ? merge_key(key) : std::string(), [&] {
            kvx::scl::ReportRecord r = reports.read_report(current_block());
            reports.set_report_control_attr(r, key, value);
        });
        return;
    }
    // A buffered report is for one client: its RptEnabled max follows in the
    // same step (1 when ticked; 2 when unticked with none).
    const bool buffered = value == "true";
    // Example: ticking with max at 5 writes 1. Unticking then finds 1 in the entry, so new_max
    // stays empty and max remains 1. Unticking with a blank entry writes 2.
    QLineEdit* max = entries_["max"];
    std::string new_max;
    if (buffered) new_max = "1";
    else if (kvx::scl::trim_copy(max->text().toStdString()).empty()) new_max = "2";
    own_edit({}, [&] {
        // Holds both writes together, so that one undo takes back the tick and the max that came
        // with it. The step counts only once commit() is reached.
        auto step = config().history.step("change report control");
        kvx::scl::ReportRecord r = reports.read_report(current_block());
        reports.set_report_control_attr(r, "buffered", value);
        if (!new_max.empty()) reports.set_report_child_attr(r, "RptEnabled", "max", new_max);
        step.commit();
    });
    if (!new_max.empty()) {
        // The max is already in the document. Without the blocker, setText would run
        // on_max_changed and make a second edit of it. As that handler's check is skipped as well,
        // a leftover error style is cleared by hand.
        const QSignalBlocker quiet(max);
        max->setText(QString::fromStdString(new_max));
        set_style_name(max, "Normal.TEntry");
    }
    apply_buffered_state();
}

void Iec61850ReportControlsFrame::on_child_toggled(const char* child_tag, const std::string& key, bool on) {
    if (loading() || !current_block()) return;
    // The empty key makes each tick an undo step of its own. Unticking writes "false" rather than
    // removing the attribute.
    own_edit({}, [&] {
        kvx::scl::ReportRecord r = config().report.read_report(current_block());
        config().report.set_report_child_attr(r, child_tag, key, on ? "true" : "false");
    });
}

void Iec61850ReportControlsFrame::on_max_changed() {
    if (loading() || !current_block()) return;
    QLineEdit* max = entries_["max"];
    const ValidationResult check = checks::validate_rpt_enabled_max(max->text().toStdString());
    show_check_result(max, check);
    if (!check.ok) return;
    // The merge key joins successive digits: typing 1 and then 12 is taken back by a single undo.
    own_edit(merge_key("max"), [&] {
        kvx::scl::ReportRecord r = config().report.read_report(current_block());
        config().report.set_report_child_attr(r, "RptEnabled", "max", kvx::scl::trim_copy(max->text().toStdString()));
    });
}

QWidget* make_report_controls_view(const Iec61850ViewContext& context) {
    // The content frame becomes the page's Qt parent and so deletes it.
    return new Iec61850ReportControlsFrame(context.config, context.document, context.app.log_frame,
                                           context.content_frame);
}

}  // namespace kvx::gui
