// The SCL Validator and XML Inspector windows driven as a user drives them:
// buttons clicked, file and folder dialogs answered, questions answered, the
// checks running on their worker while the window answers.
#include "tools/scl_validator_window.hpp"
#include "tools/xml_inspector_window.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/modal_window_manager.hpp"

#include "gui_test_support.hpp"

#include <kvx/core/app_settings.hpp>
#include <kvx/core/atomic_file.hpp>
#include <kvx/testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;

// Folds the ".." in the text of the path, so a/b/../shared/schemas becomes a/shared/schemas. The
// tests look for this exact spelling in the window's label and in the settings.
const fs::path kSchemas = (fs::path(KVX_SOURCE_DIR) / ".." / "shared" / "schemas").lexically_normal();
const fs::path kData = fs::path(KVX_TEST_DATA_DIR) / "scl" / "validator";

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

/// Presses the button of the message box that opens next; notes its text.
void answer_box(int button, QString* text = nullptr) {
    // Has to be set up before the action that opens the box, and the string behind text must live
    // until then. The text is read before the click, because the click closes the box.
    test::when_window_shown<AppMessageBox>([button, text](AppMessageBox* box) {
        if (text) *text = box->message_view()->toPlainText();
        box->buttons().at(static_cast<std::size_t>(button))->click();
    });
}

struct ToolWindowsTest : ::testing::Test {
    AppSettings settings;
    QWidget main;
    void SetUp() override {
        test::use_source_resources();  // the repository's resources hold no schemas
        main.resize(1000, 700);
        main.show();
    }
    // Deletes the windows directly instead of closing them, which would ask for confirmation. This
    // happens while settings and main still exist.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<SclValidatorWindow*>(w) || qobject_cast<XmlInspectorWindow*>(w)) delete w;
        test::pump(10);
    }
    // The schema sets lie outside the source folder and may be absent; tests that need them skip
    // themselves.
    bool have_schemas() const { return scl::schema_root_complete(kSchemas); }
};

TEST_F(ToolWindowsTest, ValidatorIsOneWindowThatSaysWhereItsSchemasAreMissing) {
    SclValidatorWindow* window = SclValidatorWindow::show(&main, settings);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "IEC 61850 SCL Validator");
    EXPECT_EQ(window->result_text(), "Готовий до роботи. Натисніть 'Вибрати файл' або 'Вибрати папку'.\n");
    EXPECT_TRUE(window->edition_button(scl::SclEdition::second)->isChecked());
    // With no folder in the settings the window falls back to the bundled root, and the label
    // names it with the missing edition folder.
    EXPECT_TRUE(window->schema_label()->text().contains(q(scl::bundled_schema_root())));
    EXPECT_TRUE(window->schema_label()->text().contains("XSDEd1"));
    // A second show() must return the same window and also bring it back from the minimised state.
    window->showMinimized();
    EXPECT_EQ(SclValidatorWindow::show(&main, settings), window);
    EXPECT_FALSE(window->isMinimized());

    // A folder without both editions is refused with a warning, a complete one remembered.
    testing::TempDir empty("validator_gui_empty");
    QString warning;
    // Both answers are prepared before the click, since the click leads through the file dialog
    // and then the warning.
    answer_box(0, &warning);
    test::answer_file_dialog(q(empty.path()));
    QTest::mouseClick(window->schema_button(), Qt::LeftButton);
    EXPECT_TRUE(warning.contains(q(empty.path()))) << warning.toStdString();
    EXPECT_TRUE(settings.scl_schema_dir.empty());
    // Placed after the checks that need no schemas, so those run on every machine.
    if (!have_schemas()) GTEST_SKIP() << "no schema sets in " << kSchemas;
    test::answer_file_dialog(q(kSchemas));
    QTest::mouseClick(window->schema_button(), Qt::LeftButton);
    EXPECT_EQ(settings.scl_schema_dir, kSchemas.string());
    EXPECT_EQ(window->schema_root(), kSchemas);
    EXPECT_TRUE(window->schema_label()->text().contains(q(kSchemas)));
}

TEST_F(ToolWindowsTest, ValidatorChecksAFileInEitherEditionAndAFolderOnItsWorker) {
    if (!have_schemas()) GTEST_SKIP() << "no schema sets in " << kSchemas;
    // Set before the window is shown, so that it starts with the complete schema sets.
    settings.scl_schema_dir = kSchemas.string();
    SclValidatorWindow* window = SclValidatorWindow::show(&main, settings);
    // Created before the first check starts, so its signal cannot be missed.
    QSignalSpy finished(window, &SclValidatorWindow::check_finished);

    test::answer_file_dialog(q(kData / "valid_ed2.cid"));
    QTest::mouseClick(window->file_button(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(20000));
    const QString xsd2 = q(scl::schema_entry_file(kSchemas, scl::SclEdition::second));
    // Compares only the end, because each report is appended to the text already there.
    EXPECT_TRUE(window->result_text().endsWith("\n--- Перевірка файлу: " + q(kData / "valid_ed2.cid") +
                                               " ---\nВерсія: Edition 2\nXML : " + q(kData / "valid_ed2.cid") +
                                               "\nXSD : " + xsd2 + "\n\nVALID SCL FILE\n\n"))
        << window->result_text().toStdString();

    QTest::mouseClick(window->edition_button(scl::SclEdition::first), Qt::LeftButton);
    ASSERT_TRUE(window->edition_button(scl::SclEdition::first)->isChecked());
    // The same file that was valid under Edition 2 now has errors, which shows that the chosen
    // edition decides the schema.
    window->check_file(q(kData / "valid_ed2.cid"));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(window->result_text().contains("Версія: Edition 1\n"));
    EXPECT_TRUE(window->result_text().contains("VALIDATION ERRORS:\n\nLine 2: "));

    // A folder: buttons rest while the worker runs, the text keeps growing.
    test::answer_file_dialog(q(kData));
    QTest::mouseClick(window->folder_button(), Qt::LeftButton);
    // Checked straight after the click and before the wait, while the check is still under way.
    EXPECT_TRUE(window->busy());
    EXPECT_FALSE(window->file_button()->isEnabled());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(window->file_button()->isEnabled());
    const QString text = window->result_text();
    EXPECT_TRUE(text.contains("Знайдено файлів: 2\n\n--- invalid.icd ---")) << text.toStdString();
    // The files are reported in name order: invalid.icd before valid_ed2.cid.
    EXPECT_LT(text.indexOf("--- invalid.icd ---"), text.indexOf("--- valid_ed2.cid ---"));
    EXPECT_TRUE(text.endsWith("Перевірка завершена.\n"));
    // The greeting still opens the text after three checks, so starting a check does not clear it.
    EXPECT_TRUE(text.startsWith("Готовий до роботи."));
}

TEST_F(ToolWindowsTest, ValidatorSavesItsResultsAndClosesOnlyWhenConfirmed) {
    testing::TempDir dir("validator_gui_save");
    SclValidatorWindow* window = SclValidatorWindow::show(&main, settings);
    QSignalSpy finished(window, &SclValidatorWindow::check_finished);
    // A folder with nothing to check still ends with check_finished, so the wait below does not
    // run out.
    window->check_folder(q(dir.path()));  // no SCL file there
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(window->result_text().endsWith("У вибраній папці не знайдено жодного SCL-файлу.\n"));

    // Has no extension on purpose: the window adds one, and result becomes result.txt.
    const fs::path out = dir.path() / "result";
    QString said;
    test::answer_file_dialog(q(out));
    answer_box(0, &said);
    QTest::mouseClick(window->save_button(), Qt::LeftButton);
    EXPECT_EQ(said, "Результат збережено у файл:\n" + q(out) + ".txt");
    // The file holds the text without the white space at its ends, such as the final line break.
    EXPECT_EQ(QString::fromStdString(read_file_bytes(out.string() + ".txt")), window->result_text().trimmed());

    answer_box(0);  // Cancel keeps the window and its text
    QTest::mouseClick(window->close_button(), Qt::LeftButton);
    EXPECT_EQ(SclValidatorWindow::instance(), window);
    EXPECT_TRUE(window->isVisible());
    answer_box(1);  // OK closes it; the next show makes a new one
    window->close();
    // Gives the event loop time to finish the closing before instance() is asked.
    test::pump(20);
    EXPECT_EQ(SclValidatorWindow::instance(), nullptr);
}

TEST_F(ToolWindowsTest, InspectorReportsTheDamagedFilesOfTheChosenFolder) {
    testing::TempDir dir("inspector_gui");
    dir.write("good.cid", "<r/>");
    // The bare & makes this file malformed, and its subfolder shows that the search goes below the
    // chosen folder.
    dir.write("conf/broken.104", "<r>\n  <a>x & y</a>\n</r>\n");
    // Broken as well, but .txt is not among the listed extensions, so the report counts two files
    // and not three.
    dir.write("skip.txt", "<");
    XmlInspectorWindow* window = XmlInspectorWindow::open(&main);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(ModalWindowManager::top(), window);
    // Opening again while the window is up returns the same one.
    EXPECT_EQ(XmlInspectorWindow::open(&main), window);
    EXPECT_EQ(window->extension_entry()->text(), ".cid; .icd; .iid; .xml; .104; .dnp");

    // With no folder named, the check button warns and writes no result.
    window->directory_entry()->clear();
    QString warning;
    answer_box(0, &warning);
    QTest::mouseClick(window->check_button(), Qt::LeftButton);
    EXPECT_FALSE(warning.isEmpty());
    EXPECT_TRUE(window->result_text().isEmpty());

    test::answer_file_dialog(q(dir.path()));
    QTest::mouseClick(window->browse_button(), Qt::LeftButton);
    EXPECT_EQ(window->directory_entry()->text(), q(dir.path()));
    QSignalSpy finished(window, &XmlInspectorWindow::check_finished);
    QTest::mouseClick(window->check_button(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(20000));
    const QString text = window->result_text();
    EXPECT_TRUE(text.startsWith("Found files: 2\n\n" + q(dir.path() / "conf/broken.104") + "\n")) << text.toStdString();
    // The prefix ">>> 2: " takes 7 columns and the & stands at index 7 of the line. The caret
    // marks the character after it, index 8, hence 7 + 8 = 15 spaces.
    EXPECT_TRUE(text.contains(">>> 2:   <a>x & y</a>\n" + QString(15, ' ') + "^\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Hex: 20 20 3c 61 3e 78 20 26 20 79 3c 2f 61 3e\n"));
    // The good file comes last, and its content <r/> is 4 bytes long.
    EXPECT_TRUE(text.endsWith("SIZE: 4\nXML OK\n"));

    QTest::mouseClick(window->clear_button(), Qt::LeftButton);
    EXPECT_TRUE(window->result_text().isEmpty());

    // Closing the inspector asks too, and button 1 confirms it.
    answer_box(1);
    window->close();
    test::pump(20);
    EXPECT_EQ(XmlInspectorWindow::instance(), nullptr);
}

}  // namespace
}  // namespace kvx::gui
