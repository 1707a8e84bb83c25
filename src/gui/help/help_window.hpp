#pragma once
// The built-in help window: the help sections in a list beside the shown text,
// with a search over titles and texts. One window for the program; asking for it
// again brings it to the front.
#include <QPointer>
#include <QWidget>

#include "help/help_sections.hpp"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

namespace kvx::gui {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    /// Shows the one window (created with `sections` the first time) beside `parent`.
    static HelpWindow* show(QWidget* parent, std::vector<HelpSection> sections);
    static HelpWindow* instance() { return instance_; }

    /// Titles that pass the current search, as listed.
    QStringList listed_titles() const;
    QLineEdit* search_entry() const { return search_; }
    QListWidget* section_list() const { return list_; }
    QTextEdit* text_view() const { return text_; }
    QLabel* title_label() const { return title_; }
    QLabel* status_label() const { return status_; }
    QPushButton* clear_button() const { return clear_; }
    QPushButton* close_button() const { return close_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HelpWindow(QWidget* parent, std::vector<HelpSection> sections);
    void _fill_sections();
    void _show_section(int row);
    void _highlight();
    void _clear_search();

    std::vector<HelpSection> sections_;
    std::vector<int> listed_;  ///< indexes into sections_
    QLineEdit* search_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* close_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* title_ = nullptr;
    QTextEdit* text_ = nullptr;
    QLabel* status_ = nullptr;

    static QPointer<HelpWindow> instance_;
};

}  // namespace kvx::gui
