/*
 * Shows a plug-in's sections as a menu beside a stack of pages. A section request from code goes
 * through open_menu and a click through the menu's callback; both end in on_vertical_menu_select,
 * which looks the key up in pages_, builds the page if it has none and raises it. The widgets are
 * owned by their Qt parents and only watched through QPointer, so one destroyed elsewhere reads as
 * null here. protocol_ is asked again on each use, so no plug-in pointer is kept between calls.
 */
#include "workspace/workspace_controller.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <kvx/protocols/base_protocol.hpp>

#include "theme/theme.hpp"
#include "widgets/vertical_menu.hpp"
#include "workspace/frame_clear.hpp"

namespace kvx::gui {

WorkspaceController::WorkspaceController(QWidget* parent, std::function<kvx::BaseProtocol*()> protocol,
                                         SectionOpener open_section)
    : QObject(parent), parent_(parent), protocol_(std::move(protocol)), open_section_(std::move(open_section)) {}

void WorkspaceController::clear_content_frame() {
    if (content_frame_) clear_frame(content_frame_);
    pages_.clear();
    // Set to null by hand, so the next selection creates a new stack without relying on when the
    // old one is destroyed.
    pages_stack_ = nullptr;
}

// The stack itself stays and takes the pages built later. deleteLater puts the deletion off to the
// event loop, so a page whose own signal led here is not destroyed while its handler runs.
// active_content_ is kept, as refresh_language marks that section again.
void WorkspaceController::drop_pages() {
    for (auto& [key, page] : pages_)
        if (page.holder) page.holder->deleteLater();
    pages_.clear();
    active_frame_ = nullptr;
}

void WorkspaceController::clear_workspace() {
    clear_frame(parent_);
    menu_frame_ = nullptr;
    vertical_menu_ = nullptr;
    content_frame_ = nullptr;
    active_frame_ = nullptr;
    pages_stack_ = nullptr;
    pages_.clear();
    active_content_.clear();
    ready_ = false;
}

void WorkspaceController::show_protocol_workspace() {
    // Has to come first: it empties the shared frame and resets ready_, and the layout used for
    // the new holder below is expected to exist by then.
    clear_workspace();
    auto* holder = new QWidget(parent_);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);

    auto* menu_frame = new QFrame(holder);
    auto* menu_layout = new QVBoxLayout(menu_frame);
    menu_layout->setContentsMargins(0, 0, 0, 0);
    auto* menu = new VerticalMenu(menu_frame, [this](const QString& key) { on_vertical_menu_select(key.toStdString()); });
    menu_layout->addWidget(menu, 1);
    row->addWidget(menu_frame);

    auto* content = new QFrame(holder);
    set_style_name(content, "Panel.TFrame");
    clear_frame(content);  // gives it its layout
    row->addWidget(content, 1);
    parent_->layout()->addWidget(holder);

    menu_frame_ = menu_frame;
    vertical_menu_ = menu;
    content_frame_ = content;
    // Without an active plug-in the menu stays empty, yet the workspace still counts as ready;
    // set_protocol_menu can fill it later.
    if (protocol_ && protocol_()) {
        fill_menu();
        menu->set_enabled(true);
    }
    ready_ = true;
}

// Uses protocol_() and vertical_menu_ unchecked, so each caller tests or assigns both first.
void WorkspaceController::fill_menu() {
    VerticalMenu::Items items;
    for (const auto& section : protocol_()->info().menu)
        items.emplace_back(QString::fromStdString(section.key), QString::fromStdString(section.label_key));
    vertical_menu_->set_items(items);
}

void WorkspaceController::open_protocol_data(const std::string& section) {
    if (!ready_) show_protocol_workspace();
    if (vertical_menu_) vertical_menu_->set_enabled(true);
    open_menu(section);
}

void WorkspaceController::open_menu(const std::string& key) {
    if (!vertical_menu_) return;
    vertical_menu_->set_active(QString::fromStdString(key));
    on_vertical_menu_select(key);
}

void WorkspaceController::on_vertical_menu_select(const std::string& key) {
    // Stored before the guard, so the choice is remembered even when no page can be shown.
    active_content_ = key;
    kvx::BaseProtocol* protocol = protocol_ ? protocol_() : nullptr;
    if (!protocol || !content_frame_ || !open_section_) return;
    if (!pages_stack_) {
        clear_content_frame();
        pages_stack_ = new QStackedWidget(content_frame_);
        content_frame_->layout()->addWidget(pages_stack_);
    }
    // A new key inserts an empty Page, whose null holder means "build it"; a second visit to
    // "general" finds the holder and only raises it. The reference survives other insertions into
    // the map but not pages_.clear(), so open_section_ must not lead to a call that drops the
    // pages.
    Page& page = pages_[key];
    if (!page.holder) {
        page.holder = new QWidget(pages_stack_);
        auto* layout = new QVBoxLayout(page.holder);
        layout->setContentsMargins(0, 0, 0, 0);
        pages_stack_->addWidget(page.holder);
        page.view = open_section_(*protocol, key, page.holder);
    }
    pages_stack_->setCurrentWidget(page.holder);
    active_frame_ = page.view;
}

std::vector<QPushButton*> WorkspaceController::get_vertical_menu_buttons() const {
    return vertical_menu_ ? vertical_menu_->get_buttons() : std::vector<QPushButton*>{};
}

void WorkspaceController::invoke_vertical_menu_by_index(int index) {
    if (vertical_menu_) vertical_menu_->invoke_by_index(index);
}

void WorkspaceController::set_protocol_menu() {
    // Stands before the guard, so old pages go even when there is no menu or plug-in to fill it
    // from.
    drop_pages();
    if (!vertical_menu_ || !protocol_ || !protocol_()) return;
    fill_menu();
    vertical_menu_->set_enabled(false);
}

void WorkspaceController::refresh_language() {
    drop_pages();
    if (!vertical_menu_ || !protocol_ || !protocol_()) return;
    fill_menu();
    vertical_menu_->set_active(QString::fromStdString(active_content_));
}

}  // namespace kvx::gui
