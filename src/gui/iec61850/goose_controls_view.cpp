/*
 * Edits one GOOSE control block at a time: its settings, its network address and a line that names
 * clashes with other publishers. build_form makes the widgets once, and fill_form or clear_form
 * sets them from the current block. In the other direction, a changed entry or combo runs
 * on_setting_changed or on_address_changed, which styles the entry and writes an accepted value
 * through own_edit. Both handlers return at once while loading() is true or no block is current,
 * so filling the form does not count as an edit.
 */
#include "iec61850/goose_controls_view.hpp"

#include <span>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <kvx/scl/field_checks.hpp>
#include <kvx/scl/goose_publishers.hpp>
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
namespace checks = kvx::scl::goose_checks;

// The values are matched by position, so their order has to follow the members of
// ControlPageTexts.
const ControlPageTexts GOOSE_TEXTS{
    "GOOSE control name",
    "GSEControl name: 1..32 символи. Перший символ літера. Далі літери, цифри або _. Унікальний в межах LN0.",
    "Add GOOSE control",
    "Delete GOOSE control",
    "GSE Control: ",
    "gcbNew",
    "GOOSE limit reached",
    "GOOSE limit reached. Maximum allowed GSEControl:",
    "Delete GSEControl",
    true,
};

// One entry of the form. The key serves as the index in entries_, the object name and the name
// under which the value is read and written; label and tooltip are source texts that go through
// qtr.
struct FieldRow {
    const char* key;
    const char* label;
    const char* tooltip;
};

// The settings group after "Data Set" (a combo).
constexpr FieldRow SETTINGS[] = {
    {"desc", "Description", "Опис. Вільний текст."},
    {"appID", "GOOSE ID", "GOOSE ID у GSEControl. Текстовий ідентифікатор, максимум 129 символів."},
    {"confRev", "Config Revision", "Configuration revision. Обов'язкове ціле число >= 0."},
};

// The address editor, in the order of kvx::scl::GSE_SETTING_KEYS.
constexpr FieldRow ADDRESS[] = {
    {"MAC-Address", "MAC Address",
     "GOOSE multicast MAC. Формат XX-XX-XX-XX-XX-XX. Рекомендований діапазон 01-0C-CD-01-xx-xx."},
    {"APPID", "APPID", "GOOSE Ethernet APPID. Hex 0-9/A-F, максимум 4 символи, наприклад 0001."},
    {"VLAN-PRIORITY", "VLAN Priority", "VLAN Priority. Порожнє або число 0..7."},
    {"VLAN-ID", "VLAN ID", "VLAN ID. Порожнє або число 0..4095."},
    {"MinTime", "Min time (ms)", "Мінімальний час повторення GOOSE, мс. Порожнє або ціле число >= 0."},
    {"MaxTime", "Max time (ms)",
     "Максимальний час повторення GOOSE, мс. Порожнє або ціле число >= 0. Має бути >= MinTime."},
};

// One rule set serves the styling and the check before a write, so an entry styled as invalid by
// its own check is also one that on_address_changed refuses to write.
constexpr const kvx::scl::GseFieldRules& RULES = kvx::scl::GOOSE_CONTROL_GSE_RULES;

}  // namespace

// build_form has to run before start(), because overrides such as clear_form and fill_form use the
// widgets without a null check. Both calls stand here since a base constructor cannot reach
// overrides of this class.
Iec61850GooseControlsFrame::Iec61850GooseControlsFrame(kvx::scl::Iec61850Config& config, ConfigDocument* document,
                                                       LogFrame* log, QWidget* parent)
    : ControlBlockPage(config, document, log, GOOSE_TEXTS, parent) {
    build_form();
    start();
}

void Iec61850GooseControlsFrame::build_form() {
    // Both groups have their own form layout, so a shared minimum label width lines up their entry
    // columns; with digits 8 pixels wide it is 176 pixels.
    const int label_width = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * 22;
    auto add_entries = [&](QWidget* group, QFormLayout* rows, std::span<const FieldRow> fields, bool address) {
        for (const FieldRow& row : fields) {
            const std::string key = row.key;
            auto* label = new QLabel(qtr(row.label), group);
            // The untranslated text stays on the widget as a property, because the shown text is
            // already the result of qtr and can no longer serve as the key.
            label->setProperty("lang_key", QString::fromLatin1(row.label));
            label->setMinimumWidth(label_width);
            auto* entry = new QLineEdit(group);
            entry->setObjectName(QString::fromLatin1(row.key));
            set_style_name(entry, "Normal.TEntry");
            new ToolTip(entry, qtr(row.tooltip));
            entry->setProperty("tooltip_key", QString::fromUtf8(row.tooltip));
            rows->addRow(label, entry);
            entries_[key] = entry;
            // textChanged also fires for setText, unlike textEdited, so a value put back by the
            // restore support below takes the same check and write path as typing. The lambda
            // copies key and address because it outlives the loop.
            connect(entry, &QLineEdit::textChanged, this, [this, key, address] {
                if (address) on_address_changed(key);
                else on_setting_changed(key);
            });
            end_merge_on_leave(entry);
            EditRestoreSupport::attach(
                entry, [entry] { return entry->text(); }, [entry](const QString& v) { entry->setText(v); });
        }
    };

    auto* settings = new QGroupBox(qtr("Settings"), this);
    settings->setProperty("lang_key", QStringLiteral("Settings"));
    auto* rows = new QFormLayout(settings);
    rows->setContentsMargins(10, 10, 10, 10);
    auto* dataset_label = new QLabel(qtr("Data Set"), settings);
    dataset_label->setProperty("lang_key", QStringLiteral("Data Set"));
    dataset_label->setMinimumWidth(label_width);
    dataset_ = new QComboBox(settings);
    dataset_->setObjectName(QStringLiteral("datSet"));
    const char* dataset_tip = "DataSet для GOOSE. Для робочого GOOSE DataSet має бути заданий.";
    new ToolTip(dataset_, qtr(dataset_tip));
    dataset_->setProperty("tooltip_key", QString::fromUtf8(dataset_tip));
    rows->addRow(dataset_label, dataset_);
    // The signal also fires when code clears or refills the combo; the guard at the top of
    // on_setting_changed is what stops such changes from being written.
    connect(dataset_, &QComboBox::currentIndexChanged, this, [this] { on_setting_changed("datSet"); });
    add_entries(settings, rows, SETTINGS, false);
    form_layout()->addWidget(settings);

    auto* address = new QGroupBox(qtr("GOOSE Address"), this);
    address->setProperty("lang_key", QStringLiteral("GOOSE Address"));
    auto* address_layout = new QVBoxLayout(address);
    address_layout->setContentsMargins(10, 10, 10, 10);
    // The page order matters: the placeholder is added first and gets index 0, the editor gets
    // index 1. address_shown, clear_form and fill_address use these numbers directly.
    address_stack_ = new QStackedWidget(address);
    address_layout->addWidget(address_stack_);

    auto* placeholder = new QWidget(address_stack_);
    auto* placeholder_layout = new QVBoxLayout(placeholder);
    placeholder_layout->setContentsMargins(40, 20, 40, 8);
    create_address_ = new QPushButton(qtr("Create Communication/GSE"), placeholder);
    create_address_->setProperty("lang_key", QStringLiteral("Create Communication/GSE"));
    create_address_->setMinimumHeight(create_address_->sizeHint().height() + 25);
    set_style_name(create_address_, "Primary.TButton");
    placeholder_layout->addWidget(create_address_);
    for (const char* text : {"Communication/GSE address is missing for this GSEControl.",
                             "Press the button to create default GOOSE network settings."}) {
        auto* label = new QLabel(qtr(text), placeholder);
        label->setProperty("lang_key", QString::fromLatin1(text));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        placeholder_layout->addWidget(label);
    }
    placeholder_layout->addStretch(1);
    address_stack_->addWidget(placeholder);
    connect(create_address_, &QPushButton::clicked, this, [this] { create_address(); });

    auto* editor = new QWidget(address_stack_);
    auto* editor_rows = new QFormLayout(editor);
    editor_rows->setContentsMargins(0, 0, 0, 0);
    add_entries(editor, editor_rows, ADDRESS, true);
    address_stack_->addWidget(editor);
    form_layout()->addWidget(address);

    clash_line_ = new QLabel(this);
    clash_line_->setObjectName(QStringLiteral("clashes"));
    clash_line_->setWordWrap(true);
    set_style_name(clash_line_, "Status.Orange.TLabel");
    clash_line_->hide();
    form_layout()->addWidget(clash_line_);
    form_layout()->addStretch(1);
}

// Gives null for an unknown key, which lets fill_address pass over settings that have no entry
// here. text_of differs: it uses at() and throws for such a key.
QLineEdit* Iec61850GooseControlsFrame::entry(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

bool Iec61850GooseControlsFrame::address_shown() const { return address_stack_->currentIndex() == 1; }

std::string Iec61850GooseControlsFrame::text_of(const std::string& key) const {
    return entries_.at(key)->text().toStdString();
}

// Derived from the current block on every call, so no cached instance name can go stale when
// another block is chosen.
std::string Iec61850GooseControlsFrame::ld_inst() const {
    return config().goose.ld_inst_of(config().goose.read_goose(current_block()));
}

// ---- the blocks ----

SclTreeNodes Iec61850GooseControlsFrame::load_nodes() const {
    return control_tree_nodes(config().goose.get_goose_control_tree());
}

// Collects names from the whole local IED, not only from the current block's logical node. A
// GSEControl without a name attribute adds an empty string, since pugixml returns that for a
// missing attribute.
std::vector<std::string> Iec61850GooseControlsFrame::block_names() const {
    std::vector<std::string> out;
    config().for_each(config().get_local_ied(), "GSEControl",
                      [&](pugi::xml_node gc) { out.push_back(gc.attribute("name").value()); });
    return out;
}

ValidationResult Iec61850GooseControlsFrame::check_name(std::string_view name) const {
    return checks::validate_goose_name(name);
}

std::pair<bool, int> Iec61850GooseControlsFrame::can_create() const {
    const auto [allowed, limits] = config().goose.can_create_goose_control();
    return {allowed, limits.max};
}

// An empty node tells the caller that nothing was created.
pugi::xml_node Iec61850GooseControlsFrame::create_block(pugi::xml_node ln, const std::string& name) {
    const auto created = config().goose.create_goose_control(ln, name);
    return created ? created->element : pugi::xml_node();
}

void Iec61850GooseControlsFrame::rename_block(const std::string& name) {
    kvx::scl::GooseRecord record = config().goose.read_goose(current_block());
    config().goose.rename_goose_control(record, name);
}

void Iec61850GooseControlsFrame::delete_block() {
    config().goose.delete_goose_control(config().goose.read_goose(current_block()));
}

// ---- the form ----

void Iec61850GooseControlsFrame::clear_form() {
    // Clearing the combo can emit currentIndexChanged, and clearing an entry emits textChanged;
    // the handlers drop both because no block is current.
    dataset_->clear();
    for (auto& [key, entry] : entries_) {
        entry->clear();
        set_style_name(entry, "Normal.TEntry");
    }
    // Without a block the address fields stand empty: the placeholder speaks
    // of a block whose address is missing.
    address_stack_->setCurrentIndex(1);
    // The button sits on the hidden placeholder page; fill_address enables it again once a block
    // without an address is shown.
    create_address_->setEnabled(false);
    update_clash_line();
}

// The order matters: validate_all reads the texts of the entries, so the settings and the address
// have to be in place first. The settings are set with signals on, so loading() has to be true
// here to keep them from being written back.
void Iec61850GooseControlsFrame::fill_form() {
    kvx::scl::GooseRecord r = config().goose.read_goose(current_block());
    fill_dataset_choices(dataset_, r.datSet);
    // The result of field() is dereferenced unchecked, so a key added to SETTINGS must also be a
    // field that GooseRecord knows.
    for (const FieldRow& row : SETTINGS) entries_[row.key]->setText(QString::fromStdString(*r.field(row.key)));
    fill_address();
    validate_all();
    update_clash_line();
}

void Iec61850GooseControlsFrame::fill_address() {
    const std::string inst = ld_inst();
    const std::string name = current_block().attribute("name").value();
    // Whether the address exists is decided by the GSE element itself, not by the texts, so an
    // existing element with empty settings still opens the editor.
    const bool has_gse = bool(config().goose.find_connected_ap_gse(inst, name));
    for (const auto& [key, value] : config().goose.get_connected_ap_gse_settings(inst, name))
        if (QLineEdit* e = entry(key)) {
            // create_address calls this method as part of a user action, outside a form fill.
            // Without the blocker each setText would run on_address_changed and write the value
            // just read as another edit.
            const QSignalBlocker quiet(e);
            e->setText(QString::fromStdString(value));
        }
    address_stack_->setCurrentIndex(has_gse ? 1 : 0);
    create_address_->setEnabled(!has_gse);
}

// Restyles the checked entries without writing anything. The description has no check and keeps
// its normal style.
void Iec61850GooseControlsFrame::validate_all() {
    show_check_result(entries_["confRev"], checks::validate_conf_rev(text_of("confRev")));
    show_check_result(entries_["appID"], checks::validate_appid_text(text_of("appID")));
    for (std::string_view key : kvx::scl::GSE_SETTING_KEYS)
        show_check_result(entries_[std::string(key)], kvx::scl::validate_gse_setting(key, text_of(std::string(key)), RULES));
    // Runs last because the pair check may replace the single results set by the loop. The empty
    // key means that neither time was just edited, so both keep an error in their order.
    style_times({});
}

void Iec61850GooseControlsFrame::style_times(const std::string& edited) {
    // Each time shows its own result; a valid pair out of order marks both,
    // and then the edited entry shows its own result again, so only the other
    // one keeps the error.
    QLineEdit* min = entries_["MinTime"];
    // Example: MinTime 1000 and MaxTime 500 are each valid but out of order. After an edit of
    // MaxTime the error stays on MinTime; when the form is filled it stays on both.
    QLineEdit* max = entries_["MaxTime"];
    const ValidationResult min_check = kvx::scl::validate_gse_setting("MinTime", text_of("MinTime"), RULES);
    const ValidationResult max_check = kvx::scl::validate_gse_setting("MaxTime", text_of("MaxTime"), RULES);
    show_check_result(min, min_check);
    show_check_result(max, max_check);
    // The order is compared only when both values pass alone; otherwise the single results already
    // shown stand.
    if (!min_check.ok || !max_check.ok) return;
    const ValidationResult pair =
        kvx::scl::validate_min_max_time(text_of("MinTime"), text_of("MaxTime"), RULES.times);
    if (pair.ok) return;
    show_check_result(min, pair);
    show_check_result(max, pair);
    if (edited == "MinTime") show_check_result(min, min_check);
    if (edited == "MaxTime") show_check_result(max, max_check);
}

// Runs on every keystroke and on each dataset choice. The trimmed text is what gets checked and
// written, while the entry keeps the text as typed.
void Iec61850GooseControlsFrame::on_setting_changed(const std::string& key) {
    if (loading() || !current_block()) return;
    std::string value;
    if (key == "datSet") {
        value = dataset_choice(dataset_);
    } else {
        value = kvx::scl::trim_copy(text_of(key));
        ValidationResult check = ValidationResult::valid();
        if (key == "confRev") check = checks::validate_conf_rev(value);
        if (key == "appID") check = checks::validate_appid_text(value);
        show_check_result(entries_[key], check);
        // A rejected value stays visible in the entry with its error style, and the config keeps
        // the last accepted one. A warning does not stop the write. The description always passes,
        // as check starts out valid.
        if (!check.ok) return;
    }
    // Typing into an entry is one step; each dataset choice is its own.
    own_edit(key == "datSet" ? std::string() : merge_key(key), [&] {
        // The record is read inside the edit, so the attribute is set on the block's present
        // state.
        kvx::scl::GooseRecord r = config().goose.read_goose(current_block());
        config().goose.set_goose_control_attr(r, key, value);
    });
    // Of the settings, only the GOOSE ID takes part in a clash, so the search over the publishers
    // is skipped for the others.
    if (key == "appID") update_clash_line();
}

// Only the check of the single value decides about the write. The order of the two times affects
// the style alone: with MaxTime 500, a valid MinTime of 1000 is marked on MaxTime and still
// written.
void Iec61850GooseControlsFrame::on_address_changed(const std::string& key) {
    if (loading() || !current_block()) return;
    const ValidationResult check = kvx::scl::validate_gse_setting(key, text_of(key), RULES);
    if (key == "MinTime" || key == "MaxTime") style_times(key);
    else show_check_result(entries_[key], check);
    if (!check.ok) return;
    const std::string inst = ld_inst();
    const std::string name = current_block().attribute("name").value();
    own_edit(merge_key(key), [&] {
        // The normalized form goes to the config, and the entry is not rewritten, so the cursor
        // does not jump while the user types.
        config().goose.set_connected_ap_gse_setting(inst, name, key, kvx::scl::normalize_gse_setting(key, text_of(key)));
    });
    // MAC address and APPID together identify a publisher's address in the clash search; VLAN and
    // time values cannot change its result.
    if (key == "MAC-Address" || key == "APPID") update_clash_line();
}

// Adds the missing address of the current block as one edit. After an exception, which is logged,
// or an empty result the form stays as it was; on success the refill switches the stack to the
// editor and disables the button.
void Iec61850GooseControlsFrame::create_address() {
    if (!current_block()) return;
    // Declared outside the lambda so that the result can be tested after own_edit returns.
    pugi::xml_node gse;
    try {
        own_edit({}, [&] { gse = config().goose.create_missing_connected_ap_gse(config().goose.read_goose(current_block())); });
    } catch (const std::exception& e) {
        log_error(e);
        return;
    }
    if (!gse) return;
    fill_address();
    validate_all();
    update_clash_line();
}

// Searches the whole config but shows only clashes in which the local IED takes part. They may
// concern any of its blocks, not just the current one. With no block or no such clash the text is
// empty and the line is hidden.
void Iec61850GooseControlsFrame::update_clash_line() {
    QStringList lines;
    if (current_block()) {
        const std::string local = config().get_ied_name();
        for (const kvx::scl::GooseClash& clash : kvx::scl::find_goose_clashes(config())) {
            bool involves_local = false;
            QStringList names;
            for (const kvx::scl::GoosePublisher& p : clash.publishers) {
                // The loop goes on after a match because the names of all publishers in the clash
                // are needed for the line.
                involves_local = involves_local || p.ied_name == local;
                names << QString::fromStdString(p.reference());
            }
            if (!involves_local) continue;
            const char* what = clash.kind == kvx::scl::GooseClashKind::address ? "GOOSE with the same MAC Address and APPID"
                                                                              : "GOOSE with the same GoID";
            // Each clash gives one line, such as "GOOSE with the same GoID: X (A, B)", where X is
            // the shared value and A and B are the publishers' references.
            lines << qtr(what) + QStringLiteral(": ") + QString::fromStdString(clash.value) + QStringLiteral(" (") +
                         names.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
    }
    clash_line_->setText(lines.join(QLatin1Char('\n')));
    clash_line_->setVisible(!lines.isEmpty());
}

QWidget* make_goose_controls_view(const Iec61850ViewContext& context) {
    return new Iec61850GooseControlsFrame(context.config, context.document, context.app.log_frame,
                                          context.content_frame);
}

}  // namespace kvx::gui
