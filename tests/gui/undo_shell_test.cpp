// Undo and redo in the real main window: Ctrl+Z / Ctrl+Y on both keyboard
// layouts walk the document's history, the Edit menu names the step, and the
// unsaved mark follows the history back to the saved point.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <filesystem>
#include <memory>

#include <kvx/core/translate.hpp>
#include <kvx/protocols/iec104_protocol.hpp>

#include "actions/config_actions_controller.hpp"
#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "app/shell_parts.hpp"
#include "document/config_document.hpp"
#include "gui_test_support.hpp"
#include "main_window_fixture.hpp"
#include "menu/menu_core.hpp"

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;

class UndoShellTest : public test::MainWindowTest {
protected:
    void SetUp() override {
        open_copy(fs::path(KVX_TEST_DATA_DIR) / "device/device_config.104", "site.104", {1300, 850});
    }

    Iec104Config& config() { return *static_cast<IEC104Protocol*>(frame->protocol())->data; }
    bool starred() const { return master->windowTitle().endsWith("***"); }
    QString edit_menu_entry(int row) { return frame->shell->menu_core->get_menu()[1].items[row].text; }
    void press(int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier, text);
        QApplication::sendEvent(master.get(), &event);
    }
};

TEST_F(UndoShellTest, CtrlZAndCtrlYWalkTheHistoryAndTheUnsavedMarkFollows) {
    EXPECT_FALSE(starred());
    EXPECT_EQ(edit_menu_entry(0), "Undo");
    const std::string first = config().do_elements[0].get("nIOA");
    config().set_field(0, "nIOA", "4242");
    EXPECT_TRUE(starred());
    EXPECT_EQ(edit_menu_entry(0), "Undo change signal");

    QTest::keyClick(master.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(config().do_elements[0].get("nIOA"), first);
    EXPECT_FALSE(starred()) << "back at the loaded state";
    EXPECT_EQ(edit_menu_entry(1), "Redo change signal");

    QTest::keyClick(master.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(config().do_elements[0].get("nIOA"), "4242");
    EXPECT_TRUE(starred());

    // The Ukrainian layout: the keys that carry Z and Y give я and н.
    press(u'Я', QStringLiteral("я"));
    EXPECT_EQ(config().do_elements[0].get("nIOA"), first);
    press(u'Н', QStringLiteral("н"));
    EXPECT_EQ(config().do_elements[0].get("nIOA"), "4242");
}

TEST_F(UndoShellTest, SavingMarksTheCleanPointThatUndoAndRedoReturnTo) {
    config().set_field(0, "nIOA", "1");
    config().set_field(1, "nIOA", "2");
    ASSERT_TRUE(ConfigActionsController::quick_save_to_file(*frame));
    EXPECT_FALSE(starred());
    frame->on_undo();
    EXPECT_TRUE(starred());
    frame->on_redo();
    EXPECT_FALSE(starred());
    frame->on_undo();
    config().set_field(0, "nIOA", "3");  // the saved state can no longer be reached
    frame->on_undo();
    frame->on_redo();
    EXPECT_TRUE(starred());
}

TEST_F(UndoShellTest, ANewDocumentComesWithANewHistory) {
    config().set_field(0, "nIOA", "1");
    ASSERT_TRUE(frame->document()->can_undo());
    ConfigActionsController::load_from_path(*frame, file);
    EXPECT_FALSE(frame->document()->can_undo());
    EXPECT_FALSE(starred());
    frame->on_undo();  // nothing to undo: nothing happens
    EXPECT_FALSE(starred());
}

TEST_F(UndoShellTest, WhatLoadingCompletesIsNoStepToUndo) {
    // Loading an IEC 61850 file adds the MMSDIRECT dataset the device needs.
    const fs::path cid = dir.path() / "site.cid";
    fs::copy_file(fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030100/INIT.CID", cid);
    ConfigActionsController::load_from_path(*frame, cid);
    ASSERT_EQ(frame->current_protocol_id, std::optional<std::string>("iec61850"));
    EXPECT_FALSE(frame->document()->can_undo());
    EXPECT_FALSE(starred());
    EXPECT_EQ(edit_menu_entry(0), "Undo");
}

}  // namespace
}  // namespace kvx::gui
