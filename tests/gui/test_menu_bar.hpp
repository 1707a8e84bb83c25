#pragma once
// A menu bar over a page, as the main window has one: keys typed into the
// page's fields pass the bar first.
#include <QColor>
#include <QWidget>

#include "custommenu/custom_menu_bar.hpp"
#include "custommenu/menu_section.hpp"

namespace kvx::gui::test {

struct TestMenuBar : MenuModelSource {
    QStringList ran;
    CustomMenuBar* bar = nullptr;

    /// The bar, in the window of `page`.
    explicit TestMenuBar(QWidget* page) {
        bar = new CustomMenuBar(page->window(), this, [](const QString&) { return QColor(Qt::lightGray); });
        bar->adjustSize();
        bar->show();
    }
    std::vector<MenuSection> get_menu() override {
        MenuSection file("File");
        file.add_command("Create", [this] { ran << "create"; });
        return {file};
    }
};

}  // namespace kvx::gui::test
