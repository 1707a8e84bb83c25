#pragma once
// The program's main window as a user has it after opening a configuration
// file: a copy of a given file in a folder of its own, opened as File > Open
// does, English texts; the tests drive it with real events.
#include <gtest/gtest.h>

#include <QSize>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include <kvx/core/app_settings.hpp>
#include <kvx/core/translate.hpp>
#include <kvx/testing/temp_dir.hpp>

#include "actions/config_actions_controller.hpp"
#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "gui_test_support.hpp"

namespace kvx::gui::test {

class MainWindowTest : public ::testing::Test {
protected:
    /// Shows the window (with the administrator tools when `admin`) and opens
    /// a copy of `source` named `name`.
    void open_copy(const std::filesystem::path& source, const std::string& name, QSize size, bool admin = false) {
        use_source_resources();
        kvx::set_language("EN");
        file = dir.path() / name;
        std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);
        master = std::make_unique<AppWindow>();
        master->resize(size);
        frame = new MainFrame(master.get(), settings, [] {}, admin);
        master->show();
        master->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(master.get()));
        ConfigActionsController::load_from_path(*frame, file);
        ASSERT_TRUE(frame->document());
    }
    void TearDown() override {
        master.reset();
        kvx::set_language("UA");
    }

    kvx::testing::TempDir dir{"main_window"};
    std::filesystem::path file;
    AppSettings settings;
    std::unique_ptr<AppWindow> master;
    MainFrame* frame = nullptr;
};

}  // namespace kvx::gui::test
