// The IEC 104 pages in the real main window (admin mode): Ctrl+Z over a
// settings field and a table cell, Export to Excel from the toolbar with its
// file dialog and log line, and the administrator's package builder and
// memory-map generator end to end on temporary folders.
#include <gtest/gtest.h>

#include <xlsxwriter.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <memory>

#include <kvx/core/atomic_file.hpp>
#include <kvx/core/translate.hpp>
#include <kvx/iec104/iec104_config.hpp>
#include <kvx/iec104/xlsx_reader.hpp>
#include <kvx/packages/template_package_reader.hpp>
#include <kvx/protocols/iec104_protocol.hpp>
#include <kvx/testing/temp_dir.hpp>

#include "actions/config_actions_controller.hpp"
#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "app/shell_parts.hpp"
#include "dialogs/memory_map_dialog.hpp"
#include "dialogs/package_builder_dialog.hpp"
#include "gui_test_support.hpp"
#include "main_window_fixture.hpp"
#include "iec104/editable_table_view.hpp"
#include "iec104/protocol_settings_frame.hpp"
#include "iec104/protocol_signals_frame.hpp"
#include "menu/main_toolbar.hpp"
#include "models/signal_table_model.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/modal_window_manager.hpp"

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;
using kvx::testing::TempDir;

/// Runs `act` on the next W on top of the modal window stack; polled by a
/// timer, so it also runs inside the nested event loop of a modal window.
template <class W>
void when_on_top(std::function<void(W*)> act) {
    // The timer has no parent and removes itself once it has found its window; until then it goes
    // on polling, so a call belongs together with a step that really opens a W.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // The cast gives null for an empty stack as well as for another kind of window on top. A
        // wait for a dialog therefore holds off while a message box covers it.
        auto* w = qobject_cast<W*>(ModalWindowManager::top());
        if (!w || !w->isVisible()) return;
        // Stopped before the action runs, because the action may open a modal window with its own
        // event loop, in which a running timer would fire again and act twice. deleteLater is used
        // because this code is running inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

/// Answers the next message box with `value` and notes its text.
void answer_box(const QVariant& value, QString* text = nullptr) {
    // The text is read before the box is finished. Both steps happen later, from the event loop,
    // so the string behind the pointer must still exist then.
    when_on_top<AppMessageBox>([value, text](AppMessageBox* box) {
        if (text) *text = box->message_view()->toPlainText();
        box->finish_with(value);
    });
}

// Runs the tests on a main window that has a copy of views.104 open as site.104. The helpers reach
// into that window for the live configuration, the log and the star mark in the title, so a test
// can compare what the user sees with what is stored.
class Iec104ShellTest : public test::MainWindowTest {
protected:
    void SetUp() override {
        open_copy(fs::path(KVX_TEST_DATA_DIR) / "iec104/views.104", "site.104", {1400, 900}, /*admin=*/true);
    }

    // The cast is unchecked and holds because SetUp opens a ".104" file. The result is a reference
    // to the configuration the window edits, so later reads see later changes.
    Iec104Config& config() { return *static_cast<IEC104Protocol*>(frame->protocol())->data; }
    bool starred() const { return master->windowTitle().endsWith("***"); }
    QString log_text() const { return frame->log_frame->text(); }
    // Handles events while it waits and returns as soon as the text appears; ten seconds is the
    // limit and not the usual duration.
    bool wait_for_log(const QString& text) {
        return QTest::qWaitFor([&] { return log_text().contains(text); }, 10000);
    }
    template <class Page>
    Page* open_section(const char* key) {
        frame->open_protocol_data(key);
        test::pump(5);
        // Pages opened earlier stay in the window, and several sections share one page class, so
        // the visible one is picked. With nothing visible the result is null, which the callers
        // assert on.
        for (Page* page : master->findChildren<Page*>())
            if (page->isVisible()) return page;
        return nullptr;
    }
};

TEST_F(Iec104ShellTest, CtrlZTakesBackASettingAndACellEdit) {
    auto* settings_page = open_section<ProtocolSettingsFrame>("general");
    ASSERT_TRUE(settings_page);
    QLineEdit* entry = settings_page->entry("originatoraddress");
    QTest::mouseClick(entry, Qt::LeftButton);
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(entry, "42");
    test::pump(5);
    // The node is a handle into the live tree and not a copy, so the same variable shows the value
    // after the edit and again after the undo.
    const pugi::xml_node app = config().root().child("DEVICE").child("CONFIG").child("APP");
    EXPECT_STREQ(app.attribute("originatorAddress").value(), "42");
    EXPECT_TRUE(starred());
    // The key goes to the line edit, which has a text undo of its own. The checks on the attribute
    // and the title show that the configuration's step is taken back.
    QTest::keyClick(entry, Qt::Key_Z, Qt::ControlModifier);
    test::pump(5);
    EXPECT_STREQ(app.attribute("originatorAddress").value(), "0");
    EXPECT_EQ(entry->text(), "0");
    EXPECT_FALSE(starred());

    auto* analog = open_section<ProtocolSignalsFrame>("analog_input");
    ASSERT_TRUE(analog);
    EditableTableView* table = analog->table();
    // The position is looked up by field name and used for the "all_signals" model below as well,
    // which works because both models have tGI at the same place. The search relies on that column
    // being there.
    int tgi = 0;
    while (analog->model()->column(tgi).field != "tGI") ++tgi;
    // Item views receive cell clicks on their viewport, and visualRect gives viewport coordinates,
    // so the two fit together.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(analog->model()->index(0, tgi)).center());
    // The choice list drops down a moment after the box opens; the click on an item further down
    // needs it to be on screen.
    test::pump(80);
    auto* box = table->viewport()->findChild<QComboBox*>();
    ASSERT_TRUE(box);
    QAbstractItemView* list = box->view();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(box->findText("M_ME_TD_1 <34>"), 0)).center());
    test::pump(5);
    // Row 0 of the analog table is entry 1 of the signal list, because the table leaves out other
    // kinds. The table of all signals has no such filter, so the same signal is in row 1 there.
    EXPECT_EQ(config().do_elements[1].get("tGI"), "34");
    auto* all = open_section<ProtocolSignalsFrame>("all_signals");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->model()->index(1, tgi).data().toString(), "34") << "every table shows the edit";
    QTest::keyClick(all->table(), Qt::Key_Z, Qt::ControlModifier);
    test::pump(5);
    EXPECT_EQ(config().do_elements[1].get("tGI"), "13");
    EXPECT_EQ(all->model()->index(1, tgi).data().toString(), "13");
    EXPECT_FALSE(starred());

    // The Admin menu's table mode reaches pages already open.
    frame->table_mode = QStringLiteral("entry");
    // The same page and cell as before, without reopening the section: now a text entry has to
    // open where a choice list would have been.
    QTest::mouseClick(all->table()->viewport(), Qt::LeftButton, {},
                      all->table()->visualRect(all->model()->index(1, tgi)).center());
    test::pump(80);
    EXPECT_FALSE(all->table()->viewport()->findChild<QComboBox*>());
    EXPECT_TRUE(all->table()->viewport()->findChild<QLineEdit*>());
}

TEST_F(Iec104ShellTest, ExportToExcelWritesTheSignalTable) {
    const fs::path xlsx = dir.path() / "signals.xlsx";
    // The answer is arranged before the click, since the click is what brings the dialog up.
    test::answer_file_dialog(QString::fromStdString(xlsx.string()));
    QTest::mouseClick(frame->shell->toolbar->button("to Excel"), Qt::LeftButton);
    test::pump(5);
    ASSERT_TRUE(fs::exists(xlsx));
    const kvx::XlsxSheet sheet = kvx::read_active_sheet(kvx::read_file_bytes(xlsx));
    EXPECT_EQ(sheet.name, "Table of signals");
    // One heading row and the six signals of the file. Rows and columns count from 1 in this
    // reader, so cell(7, 2) is the address of the last signal.
    EXPECT_EQ(sheet.max_row(), 7);
    EXPECT_EQ(sheet.cell(1, 1).text, "Name");
    EXPECT_EQ(sheet.cell(2, 1).text, "Breaker closed");
    EXPECT_EQ(sheet.cell(7, 2).text, "5002");
    EXPECT_TRUE(log_text().contains(QString::fromUtf8("Експорт завершено. File: ") + QString::fromStdString(xlsx.string())));
    EXPECT_FALSE(starred()) << "an export changes nothing of the configuration";

    // An empty path stands for a cancelled dialog. This time the export is started by its
    // shortcut, so both ways in are covered.
    test::answer_file_dialog({});
    QTest::keyClick(master.get(), Qt::Key_E, Qt::ControlModifier);
    test::pump(5);
    EXPECT_TRUE(log_text().contains("Export cancelled"));
}

TEST_F(Iec104ShellTest, PackageBuilderBuildsAndAsksBeforeReplacingAPackage) {
    // The builder works on copies in a temporary folder, and the package goes to the test's own
    // folder, so the source tree stays untouched.
    TempDir source("pkg_source");
    for (const auto& entry : fs::directory_iterator(fs::path(KVX_SOURCE_DIR) / "templates/src/iec104"))
        fs::copy_file(entry.path(), source.path() / entry.path().filename());
    const fs::path package = dir.path() / "iec104.pkg";
    // The filler has to be registered before the command runs: the dialog is modal, and the filler
    // does its work from the timer while the command is still busy. For the same reason each
    // filler must end by closing the dialog, with OK or Escape.
    const auto build = [&](std::function<void(TemplateCreator*)> fill) {
        when_on_top<TemplateCreator>(std::move(fill));
        frame->shell->run("open_iec104_pkg_builder");
        test::pump(5);
    };
    // Checks the suggested package name first and then replaces both paths, so the build does not
    // write to the suggested place.
    const auto fill_in = [&](TemplateCreator* d) {
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Вибір шляхів"));
        EXPECT_TRUE(d->file_entry()->text().endsWith("templates.pkg"));
        d->directory_entry()->setText(QString::fromStdString(source.path().string()));
        d->file_entry()->setText(QString::fromStdString(package.string()));
        QTest::mouseClick(d->ok_button(), Qt::LeftButton);
    };

    // An empty folder is refused and the dialog stays; Відміна builds nothing.
    QString refused;
    // The answer for the message box is set up before OK is clicked, because the click opens that
    // box. Once it is answered, the click returns and the dialog can be checked and then closed
    // with Escape.
    build([&](TemplateCreator* d) {
        d->directory_entry()->clear();
        answer_box({}, &refused);
        QTest::mouseClick(d->ok_button(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(refused, QString::fromUtf8("Виберіть директорію!"));
    EXPECT_FALSE(fs::exists(package));

    // The result box may come while the builder still closes: answer it from the start.
    QString result;
    answer_box({}, &result);
    build(fill_in);
    ASSERT_TRUE(wait_for_log(QString::fromUtf8("Пакет шаблонів створено: ")));
    // The log line and the result box arrive independently, so each is waited for. A filled string
    // means the box has been answered and no open window is left for the next build.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !result.isEmpty(); }, 5000));
    EXPECT_EQ(result, QString::fromUtf8("Файл шаблонів зроблено!\nРезультат: ") + QString::fromStdString(package.string()));
    kvx::TemplatePackageReader reader(package);
    EXPECT_EQ(reader.get_valid_templates().size(), 3u);

    // The package exists: No keeps it as it is.
    const std::string before = kvx::read_file_bytes(package);
    QString question;
    // The same filling as before, but with an answer for the question ready first; false stands
    // for No.
    build([&](TemplateCreator* d) {
        answer_box(false, &question);
        fill_in(d);
    });
    EXPECT_TRUE(question.startsWith(QString::fromUtf8("Файл вже існує:\n")));
    EXPECT_TRUE(log_text().contains(QString::fromUtf8("Збірку пакета шаблонів скасовано")));
    EXPECT_EQ(kvx::read_file_bytes(package), before);
}

// A memory map: three heading rows, three signal rows of which one has no kind.
fs::path write_memory_map(const fs::path& folder) {
    const fs::path path = folder / "VELT-ABC 14.13.2.3 memory map.xlsx";
    // This library counts rows and columns from 0: column 3 is D, 16 is Q, 33 is AH and 36 is AK.
    // The first signal is in row 3, which a spreadsheet shows as row 4.
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Map");
    for (int r = 0; r < 3; ++r) worksheet_write_string(ws, r, 3, "heading", nullptr);
    // The null leaves the kind cell of the third row unwritten, while its name and numbers are
    // there. That is the row the generator has to skip.
    const char* kinds[] = {"b", "f", nullptr};
    for (int i = 0; i < 3; ++i) {
        const int r = 3 + i;
        worksheet_write_string(ws, r, 3, ("Сигнал " + std::to_string(i)).c_str(), nullptr);
        worksheet_write_number(ws, r, 16, 1024 + i, nullptr);
        worksheet_write_number(ws, r, 33, 1001 + i, nullptr);
        if (kinds[i]) worksheet_write_string(ws, r, 36, kinds[i], nullptr);
    }
    // Closing is what writes the file and frees the workbook; before this call there is nothing to
    // read at the path.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return path;
}

TEST_F(Iec104ShellTest, MemoryMapGeneratorWritesA104AndAsksBeforeReplacingIt) {
    const fs::path map = write_memory_map(dir.path());
    frame->shell->run("open_iec104_excel_converter");
    test::pump(5);
    // Unlike the package builder, this command comes back while its dialog is open, so the test
    // can take the dialog from the stack and drive it directly.
    auto* dialog = qobject_cast<Generate104Dialog*>(ModalWindowManager::top());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->log()->text().contains(QString::fromUtf8("Готовий до роботи")));
    // A first try with no input chosen: it must end in a log message, and the dialog stays usable
    // for the rest of the test.
    QTest::mouseClick(dialog->generate_button(), Qt::LeftButton);
    EXPECT_TRUE(dialog->log()->text().contains(QString::fromUtf8("Не обрано вхідний файл.")));

    test::answer_file_dialog(QString::fromStdString(map.string()));
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("Обрати файл")) QTest::mouseClick(b, Qt::LeftButton);
    test::pump(5);
    // Choosing the map fills in the other fields. The model is the file name without " memory
    // map.xlsx", and the folder is the one the map lies in.
    EXPECT_EQ(dialog->name_entry()->text(), "0E0D0200.104");
    EXPECT_EQ(dialog->model_entry()->text(), "VELT-ABC 14.13.2.3");
    EXPECT_EQ(fs::path(dialog->folder_entry()->text().toStdString()), dir.path());

    const fs::path output = dir.path() / "0E0D0200.104";
    const QString done = QString::fromUtf8("Генерація XML-файлу успішна!!!Шлях: ");
    QTest::mouseClick(dialog->generate_button(), Qt::LeftButton);
    // The generation may finish after the click has returned, so the log is polled. It is an
    // ASSERT because the next line reads the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->log()->text().contains(done); }, 10000));
    const auto generated = Iec104Config::from_file(output);
    ASSERT_EQ(generated.do_elements.size(), 2u) << "the row without a kind is no signal";
    // Index 1 is the second signal row, whose address was written as 1001 + 1. The model attribute
    // below holds the name without the version numbers that the dialog's field still shows.
    EXPECT_EQ(generated.do_elements[1].get("nIOA"), "1002");
    EXPECT_STREQ(generated.info_element.attribute("model").value(), "VELT-ABC");

    // The output exists: the question, and No keeps the file.
    const std::string before = kvx::read_file_bytes(output);
    QString question;
    answer_box(false, &question);
    QTest::mouseClick(dialog->generate_button(), Qt::LeftButton);
    // Waiting for the cancel line makes sure the question has been answered before its text and
    // the file are examined.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->log()->text().contains(QString::fromUtf8("Генерація XML-файлу відмінена!!!")); }, 10000));
    EXPECT_TRUE(question.contains(QString::fromStdString(output.string())));
    EXPECT_EQ(kvx::read_file_bytes(output), before);

    // Without the check box the file is replaced without a question.
    dialog->ask_overwrite_box()->setChecked(false);
    // The success line of the first run is still in the log; without clearing it the wait below
    // would be satisfied at once, before the new run has finished. No answer is registered here,
    // so a question would keep that line from appearing.
    dialog->log()->clear();
    QTest::mouseClick(dialog->generate_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->log()->text().contains(done); }, 10000));
    dialog->close_dialog();
    test::pump(5);
}

}  // namespace
}  // namespace kvx::gui
