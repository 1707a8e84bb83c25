#pragma once
// What the report controls page and the GOOSE controls page share: the tree
// of the local IED's logical nodes with their control blocks on the left, the
// block's name with "+" and "-" above the page's own form on the right.
//
// The page adds blocks under a free name, renames them (when the name entry
// is left or Return pressed; invalid or taken names are put back), deletes
// them after a question and shows the neighbour, all as steps of the
// document's undo history. Typing into one field of one block is one step
// however many keystrokes it takes. The page lives as long as its
// configuration and follows undo, redo and the other pages through the
// document's change signal.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QWidget>
#include <pugixml.hpp>

#include <kvx/scl/validation_result.hpp>

#include "models/scl_tree_model.hpp"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeView;
class QVBoxLayout;

namespace kvx::scl {
class Iec61850Config;
}

namespace kvx::gui {

class ConfigDocument;
class LogFrame;
class SclTreeTextProxy;

/// The texts and names a control page differs in.
struct ControlPageTexts {
    const char* name_label;      // translation key, shown followed by ":"
    const char* name_tooltip;
    const char* add_tooltip;     // translation keys
    const char* delete_tooltip;
    const char* record_prefix;   // untranslated tree prefix
    const char* new_name;        // "rcbNew": the first free of it, it1, it2...
    const char* limit_title;     // translation keys of the limit warning
    const char* limit_text;      // followed by " " and the limit and "."
    const char* delete_text;     // followed by " '{name}' ?"; titled by delete_tooltip
    /// Without blocks, the first LN named LLN0 is shown (else the first LN).
    bool first_ln_is_lln0;
};

/// The dataset choice that stands for no dataset.
inline constexpr const char* NO_DATASET = "<none>";

class ControlBlockPage : public QWidget {
    Q_OBJECT
public:
    ~ControlBlockPage() override;

    QTreeView* tree() const { return tree_; }
    QLineEdit* name_entry() const { return name_entry_; }
    QPushButton* add_button() const { return add_button_; }
    QPushButton* delete_button() const { return delete_button_; }
    /// The shown block (null without one) and its logical node.
    pugi::xml_node current_block() const { return block_; }
    pugi::xml_node current_ln() const { return ln_; }

protected:
    ControlBlockPage(kvx::scl::Iec61850Config& config, ConfigDocument* document, LogFrame* log,
                     const ControlPageTexts& texts, QWidget* parent);
    /// Reads the tree and shows the first block; the subclass calls it once
    /// its form is built.
    void start();
    /// The right side below the name row, for the page's form.
    QVBoxLayout* form_layout() const { return form_layout_; }

    // ---- what a page provides ----
    virtual SclTreeNodes load_nodes() const = 0;
    /// The names of every block of this kind in the local IED.
    virtual std::vector<std::string> block_names() const = 0;
    virtual kvx::scl::ValidationResult check_name(std::string_view name) const = 0;
    /// (allowed, the device's limit).
    virtual std::pair<bool, int> can_create() const = 0;
    /// Creates the block (one step); null when nothing was created.
    virtual pugi::xml_node create_block(pugi::xml_node ln, const std::string& name) = 0;
    virtual void rename_block(const std::string& name) = 0;
    virtual void delete_block() = 0;
    /// Empties the form (no block shown).
    virtual void clear_form() = 0;
    /// Fills the form from the shown block; change handlers are muted.
    virtual void fill_form() = 0;

    // ---- helpers for the pages ----
    kvx::scl::Iec61850Config& config() const { return config_; }
    /// True while the form is being filled: change handlers do nothing.
    bool loading() const { return loading_; }
    /// Runs a change of the document made by this page (the page does not
    /// read itself back). Edits with the same non-empty `merge_key` in a row,
    /// with nothing else in between, join one undo step.
    void own_edit(const std::string& merge_key, const std::function<void()>& edit);
    /// `key` of the shown block as a merge key.
    std::string merge_key(std::string_view key) const;
    /// Fills the combo with "<none>" and the datasets of the shown LN
    /// (MMSDIRECT and nameless ones left out) and chooses `value`.
    void fill_dataset_choices(QComboBox* combo, const std::string& value) const;
    /// The combo's choice, empty for "<none>".
    static std::string dataset_choice(const QComboBox* combo);
    /// A failure of an engine command goes to the log as one line.
    void log_error(const std::exception& error) const;
    /// Ends the typing step of the entry when it loses the focus.
    void end_merge_on_leave(QLineEdit* entry);

private:
    void build(const ControlPageTexts& texts);
    void fill_tree();
    void open_rows();
    void select_in_tree(pugi::xml_node element);
    void on_tree_current(const QModelIndex& index);
    void show_ln(pugi::xml_node ln, pugi::xml_node block);
    void add();
    void rename();
    void live_check_name();
    void remove();
    void on_document_changed();
    bool attached(pugi::xml_node node) const;
    const SclTreeNode* node_at(const QModelIndex& proxy_index) const;

    kvx::scl::Iec61850Config& config_;
    ConfigDocument* document_;
    LogFrame* log_;
    ControlPageTexts texts_;
    SclTreeModel* model_ = nullptr;
    SclTreeTextProxy* proxy_ = nullptr;
    QSplitter* outer_ = nullptr;
    QTreeView* tree_ = nullptr;
    QLineEdit* name_entry_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QVBoxLayout* form_layout_ = nullptr;

    pugi::xml_node ln_;
    pugi::xml_node block_;
    bool loading_ = false;
    bool own_edit_ = false;
    bool syncing_ = false;
    std::string last_merge_key_;
    std::size_t last_merge_index_ = 0;
};

}  // namespace kvx::gui
