#pragma once
// The column of section buttons of the workspace: one button per item, all rows of
// equal height, the marked button in the selected style.
#include <QFrame>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QPushButton;

namespace kvx::gui {

class VerticalMenu : public QFrame {
    Q_OBJECT
public:
    /// Ordered (item key, translation key of its label).
    using Items = std::vector<std::pair<QString, QString>>;

    VerticalMenu(QWidget* parent, std::function<void(const QString&)> on_select,
                 QString normal_style = QStringLiteral("Normal.TButton"),
                 QString selected_style = QStringLiteral("Selected.TButton"));

    void set_items(const Items& items);
    /// Marks `key` (no callback); an unknown key leaves every button normal.
    void set_active(const QString& key);
    void set_enabled(bool enabled);
    void clear();
    const std::vector<QPushButton*>& get_buttons() const { return buttons_; }
    /// Presses the button at `index` as a click would; nothing when out of range or disabled.
    void invoke_by_index(int index);

private:
    void on_click(const QString& key);

    std::function<void(const QString&)> on_select_;
    QString normal_style_;
    QString selected_style_;
    Items items_;
    std::vector<QPushButton*> buttons_;
};

}  // namespace kvx::gui
