/*
 * Drives the static ModalWindowManager with plain widgets over a main window: windows are opened,
 * hidden with a minimised main window, restored, closed or destroyed, and the stack is read back
 * after each stage. The stack runs from bottom to top and is shared by the whole process, so the
 * tests empty it before they end.
 */
#include "widgets/modal_window_manager.hpp"

#include "gui_test_support.hpp"

#include <gtest/gtest.h>

namespace kvx::gui {
namespace {

TEST(ModalWindowManager, OpeningTwiceLeavesOneEntryOnTop) {
    QWidget main_window;
    auto* a = new QWidget(&main_window, Qt::Window);
    auto* b = new QWidget(&main_window, Qt::Window);
    ModalWindowManager::open(a, &main_window);
    ModalWindowManager::open(b, &main_window);
    // Opening a window already in the stack moves it to the top instead of adding it again: {a, b}
    // becomes {b, a}.
    ModalWindowManager::open(a, &main_window);
    EXPECT_EQ(ModalWindowManager::stack(), (std::vector<QWidget*>{b, a}));
    EXPECT_EQ(ModalWindowManager::top(), a);
    // The widget was created without a modality, so this one was set by open.
    EXPECT_EQ(a->windowModality(), Qt::ApplicationModal);
    ModalWindowManager::close(a);
    EXPECT_EQ(ModalWindowManager::top(), b);
    ModalWindowManager::close(b);
    EXPECT_EQ(ModalWindowManager::top(), nullptr);
    test::pump();
}

TEST(ModalWindowManager, MinimiseHidesTheStackAndRestoreShowsIt) {
    QWidget main_window;
    main_window.show();
    auto* a = new QWidget(&main_window, Qt::Window);
    auto* b = new QWidget(&main_window, Qt::Window);
    ModalWindowManager::open(a, &main_window);
    ModalWindowManager::open(b, &main_window);
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());

    ModalWindowManager::hide_for_minimize();
    EXPECT_TRUE(ModalWindowManager::suspended());
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    // Hidden windows are listed from the top down, the reverse of the stack {a, b}.
    EXPECT_EQ(ModalWindowManager::hidden(), (std::vector<QWidget*>{b, a}));
    // While suspended nothing is raised or shown.
    ModalWindowManager::raise_top();
    EXPECT_FALSE(b->isVisible());

    ModalWindowManager::restore_after_deiconify();
    EXPECT_FALSE(ModalWindowManager::suspended());
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(ModalWindowManager::hidden().empty());
    // The stacking order survives hiding and showing: b was opened last and is on top again.
    EXPECT_EQ(ModalWindowManager::top(), b);
    ModalWindowManager::close(b);
    ModalWindowManager::close(a);
    test::pump();
}

// Minimising the main window minimises its dialogs with it (the window manager
// does so); restoring must bring them back shown and in their normal state, or
// the restored dialog would minimise the main window again.
TEST(ModalWindowManager, RestoredDialogsAreNoLongerMinimised) {
    QWidget main_window;
    main_window.show();
    auto* dialog = new QWidget(&main_window, Qt::Window);
    ModalWindowManager::open(dialog, &main_window);
    main_window.setWindowState(Qt::WindowMinimized);
    // Set by hand, in place of the window manager, and before the hiding, so that the dialog is
    // hidden while it still carries the minimised state.
    dialog->setWindowState(Qt::WindowMinimized);
    ModalWindowManager::hide_for_minimize();
    EXPECT_FALSE(dialog->isVisible());
    main_window.setWindowState(Qt::WindowNoState);
    ModalWindowManager::restore_after_deiconify();
    EXPECT_TRUE(dialog->isVisible());
    // windowState is a set of flags, so only the minimised bit is tested; others, such as the
    // active one, may be set.
    EXPECT_FALSE(dialog->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(ModalWindowManager::top(), dialog);
    ModalWindowManager::close(dialog);
    test::pump();
}

TEST(ModalWindowManager, DestroyedWindowsLeaveTheStack) {
    QWidget main_window;
    auto* a = new QWidget(&main_window, Qt::Window);
    auto* b = new QWidget(&main_window, Qt::Window);
    ModalWindowManager::open(a, &main_window);
    ModalWindowManager::open(b, &main_window);
    // Deleted without close: the manager has to drop the pointer itself, or top() would return a
    // destroyed widget.
    delete b;
    EXPECT_EQ(ModalWindowManager::top(), a);
    ModalWindowManager::close(a);
    test::pump();
}

}  // namespace
}  // namespace kvx::gui
