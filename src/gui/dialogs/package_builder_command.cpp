/*
 * Runs one template package build from path choice to result box, for either kind of package. The
 * GUI thread first waits in the path dialog and, if the target exists, asks before replacing it;
 * cancelling or refusing ends the command before any work starts. The build then runs on a worker
 * of the main window's log, which gets its texts through WaitOptions.
 */
#include "dialogs/package_builder_command.hpp"

#include <any>
#include <filesystem>

#include <kvx/packages/package_builders.hpp>

#include "app/main_frame.hpp"
#include "dialogs/package_builder_dialog.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/log_frame.hpp"

namespace kvx::gui {

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }
QString q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

void build_template_package(MainFrame& app, TemplatePackageKind kind) {
    const bool iec104 = kind == TemplatePackageKind::iec104;
    auto* dialog = new TemplateCreator(&app, u("Вибір шляхів"),
                                       iec104 ? QStringLiteral("templates.pkg") : QStringLiteral("iec61850.pkg"));
    const auto chosen = dialog->run();
    if (!chosen) return;
    // With an error_code, exists() reports a failed look as false instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(chosen->result_file, ec) &&
        !AppMessageBox::askyesno(u("Файл вже існує"),
                                 u("Файл вже існує:\n") + q(chosen->result_file) + u("\n\nПерезаписати?"), &app)) {
        app.log_frame->log_warn(u("Збірку пакета шаблонів скасовано: ") + q(chosen->result_file));
        return;
    }
    WaitOptions options;
    options.wait_message = u("Збираємо пакет шаблонів");
    options.done_message = u("Пакет шаблонів створено: ") + q(chosen->result_file);
    options.error_message = u("Пакет шаблонів не створено");
    // The file name is copied in, so the callback does not depend on `chosen`, which is local to
    // this function.
    options.on_success = [&app, file = q(chosen->result_file)](std::any) {
        AppMessageBox::showinfo(u("Успіх"), u("Файл шаблонів зроблено!\nРезультат: ") + file, &app);
    };
    app.log_frame->run_with_wait(
        [source = chosen->directory, output = chosen->result_file, iec104]() -> std::any {
            // A failed build leaves an existing package as it was: the archive
            // is written whole at the end.
            if (iec104) kvx::build_templates_package(source, output);
            else kvx::build_61850_templates_package(source, output);
            return {};
        },
        std::move(options));
}

}  // namespace kvx::gui
