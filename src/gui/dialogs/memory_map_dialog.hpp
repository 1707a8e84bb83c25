#pragma once
// The administrator's generator of a ".104" file from the device's
// memory-map spreadsheet: the input workbook, the output folder and name and
// the device model proposed from the workbook's name, a log of its own, and
// the conversion on a worker. Its texts are Ukrainian and shown as written.
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kvx::gui {

class LogFrame;

class Generate104Dialog : public QWidget {
    Q_OBJECT
public:
    /// Builds the dialog and opens it over `parent`; it closes itself.
    explicit Generate104Dialog(QWidget* parent);

    /// Opens a new dialog over the main window and returns at once.
    static Generate104Dialog* open(QWidget* parent);

    void choose_input_file();
    void choose_output_folder();
    /// Fills the input and what follows from its name (output name, model).
    void set_input_file(const QString& path);
    void generate();
    void close_dialog();

    QLineEdit* input_entry() const { return input_; }
    QLineEdit* folder_entry() const { return folder_; }
    QLineEdit* name_entry() const { return name_; }
    QLineEdit* model_entry() const { return model_; }
    QCheckBox* ask_overwrite_box() const { return ask_overwrite_; }
    QPushButton* generate_button() const { return generate_; }
    LogFrame* log() const { return log_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* input_;
    QLineEdit* folder_;
    QLineEdit* name_;
    QLineEdit* model_;
    QCheckBox* ask_overwrite_;
    QPushButton* generate_;
    LogFrame* log_;
    bool closed_ = false;
};

}  // namespace kvx::gui
