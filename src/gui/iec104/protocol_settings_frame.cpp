/*
 * Builds the settings page from the configuration's XML elements and keeps its fields and the undo
 * history in step. A keystroke goes from text_edited to write, which adds a step or joins the last
 * one, and then starts check_timer_, which ends in run_full_check and the colouring. Changes made
 * elsewhere come back through document_changed. The session_ members record which field is being
 * typed into and which history steps belong to it; restore uses them to take the typing back. The
 * flags writing_ and refreshing_ keep the two directions from triggering each other.
 */
#include "iec104/protocol_settings_frame.hpp"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <kvx/core/edit_history.hpp>
#include <kvx/iec104/iec104_config.hpp>
#include <kvx/iec104/iec104_tables.hpp>

#include "document/config_document.hpp"
#include "theme/theme.hpp"
#include "widgets/edit_restore_support.hpp"
#include "widgets/qtr.hpp"
#include "widgets/tool_tip.hpp"

namespace kvx::gui {

namespace {

// What each APCI parameter means and the relations it must keep.
const std::map<std::string, const char*> APCI_TOOLTIPS = {
    {"t0", "T0 — timeout встановлення з'єднання. Рекомендовано: T0 >= T1."},
    {"t1", "T1 — timeout очікування підтвердження I-кадру. Умова: T2 < T1 < T3."},
    {"t2", "T2 — timeout затримки підтвердження. Умова: T2 < T1."},
    {"t3", "T3 — timeout тестового кадру при простої. Умова: T1 < T3. Рекомендовано: T3 >= 2*T1."},
    {"k", "K — максимальна кількість непідтверджених I-кадрів. Умова: K >= W."},
    {"w", "W — поріг підтвердження I-кадрів. Умова: W <= K. Рекомендовано: W <= 2/3*K."},
};

const char* style_of(kvx::FieldState state) {
    switch (state) {
        case kvx::FieldState::warning: return "Warning.TEntry";
        case kvx::FieldState::error: return "Error.TEntry";
        case kvx::FieldState::normal: break;
    }
    return "Normal.TEntry";
}

// Reads the value as UTF-8; a missing attribute gives an empty text, since pugixml answers "" for
// a null handle.
QString text_of(pugi::xml_attribute attribute) { return QString::fromUtf8(attribute.value()); }

// Width in pixels of that many average characters in the widget's font: 35 characters at an
// average of 7 pixels give 245.
int chars(const QWidget* widget, int count) { return QFontMetrics(widget->font()).averageCharWidth() * count; }

}  // namespace

// One text entry and the XML attribute behind it. Fields are held by unique_ptr, so the raw
// pointers in by_key_, session_ and the signal handlers stay valid while fields_ grows.
struct ProtocolSettingsFrame::Field {
    // Used for tooltips, rules and the check; the attribute member keeps the spelling the XML has.
    std::string key;  // normalised
    pugi::xml_node element;
    std::string attribute;
    QLineEdit* entry = nullptr;
    // Result of the last check; on focus loss it decides whether the text is put back.
    kvx::FieldState state = kvx::FieldState::normal;
    QString previous;  // the text when the field last got the focus
};

// The configuration is held by reference and must outlive the frame. The document may be null:
// then no outside change is followed, and each keystroke makes a step of its own, since write
// joins steps only with a document.
ProtocolSettingsFrame::ProtocolSettingsFrame(QWidget* parent, kvx::Iec104Config& config, ConfigDocument* document)
    : QWidget(parent), config_(config), document_(document) {
    set_style_name(this, "Panel.TFrame");
    // Restarting a running single-shot timer only postpones it, so a burst of starts ends in one
    // check after the current event has been handled.
    check_timer_.setSingleShot(true);
    check_timer_.setInterval(1);
    connect(&check_timer_, &QTimer::timeout, this, &ProtocolSettingsFrame::run_full_check);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    set_style_name(page, "Panel.TFrame");
    scroll->setWidget(page);

    // One framed group per settings element side by side; the INFO record
    // below the first, the others as tall as both.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(10, 5, 10, 5);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(10);
    int column = 0;
    for (pugi::xml_node element : config_.config_elements) {
        grid->addWidget(build_section(page, element), 0, column, column == 0 ? 1 : 2, 1, Qt::AlignTop);
        grid->setColumnStretch(column, 1);
        ++column;
    }
    if (config_.info_element) grid->addWidget(build_info(page), 1, 0, Qt::AlignTop);
    // The empty row 2 takes the spare height, which keeps the groups at the top.
    grid->setRowStretch(2, 1);

    if (document_) connect(document_, &ConfigDocument::changed, this, &ProtocolSettingsFrame::document_changed);
    // Colours the loaded values before anything is typed.
    check_timer_.start();
}

// Defined here because destroying the unique_ptr<Field> members needs the complete Field, which
// the header only declares.
ProtocolSettingsFrame::~ProtocolSettingsFrame() = default;

// Makes one row per attribute: an ON/OFF box when GENFRAME_COMBO lists the attribute's name,
// otherwise a checked text entry.
QWidget* ProtocolSettingsFrame::build_section(QWidget* parent, pugi::xml_node element) {
    auto* box = new QGroupBox(qtr(element.name()), parent);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* rows = new QGridLayout(box);
    rows->setContentsMargins(5, 5, 5, 5);
    rows->setHorizontalSpacing(10);
    rows->setColumnStretch(0, 1);
    int row = 0;
    for (pugi::xml_attribute attribute : element.attributes()) {
        const std::string name = attribute.name();
        auto* label = new QLabel(qtr(name), box);
        label->setMinimumWidth(chars(label, 35));
        rows->addWidget(label, row, 0, Qt::AlignLeft);
        const auto combo = kvx::GENFRAME_COMBO().find(name);
        if (combo != kvx::GENFRAME_COMBO().end()) {
            auto* choice = new QComboBox(box);
            choice->addItems({QStringLiteral("ON"), QStringLiteral("OFF")});
            // Only "0" selects OFF (index 1); any other text, even an empty one, shows as ON
            // (index 0).
            choice->setCurrentIndex(std::string_view(attribute.value()) == "0" ? 1 : 0);
            choice->setFixedWidth(chars(choice, 8) + 30);
            choices_.push_back({element, name, choice});
            // The handler keeps the index and not a reference, because a later push_back may move
            // the elements of choices_. The activated signal comes from the user's pick and not
            // from setCurrentIndex, so document_changed can set the box without writing back.
            connect(choice, &QComboBox::activated, this,
                    [this, index = choices_.size() - 1](int chosen) { choose(choices_[index], chosen); });
            rows->addWidget(choice, row++, 1);
            continue;
        }
        auto field = std::make_unique<Field>();
        field->key = kvx::normalise_setting_key(name);
        field->element = element;
        field->attribute = name;
        auto* entry = new QLineEdit(text_of(attribute), box);
        entry->setFixedWidth(chars(entry, 8) + 12);
        set_style_name(entry, "Apci.Normal.TEntry");
        field->entry = entry;
        Field* raw = field.get();
        // textChanged also fires for setText. While document_changed fills the entries,
        // refreshing_ stops the text from being written back; the setText in restore is meant to
        // pass through.
        connect(entry, &QLineEdit::textChanged, this, [this, raw] {
            if (!refreshing_) text_edited(*raw);
        });
        // Lets eventFilter see the entry's focus changes, where typing sessions begin and
        // erroneous texts are put back.
        entry->installEventFilter(this);
        // Escape puts back what the field held when it got the focus.
        EditRestoreSupport::attach(
            entry, [entry] { return entry->text(); }, [this, raw](const QString&) { restore(*raw); },
            [this] { check_timer_.start(); });
        // The APCI text wins over the plain range; a key found in neither table gets no tooltip.
        if (const auto tip = APCI_TOOLTIPS.find(field->key); tip != APCI_TOOLTIPS.end()) {
            new ToolTip(entry, qtr(tip->second));
        } else if (const auto rule = kvx::FIELD_RULES().find(field->key); rule != kvx::FIELD_RULES().end()) {
            new ToolTip(entry, qtr("Integer value from " + std::to_string(rule->second.min) + " to " +
                                   std::to_string(rule->second.max)));
        }
        rows->addWidget(entry, row++, 1);
        // If two attributes normalise to the same key, the one built last is found here.
        by_key_[field->key] = raw;
        fields_.push_back(std::move(field));
    }
    return box;
}

QWidget* ProtocolSettingsFrame::build_info(QWidget* parent) {
    auto* box = new QGroupBox(qtr("INFO"), parent);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* rows = new QGridLayout(box);
    rows->setContentsMargins(5, 5, 5, 5);
    rows->setHorizontalSpacing(10);
    int row = 0;
    for (pugi::xml_attribute attribute : config_.info_element.attributes()) {
        auto* label = new QLabel(qtr(attribute.name()), box);
        label->setMinimumWidth(chars(label, 20));
        auto* value = new QLabel(text_of(attribute), box);
        value->setMinimumWidth(chars(value, 30));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(label, row, 0, Qt::AlignLeft);
        rows->addWidget(value, row++, 1, Qt::AlignLeft);
        // Remembered by attribute name so that document_changed can fill the label again.
        info_values_[attribute.name()] = value;
    }
    rows->setColumnStretch(1, 1);
    return box;
}

QLineEdit* ProtocolSettingsFrame::entry(const std::string& key) const {
    const auto it = by_key_.find(key);
    return it != by_key_.end() ? it->second->entry : nullptr;
}

// With the same attribute in several elements, the first box built is answered.
QComboBox* ProtocolSettingsFrame::choice(const std::string& attribute) const {
    for (const Choice& c : choices_)
        if (c.attribute == attribute) return c.box;
    return nullptr;
}

QLabel* ProtocolSettingsFrame::info_value(const std::string& attribute) const {
    const auto it = info_values_.find(attribute);
    return it != info_values_.end() ? it->second : nullptr;
}

// An unknown key also answers normal, so the result does not tell whether the field exists.
kvx::FieldState ProtocolSettingsFrame::state(const std::string& key) const {
    const auto it = by_key_.find(key);
    return it != by_key_.end() ? it->second->state : kvx::FieldState::normal;
}

ProtocolSettingsFrame::Field* ProtocolSettingsFrame::field_of(const QObject* entry) const {
    for (const auto& field : fields_)
        if (field->entry == entry) return field.get();
    return nullptr;
}

void ProtocolSettingsFrame::text_edited(Field& field) {
    // Whatever was typed goes into the configuration; the check only colours it.
    write(field, field.entry->text().toStdString());
    check_timer_.start();
}

void ProtocolSettingsFrame::write(Field& field, const std::string& value) {
    // An unchanged value must not add a step to the undo history.
    if (value == field.element.attribute(field.attribute.c_str()).value()) return;
    // Example, when set_setting adds one step: focus arrives at index 4, so start and top are 4.
    // The first keystroke finds top not above start and makes a step, moving top to 5. The next
    // finds index and size both 5, so nothing was undone or added in between, and joins that step.
    // If the first keystroke led back to the saved state, is_clean() forces a new step instead.
    kvx::EditHistory& history = config_.history();
    // Keystrokes in one field join the step their typing began with, while
    // nothing else happened in between and the configuration differs from the
    // saved one (a saved state is never folded into a step).
    const bool same_typing = session_ == &field && session_top_ > session_start_ && history.index() == session_top_ &&
                             history.size() == session_top_ && document_ && !document_->is_clean();
    // Focus normally opens the session; this opens one when choose or document_changed ended it
    // while the entry kept the focus. The start must be read before the edit below moves the
    // index.
    if (session_ != &field) {
        session_ = &field;
        session_start_ = history.index();
    }
    // A changed signal arriving during this write is ignored by document_changed, which would
    // otherwise end the session after each keystroke.
    writing_ = true;
    if (same_typing) {
        auto join = history.amend();
        config_.edits().set_attribute(field.element, field.attribute, value);
        join.commit();
    } else {
        config_.set_setting(field.element, field.attribute, value);
    }
    writing_ = false;
    session_top_ = history.index();
}

// Puts back the text from the last focus, for Escape and for a field left in error. It undoes the
// typing when that is still on top of the history, and otherwise writes the old text as a new
// edit.
void ProtocolSettingsFrame::restore(Field& field) {
    kvx::EditHistory& history = config_.history();
    const bool typing_on_top = session_ == &field && history.index() == session_top_ &&
                               history.size() == session_top_ && session_top_ > session_start_;
    if (typing_on_top) {
        // Taking the typing's steps back leaves the configuration as it was
        // when the field got the focus (and clean again when it was).
        const std::size_t steps = session_top_ - session_start_;
        // With start 4 and top 6 this undoes two steps. writing_ stays false, so a changed signal
        // from the undo lets document_changed bring the entry's text back; the count is fixed
        // beforehand because that handler also resets session_.
        for (std::size_t i = 0; i < steps; ++i) history.undo();
        session_top_ = session_start_;
        return;
    }
    // setText fires textChanged, so the old text reaches the configuration through text_edited and
    // write.
    if (field.entry->text() != field.previous) field.entry->setText(field.previous);
}

// The box index selects the pair in GENFRAME_COMBO, and the pair's second part is the text stored
// in the XML. Picking the value already stored adds no step.
void ProtocolSettingsFrame::choose(const Choice& choice, int index) {
    const auto& values = kvx::GENFRAME_COMBO().at(choice.attribute);  // ON, OFF
    if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return;
    const std::string& value = values[static_cast<std::size_t>(index)].second;
    if (value == choice.element.attribute(choice.attribute.c_str()).value()) return;
    // A pick ends the typing session, so later keystrokes cannot join a step made before it.
    session_ = nullptr;
    config_.set_setting(choice.element, choice.attribute, value);
}

void ProtocolSettingsFrame::document_changed() {
    if (writing_) return;
    // Undo, redo or another view changed the configuration: the fields show it
    // again, and a new keystroke begins a new step.
    session_ = nullptr;
    refreshing_ = true;
    for (const auto& field : fields_) {
        const QString value = text_of(field->element.attribute(field->attribute.c_str()));
        // Equal texts are left alone, as setText would move the cursor to the end.
        if (field->entry->text() != value) field->entry->setText(value);
    }
    for (const Choice& c : choices_)
        c.box->setCurrentIndex(std::string_view(c.element.attribute(c.attribute.c_str()).value()) == "0" ? 1 : 0);
    for (const auto& [name, label] : info_values_)
        label->setText(text_of(config_.info_element.attribute(name.c_str())));
    refreshing_ = false;
    // The refill bypassed text_edited, so the check has to be started here.
    check_timer_.start();
}

// Passes the texts of all fields together, because the APCI relations compare one field with
// another. They are read from the entries as they stand now.
void ProtocolSettingsFrame::run_full_check() {
    kvx::SettingTexts texts;
    for (const auto& field : fields_) texts[field->key] = field->entry->text().toStdString();
    const auto states = kvx::check_settings(texts);
    for (const auto& field : fields_) {
        const auto it = states.find(field->key);
        // A key without a result keeps its earlier state and colour.
        if (it == states.end()) continue;
        field->state = it->second;
        apply_style(*field);
    }
}

void ProtocolSettingsFrame::apply_style(Field& field) { set_style_name(field.entry, style_of(field.state)); }

void ProtocolSettingsFrame::refresh_theme() {
    // Restyles from the stored states first, since the check below skips fields it has no result
    // for.
    for (const auto& field : fields_) apply_style(*field);
    run_full_check();
}

// Follows the focus of the entries: gaining it opens a typing session, and losing it in error
// restores the text. The event is passed on in either case, so the entry still handles its own
// focus.
bool ProtocolSettingsFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (Field* field = field_of(watched)) {
            if (event->type() == QEvent::FocusIn) {
                field->previous = field->entry->text();
                session_ = field;
                // Equal start and top mean nothing has been typed yet, so the first keystroke gets
                // its own step and restore has nothing to undo.
                session_start_ = session_top_ = config_.history().index();
            } else if (field->state == kvx::FieldState::error) {
                restore(*field);
                // Replaces the error colour with one that fits the restored text.
                check_timer_.start();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kvx::gui
