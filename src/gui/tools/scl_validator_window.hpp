#pragma once
// The IEC 61850 SCL Validator: checks one SCL file or every SCL file of a
// folder against the IEC 61850-6 schema of edition 1 or 2 and keeps the
// results as text that can be saved. At most one such window exists; it stays
// in front of the main window without blocking it, and checks run on a worker
// so that the window answers while a large folder is being checked.
#include <QWidget>

#include <kvx/scl/schema_validator.hpp>

#include <filesystem>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kvx {
class AppSettings;
}

namespace kvx::gui {

class ToolWorker;

class SclValidatorWindow : public QWidget {
    Q_OBJECT
public:
    /// Restores, raises and focuses the open window, or creates it.
    static SclValidatorWindow* show(QWidget* parent, AppSettings& settings);
    /// The open window, or null.
    static SclValidatorWindow* instance();
    ~SclValidatorWindow() override;

    // The button actions.
    void check_selected_file();
    void check_files_in_folder();
    void save_result();
    void close_app();

    /// Checks a file or a folder already chosen (what the dialogs hand over).
    void check_file(const QString& path);
    void check_folder(const QString& path);
    bool busy() const;

    /// The schema folder the checks use: the program's own when complete,
    /// else the one the user chose when complete, else the program's own.
    std::filesystem::path schema_root() const;
    /// Takes `dir` as the schema folder when it holds both editions (and
    /// remembers it in the settings); answers whether it did.
    bool use_schema_folder(const QString& dir);

    scl::SclEdition edition() const;
    QString result_text() const;
    QPlainTextEdit* result_view() const { return result_; }
    QLabel* schema_label() const { return schema_label_; }
    QPushButton* file_button() const { return file_button_; }
    QPushButton* folder_button() const { return folder_button_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* close_button() const { return close_button_; }
    QPushButton* schema_button() const { return schema_button_; }
    QRadioButton* edition_button(scl::SclEdition edition) const;

signals:
    /// A check has written its last line.
    void check_finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SclValidatorWindow(QWidget* parent, AppSettings& settings);
    void append(const QString& text);
    void run(const std::function<void(const scl::TextSink&, const std::atomic<bool>&)>& job);
    void set_busy(bool busy);
    void refresh_schema_state();
    void choose_schema_folder();

    AppSettings& settings_;
    ToolWorker* worker_ = nullptr;
    QString last_file_;
    QString last_folder_;
    QRadioButton* edition1_ = nullptr;
    QRadioButton* edition2_ = nullptr;
    QLineEdit* file_entry_ = nullptr;
    QLineEdit* folder_entry_ = nullptr;
    QPushButton* file_button_ = nullptr;
    QPushButton* folder_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QPushButton* schema_button_ = nullptr;
    QLabel* schema_label_ = nullptr;
    QPlainTextEdit* result_ = nullptr;
};

}  // namespace kvx::gui
