#pragma once
// The program's start-up and shutdown around the main window.

namespace kvx::gui {

/// Builds the main window in the start-up order and runs the event loop; returns
/// the exit code. A QApplication must exist. With the environment variable
/// VELT_KVX_EXIT_AFTER_SHOW set, the program prints the time from process start to
/// the shown window and quits (start-up measurement).
int run_application(bool admin_mode);

class MainFrame;

/// The shutdown operation (close box, File/Exit): asks the unsaved-changes guard,
/// takes the window's state into the settings, writes the settings file and
/// closes the window. Answers false when the guard kept the window open.
bool shutdown_application(MainFrame& frame);

}  // namespace kvx::gui
