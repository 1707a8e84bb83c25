#pragma once
// The "General" section of an open ".104" configuration: one framed group of
// fields per settings element (APCI, APP, IGROUP) and the read-only INFO
// record. Every keystroke is written to the configuration at once, as a step
// of its undo history (the keystrokes typed into one field in one go make one
// step); the fields are checked live against the settings' ranges and the
// APCI relations and coloured normal, warning or error. A field left in error
// gets back the value it had when it got the focus, and so does the
// configuration.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>
#include <QWidget>

#include <pugixml.hpp>

#include <kvx/iec104/setting_checks.hpp>

class QComboBox;
class QLabel;
class QLineEdit;

namespace kvx {
class Iec104Config;
}

namespace kvx::gui {

class ConfigDocument;

class ProtocolSettingsFrame : public QWidget {
    Q_OBJECT
public:
    ProtocolSettingsFrame(QWidget* parent, kvx::Iec104Config& config, ConfigDocument* document);
    ~ProtocolSettingsFrame() override;

    /// The entry of a setting by its normalised key ("t0", "sizeofcot"), or nullptr.
    QLineEdit* entry(const std::string& key) const;
    /// The ON/OFF choice of an attribute ("enTime"), or nullptr.
    QComboBox* choice(const std::string& attribute) const;
    /// The INFO value shown for an attribute, or nullptr.
    QLabel* info_value(const std::string& attribute) const;
    kvx::FieldState state(const std::string& key) const;
    /// The APCI check, then the range check; colours every field.
    void run_full_check();

public slots:
    /// After a theme change: every field restyled from its state, checked again.
    void refresh_theme();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Field;
    struct Choice {
        pugi::xml_node element;
        std::string attribute;
        QComboBox* box;
    };

    QWidget* build_section(QWidget* parent, pugi::xml_node element);
    QWidget* build_info(QWidget* parent);
    void text_edited(Field& field);
    void write(Field& field, const std::string& value);
    void restore(Field& field);
    void choose(const Choice& choice, int index);
    void document_changed();
    void apply_style(Field& field);
    Field* field_of(const QObject* entry) const;

    kvx::Iec104Config& config_;
    ConfigDocument* document_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::map<std::string, Field*> by_key_;
    std::vector<Choice> choices_;
    std::map<std::string, QLabel*> info_values_;
    QTimer check_timer_;
    bool writing_ = false;     // our own write is going into the history
    bool refreshing_ = false;  // the fields are being set from the configuration
    // The field being typed into and the steps its typing made (from start to top).
    Field* session_ = nullptr;
    std::size_t session_start_ = 0;
    std::size_t session_top_ = 0;
};

}  // namespace kvx::gui
