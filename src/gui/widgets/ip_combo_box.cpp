/*
 * Turns loosely typed text into a dotted IPv4 address and keeps the addresses used. Typing reaches
 * on_text_changed(), which judges the text and sets the style but rewrites nothing. Enter, loss of
 * focus and a choice from the list all end in commit(), which rewrites the text, reorders the
 * history and reports a new address.
 */
#include "widgets/ip_combo_box.hpp"

#include "theme/theme.hpp"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace kvx::gui {

namespace {

// Passing through a number drops leading zeros: "010" becomes "10".
QString part(const QString& digits) { return QString::number(digits.toLongLong()); }

// A run of 4 to 12 digits split into four parts, longer parts first.
std::optional<QString> split_digits(const QString& run) {
    const int n = static_cast<int>(run.size());
    for (int a : {3, 2, 1})
        for (int b : {3, 2, 1})
            for (int c : {3, 2, 1}) {
                const int d = n - a - b - c;
                if (d < 1 || d > 3) continue;
                const QString parts[4] = {run.mid(0, a), run.mid(a, b), run.mid(a + b, c), run.mid(a + b + c)};
                bool ok = true;
                for (const QString& p : parts) ok = ok && p.toInt() <= 255;
                if (ok) return part(parts[0]) + '.' + part(parts[1]) + '.' + part(parts[2]) + '.' + part(parts[3]);
            }
    return std::nullopt;
}

}  // namespace

QString normalize_ip(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QStringList runs;
    for (auto it = digits.globalMatch(text.trimmed()); it.hasNext();) runs << it.next().captured();
    if (runs.size() >= 4) {
        QStringList parts;
        for (int i = 0; i < 4; ++i) parts << part(runs[i]);
        return parts.join('.');
    }
    if (runs.size() == 1 && runs[0].size() >= 4 && runs[0].size() <= 12)
        if (auto split = split_digits(runs[0])) return *split;
    // Two or three runs, or a single one that cannot be split, are joined as they stand and fail
    // is_valid_ipv4(); a text without digits gives an empty string.
    return runs.join('.');
}

bool is_valid_ipv4(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const auto m = form.match(text);
    if (!m.hasMatch()) return false;
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toInt() > 255) return false;
    return true;
}

IPComboBox::IPComboBox(QWidget* parent, std::optional<QStringList> saved, int max_history, int width_chars,
                       std::function<void(const QString&, const QString&)> on_ip_changed,
                       std::function<void()> on_enter_valid)
    : QComboBox(parent),
      max_history_(max_history),
      on_ip_changed_(std::move(on_ip_changed)),
      on_enter_valid_(std::move(on_enter_valid)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMinimumContentsLength(width_chars);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    history_ = (saved && !saved->isEmpty()) ? saved->mid(0, max_history_) : QStringList{QStringLiteral("0.0.0.0")};
    fill_list();
    last_committed_ = history_.value(0);
    setEditText(last_committed_);
    set_style_name(this, "Ip.Normal.TCombobox");
    // Connected after the first setEditText(), so filling the field does not run
    // on_text_changed().
    connect(this, &QComboBox::editTextChanged, this, &IPComboBox::on_text_changed);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { commit(); });
}

QString IPComboBox::get() const { return currentText().trimmed(); }

void IPComboBox::set(const QString& value) { setEditText(value); }

std::vector<std::string> IPComboBox::get_history_std() const {
    std::vector<std::string> out;
    for (const QString& ip : history_) out.push_back(ip.toStdString());
    return out;
}

void IPComboBox::set_history(const QStringList& ip_list) {
    history_ = ip_list.mid(0, max_history_);
    fill_list();
}

void IPComboBox::clear_history() {
    history_.clear();
    fill_list();
}

void IPComboBox::fill_list() {
    const QString text = currentText();
    // Emptying and refilling the list changes the edit text, so it is saved above and put back
    // below; the blocker keeps on_text_changed() from seeing the steps between.
    const QSignalBlocker block(this);
    clear();
    addItems(history_);
    setEditText(text);
}

bool IPComboBox::is_valid() const { return is_valid_ipv4(normalize_ip(currentText())); }

void IPComboBox::reset_changed() {
    changed_ = false;
    last_committed_ = get();
}

void IPComboBox::on_text_changed(const QString& text) {
    const QString normal = normalize_ip(text);
    set_invalid(!normal.isEmpty() && !is_valid_ipv4(normal));
}

void IPComboBox::set_invalid(bool invalid) {
    invalid_ = invalid;
    set_style_name(this, invalid ? "Ip.Error.TCombobox" : "Ip.Normal.TCombobox");
}

void IPComboBox::refresh_theme() {
    setProperty(kStyleProperty, QString());
    set_invalid(invalid_);
}

bool IPComboBox::commit() {
    const QString normal = normalize_ip(currentText());
    {
        const QSignalBlocker block(this);
        setEditText(normal);
    }
    // An empty field is no error, but it leaves the history and last_committed_ as they were.
    if (normal.isEmpty()) {
        set_invalid(false);
        return false;
    }
    if (!is_valid_ipv4(normal)) {
        set_invalid(true);
        return false;
    }
    set_invalid(false);
    // Removing first makes a repeated address move to the front rather than appear twice; the cut
    // then drops the oldest beyond max_history_.
    history_.removeAll(normal);
    history_.prepend(normal);
    history_ = history_.mid(0, max_history_);
    fill_list();
    if (normal != last_committed_) {
        const QString old = last_committed_;
        // Both fields are updated before the callback, so a commit() made from inside it finds the
        // same address and reports nothing.
        changed_ = true;
        last_committed_ = normal;
        if (on_ip_changed_) on_ip_changed_(normal, old);
    } else {
        changed_ = false;
    }
    return true;
}

void IPComboBox::press_enter() {
    if (enter_locked_) return;
    if (!commit()) return;
    // Locked only after a valid commit, so a corrected address can be entered at once while key
    // repeat is ignored. The action runs from the event loop, after the key event, and both timers
    // end with the field.
    enter_locked_ = true;
    QTimer::singleShot(0, this, [this] {
        if (on_enter_valid_) on_enter_valid_();
    });
    QTimer::singleShot(kEnterLockMs, this, [this] { enter_locked_ = false; });
}

void IPComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        press_enter();
        event->accept();  // the key goes no further
        return;
    }
    QComboBox::keyPressEvent(event);
}

void IPComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // Opening the field's own list is no leaving: choosing from it commits.
    if (event->reason() != Qt::PopupFocusReason) commit();
}

}  // namespace kvx::gui
