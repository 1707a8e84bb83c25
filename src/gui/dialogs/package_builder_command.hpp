#pragma once
// The administrator's commands that build a template package: the path
// dialog, a question before an existing package is replaced, the build on a
// worker with a wait line in the log, and the result box.
namespace kvx::gui {

class MainFrame;

enum class TemplatePackageKind { iec104, iec61850 };

/// Builds the package of `kind` from the folder the administrator chooses.
void build_template_package(MainFrame& app, TemplatePackageKind kind);

}  // namespace kvx::gui
