#pragma once
// The dialog of File, Create: a protocol and one of its device templates. The
// chosen protocol is remembered in the settings at once; resting the pointer on
// a row for a second selects it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QTimer>

#include <kvx/protocols/protocol_registry.hpp>

class QComboBox;
class QListWidget;

namespace kvx::gui {

class ShellHost;

class TemplateSelectDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHoverSelectMs = 1000;

    /// Builds the dialog with its preselection, hidden.
    TemplateSelectDialog(QWidget* main_window, ShellHost& app, kvx::ProtocolChoices protocol_choices = {});

    /// Opens a new dialog through the modal window manager, so it takes its place
    /// on the stack of modal windows (a message box closing over it hands the
    /// focus back to it), waits until it closes and destroys it. Answers the
    /// chosen protocol and template, or nothing when cancelled.
    static std::optional<std::pair<std::string, kvx::TemplateItem>> run(QWidget* main_window, ShellHost& app,
                                                                          kvx::ProtocolChoices protocol_choices);

    std::optional<std::string> selected_protocol_id;
    std::optional<kvx::TemplateItem> selected_template;

    QComboBox* protocol_box() const { return protocol_box_; }
    QListWidget* list() const { return list_; }
    int hover_index() const { return hover_index_; }

    void on_protocol_selected(int index);
    void on_ok();
    void on_cancel();
    /// Cancel, Escape and the close box: both results absent.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill_list();
    void hover_row(int row);
    void clear_hover();

    ShellHost& app_;
    kvx::ProtocolChoices choices_;
    std::vector<kvx::TemplateItem> templates_;
    QComboBox* protocol_box_ = nullptr;
    QListWidget* list_ = nullptr;
    int hover_index_ = -1;
    QTimer hover_timer_;
};

}  // namespace kvx::gui
