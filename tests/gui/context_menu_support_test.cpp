// Right-click menus of edit fields, opened by real right clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include "custommenu/custom_menu_bar.hpp"
#include "custommenu/menu_popup.hpp"
#include "custommenu/menu_row.hpp"
#include "menu/context_menu_support.hpp"
#include "widgets/log_frame.hpp"
#include "kvx/core/translate.hpp"

using namespace kvx::gui;

namespace {

// Checks which rows the right-click menu offers for an edit field, a read-only combo box, a text
// box and the log panel. A test sets a field's text and selection, right_click() sends a mouse
// click to the window, the attached ContextMenuSupport opens a popup in the menu bar, and
// popup_texts() reads its rows. The bar's own menu source is empty. The window has to be on screen
// before the first click.
struct NoMenus : MenuModelSource {
    std::vector<MenuSection> get_menu() override { return {}; }
};

class ContextMenuSupportTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvx::set_language("EN");
        auto* layout = new QVBoxLayout(&window);
        bar = new CustomMenuBar(&window, &menus, [](const QString&) { return QColor(Qt::white); });
        entry = new QLineEdit(&window);
        readonly_combo = new QComboBox(&window);
        readonly_combo->addItems({"one", "two"});
        text = new QTextEdit(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{bar, entry, readonly_combo, text}) layout->addWidget(w);
        owner = new QObject(&window);
        // The lambda reads with_bar when it is called, so a test can take the bar away after
        // attaching.
        ContextMenuSupport::attach(owner, [this] { return with_bar ? bar : nullptr; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    /// A right click as the platform delivers it, at the field's centre.
    void right_click(QWidget* field) {
        // From the field's coordinates over the screen's to the window's, because the click below
        // is sent to the native window and not to the field.
        const QPoint at = window.mapFromGlobal(field->mapToGlobal(field->rect().center()));
        QCursor::setPos(window.mapToGlobal(at));
        // Qt finds the widget under the point itself, so the event takes the same way as a user's
        // click. windowHandle() exists once the window has been shown.
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, at);
    }

    // One "text|accelerator" string per row, so "Clear all|" is a row without an accelerator.
    // Without a popup the list is empty.
    QStringList popup_texts() const {
        QStringList texts;
        if (bar->popup())
            for (MenuRow* row : bar->popup()->rows()) texts << row->item().text + "|" + row->item().accelerator;
        return texts;
    }

    // Declared before the window and so destroyed after it: the bar, a child of the window, holds
    // a pointer to this source.
    NoMenus menus;
    QWidget window;
    CustomMenuBar* bar = nullptr;
    QLineEdit* entry = nullptr;
    QComboBox* readonly_combo = nullptr;
    QTextEdit* text = nullptr;
    QObject* owner = nullptr;
    bool with_bar = true;
};

TEST_F(ContextMenuSupportTest, ItemsFollowTheFieldsStateAndSelection) {
    right_click(entry);  // writable, empty
    EXPECT_EQ(popup_texts(), QStringList{"Paste|Ctrl+V"});

    entry->setText("abc");
    entry->selectAll();
    right_click(entry);
    EXPECT_EQ(popup_texts(), (QStringList{"Cut|Ctrl+X", "Copy|Ctrl+C", "Paste|Ctrl+V"}));

    // The selection outlives the change to read-only, so Copy stays while Cut and Paste go.
    entry->setReadOnly(true);
    right_click(entry);
    EXPECT_EQ(popup_texts(), QStringList{"Copy|Ctrl+C"});

    text->setPlainText("xyz");
    text->selectAll();
    right_click(text);
    EXPECT_EQ(popup_texts(), (QStringList{"Cut|Ctrl+X", "Copy|Ctrl+C", "Paste|Ctrl+V"}));
}

TEST_F(ContextMenuSupportTest, ReadOnlyComboboxWithoutSelectionGetsNoMenu) {
    right_click(readonly_combo);
    EXPECT_EQ(bar->popup(), nullptr);
}

TEST_F(ContextMenuSupportTest, CutRemovesTheSelectionIntoTheClipboard) {
    entry->setText("hello");
    entry->selectAll();
    right_click(entry);
    ASSERT_TRUE(bar->popup());
    QTest::mouseClick(bar->popup()->row_by_text("Cut"), Qt::LeftButton);
    // Runs the event loop, so that work the click has posted is done before the checks.
    QTest::qWait(10);
    EXPECT_EQ(entry->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "hello");
}

// The log panel is a read-only text too, but its own menu is the one that opens.
TEST_F(ContextMenuSupportTest, LogPanelOpensItsOwnMenu) {
    auto* log = new LogFrame(&window, 50);
    log->setMinimumHeight(120);
    window.layout()->addWidget(log);
    log->show();
    // The layout places the new panel in the event loop; clicking earlier could miss it.
    QTest::qWait(20);
    log->log_info("first");
    log->log_info("second");
    // Unlike the edit fields, the log offers Copy with and without a selection, so both passes
    // expect the same rows.
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        if (selected) log->text_widget()->selectAll();
        right_click(log->text_widget());
        EXPECT_EQ(popup_texts(), (QStringList{"Copy|Ctrl+C", "Clear all|"}));
    }
    ASSERT_TRUE(bar->popup());
    QTest::mouseClick(bar->popup()->row_by_text("Copy"), Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_TRUE(QApplication::clipboard()->text().contains("first"));
    right_click(log->text_widget());
    ASSERT_TRUE(bar->popup());
    QTest::mouseClick(bar->popup()->row_by_text("Clear all"), Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_EQ(log->text(), "");
}

TEST_F(ContextMenuSupportTest, WithoutAMenuBarTheClickIsLeftAlone) {
    with_bar = false;
    EXPECT_FALSE(ContextMenuSupport::_right_click(entry, QPoint(1, 1), nullptr));
    // True although this box gets no menu: the click counts as handled. False, as for a missing
    // bar or a widget that is no edit field, leaves it to others.
    EXPECT_TRUE(ContextMenuSupport::_right_click(readonly_combo, QPoint(1, 1), bar));
    EXPECT_FALSE(ContextMenuSupport::_right_click(&window, QPoint(1, 1), bar));
}

}  // namespace
