#pragma once
// The path dialog of the template package builders (administrator tools): the
// folder of template files and the package file to write. Its texts are
// Ukrainian and shown as written.
#include <filesystem>
#include <optional>

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace kvx::gui {

class TemplateCreator : public QWidget {
    Q_OBJECT
public:
    struct Result {
        std::filesystem::path directory;
        std::filesystem::path result_file;
    };

    /// `name_file`: the package file proposed in the program folder.
    TemplateCreator(QWidget* main_window, const QString& title, const QString& name_file);

    /// Opens the dialog through the modal window manager and waits until it
    /// closes: the two paths after OK, none after Відміна.
    std::optional<Result> run();

    void on_ok();
    void on_cancel();
    void browse_directory();
    void browse_file();

    QLineEdit* directory_entry() const { return directory_; }
    QLineEdit* file_entry() const { return file_; }
    QPushButton* ok_button() const { return ok_; }
    QPushButton* cancel_button() const { return cancel_; }

signals:
    void finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(std::optional<Result> result);

    QWidget* main_window_;
    QString name_file_;
    QLineEdit* directory_;
    QLineEdit* file_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::optional<Result> result_;
    bool closed_ = false;
};

}  // namespace kvx::gui
