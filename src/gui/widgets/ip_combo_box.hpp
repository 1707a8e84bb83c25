#pragma once
// The device address field: an editable combobox for an IPv4 address whose list is
// the history of the last addresses used. Sloppy typing is forgiven (any
// separators; a run of digits is split into four parts). While typing, a text
// that cannot be an address shows the error style; a commit (Enter, leaving the
// field, choosing from the list) rewrites it in dotted form and moves it to the
// front of the history. Enter on a valid address also starts the field's action,
// at most once per 800 ms.
#include <QComboBox>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvx::gui {

/// The dotted form of a typed address (not necessarily valid).
QString normalize_ip(const QString& text);
/// Four decimal parts 0 to 255.
bool is_valid_ipv4(const QString& text);

class IPComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kEnterLockMs = 800;

    IPComboBox(QWidget* parent, std::optional<QStringList> saved = std::nullopt, int max_history = 5,
               int width_chars = 15, std::function<void(const QString&, const QString&)> on_ip_changed = {},
               std::function<void()> on_enter_valid = {});

    QString get() const;
    void set(const QString& value);
    QStringList get_history() const { return history_; }
    std::vector<std::string> get_history_std() const;
    void set_history(const QStringList& ip_list);
    void clear_history();
    bool is_valid() const;
    bool is_changed() const { return changed_; }
    void reset_changed();
    bool is_invalid_shown() const { return invalid_; }

    /// Commits the text; true when it is a valid address.
    bool commit();
    /// What Enter does.
    void press_enter();

public slots:
    void refresh_theme();

protected:
    // The field's line edit has the combobox as its focus proxy: keys and focus
    // changes arrive here and the combobox hands them on to the line edit.
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void on_text_changed(const QString& text);
    void set_invalid(bool invalid);
    void fill_list();

    QStringList history_;
    int max_history_;
    QString last_committed_;
    bool invalid_ = false;
    bool changed_ = false;
    bool enter_locked_ = false;
    std::function<void(const QString&, const QString&)> on_ip_changed_;
    std::function<void()> on_enter_valid_;
};

}  // namespace kvx::gui
