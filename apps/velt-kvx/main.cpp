// VELT Korvex Tool: the desktop program. "-admin" as the first argument, and only
// there, unlocks the administrator tools.
#include "app/entry.hpp"

#include <kvx/core/paths.hpp>

#include <QApplication>

#include <string_view>

int main(int argc, char** argv) {
    kvx::init_program_location(argc > 0 ? argv[0] : nullptr);
    const bool admin_mode = argc > 1 && std::string_view(argv[1]) == "-admin";
    QApplication app(argc, argv);
    return kvx::gui::run_application(admin_mode);
}
