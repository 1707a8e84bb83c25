// The signal tables of a ".104" configuration with real mouse and key
// events: choice lists and text entries over the cells, sorting by a heading,
// the kind filter of each section, edits as undo steps.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <kvx/core/translate.hpp>
#include <kvx/iec104/iec104_config.hpp>
#include <kvx/iec104/iec104_tables.hpp>

#include "document/config_document.hpp"
#include "gui_test_support.hpp"
#include "iec104/editable_table_view.hpp"
#include "iec104/protocol_signals_frame.hpp"
#include "model_print.hpp"
#include "models/signal_table_model.hpp"

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;

// Field names, not headings: the fixture looks up columns by these, so a test does not depend on
// their position or on the language.
const std::vector<std::string> kAnalogColumns = {"descName", "nIOA", "tGI", "tSpon", "vDb", "nGroup", "dataLabel"};

// Each test opens one section at a time over a configuration read afresh from views.104. Clicks
// and keys go to the visible table, and the results are read from the signal list of the
// configuration, so an edit has to pass through the editor, the model and the history to be seen.
// Rows of a filtered table and entries of that list are numbered differently, and the tests name
// both.
class Iec104TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvx::set_language("EN");
        layout = new QVBoxLayout(&window);
        window.resize(1500, 700);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { kvx::set_language("UA"); }

    // Deleting the old frame also takes it out of the layout, and on the first call the pointer is
    // null, which delete accepts. Tables, models and editors of the previous section are gone
    // afterwards and must be fetched again. The mode is handed over as a function, so the frame
    // can ask for its current value.
    void open(std::optional<std::string> vtype, const std::vector<std::string>& columns) {
        delete frame;
        frame = new ProtocolSignalsFrame(&window, config, &document, std::move(vtype), columns, [this] { return mode; });
        layout->addWidget(frame);
        test::pump(5);
    }
    EditableTableView* table() { return frame->table(); }
    SignalTableModel* model() { return frame->model(); }
    // An unknown field gives -1, which makes an invalid index and an empty rectangle; click_cell()
    // then fails on its ASSERT and clicks nowhere.
    int column_of(const char* field) {
        for (int c = 0; c < model()->columnCount(); ++c)
            if (model()->column(c).field == field) return c;
        return -1;
    }
    // The entry counts in the whole signal list. Binary rows 0 and 1 are entries 0 and 3, and
    // analog rows 0 and 1 are entries 1 and 4.
    std::string value(std::size_t entry, const char* field) { return config.do_elements[entry].get(field); }
    std::vector<std::string> list(const char* field) {
        std::vector<std::string> out;
        for (const auto& e : config.do_elements) out.push_back(e.get(field));
        return out;
    }
    void click_cell(int row, const char* field) {
        const QRect rect = table()->visualRect(model()->index(row, column_of(field)));
        ASSERT_TRUE(rect.isValid()) << field;
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rect.center());
        test::pump(80);  // the choice list drops down 50 ms after it opens
    }
    void click_heading(const char* field) {
        QHeaderView* heading = table()->horizontalHeader();
        const int c = column_of(field);
        // Aims at the middle of the heading, since a press near its edge could resize the column
        // and not sort. The section position already takes scrolling into account.
        const QPoint at(heading->sectionViewportPosition(c) + heading->sectionSize(c) / 2, heading->height() / 2);
        QTest::mouseClick(heading->viewport(), Qt::LeftButton, {}, at);
        test::pump();
    }
    template <class Editor>
    Editor* editor() {
        // Editors are children of the viewport, and one that has just closed may still exist until
        // the event loop deletes it; the visibility test leaves such leftovers out.
        for (auto* e : table()->viewport()->findChildren<Editor*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    QStringList labels(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    void choose(QComboBox* box, const QString& label) {
        QAbstractItemView* list = box->view();
        // Without an open list the rectangle of the item means nothing and the click would miss,
        // so the helper stops here.
        ASSERT_TRUE(list->isVisible()) << "the list dropped down by itself";
        const QModelIndex item = list->model()->index(box->findText(label), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        test::pump(5);
    }

    // The frame is deleted with the window, its parent, which is declared after the configuration
    // and the document and so is destroyed before them.
    Iec104Config config = Iec104Config::from_file(fs::path(KVX_TEST_DATA_DIR) / "iec104/views.104");
    ConfigDocument document{config.history()};
    QWidget window;
    QVBoxLayout* layout = nullptr;
    ProtocolSignalsFrame* frame = nullptr;
    QString mode = QStringLiteral("combo");
};

TEST_F(Iec104TableTest, EachSectionShowsItsKindAndItsColumns) {
    struct Case {
        std::optional<std::string> vtype;
        std::vector<std::string> columns;
        const char* expected;
    } cases[] = {
        {"b", {"descName", "nIOA", "tGI", "tSpon", "nGroup", "dataLabel"},
         "Name | Address IOA | Type General \n Interrogation and Cycling | Type Spontaneous \n transmission | Number group | "
         "Comments\n"
         "Breaker closed |       300  :  0x012C | 1 | 30 |  | \n"
         "Earth switch |       100  :  0x0064 | -1 | 1 | 2 | bay 3\n"},
        {"c", {"descName", "nIOA", "tGI", "dataLabel"},
         "Name | Address IOA | Type command | Comments\n"
         "Open breaker |      5001  :  0x1389 | 45 | \n"
         "Close breaker |      5002  :  0x138A | -1 | \n"},
        {std::nullopt, kvx::IEC104TableConfig::visible_columns(), nullptr},
    };
    // The first two sections are compared as printed text, the unfiltered one by its number of
    // rows. In the addresses the decimal and hexadecimal parts must agree: 300 is 0x012C, since
    // 256 + 44 = 300.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vtype.value_or("all"));
        open(c.vtype, c.columns);
        // One column per field of the first signal; the section's own are shown.
        ASSERT_EQ(model()->columnCount(), 11);
        QString shown;
        QStringList headings;
        for (int col = 0; col < model()->columnCount(); ++col) {
            // The model keeps its eleven columns in each section and the view hides the unlisted
            // ones, so the hidden flag is checked for listed and unlisted columns alike.
            const bool listed = std::find(c.columns.begin(), c.columns.end(), model()->column(col).field) != c.columns.end();
            EXPECT_EQ(table()->isColumnHidden(col), !listed) << model()->column(col).field;
            if (listed) headings << model()->headerData(col, Qt::Horizontal).toString();
        }
        shown = headings.join(" | ") + "\n";
        for (int row = 0; row < model()->rowCount(); ++row) {
            QStringList cells;
            // Cells are taken in the order of the section's list but the headings in the order of
            // the model, so the printed text is right only where the two orders agree.
            for (const auto& field : c.columns) cells << model()->index(row, column_of(field.c_str())).data().toString();
            shown += cells.join(" | ") + "\n";
        }
        if (c.expected) EXPECT_EQ(shown, QString::fromUtf8(c.expected));
        else EXPECT_EQ(model()->rowCount(), 6);
    }
    // The last section opened is still shown here, so these widths are those of the table of all
    // signals.
    EXPECT_EQ(table()->columnWidth(0), 280);
    EXPECT_EQ(table()->columnWidth(column_of("nIOA")), 150);
}

TEST_F(Iec104TableTest, ChoiceListsOverTheCellWriteTheChosenValue) {
    open("f", kAnalogColumns);
    click_cell(0, "tGI");
    QComboBox* box = editor<QComboBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(labels(box), (QStringList{"Not use", "M_ME_NA_1 <9>", "M_ME_NB_1 <11>", "M_ME_NC_1 <13>", "M_ME_TD_1 <34>",
                                        "M_ME_TE_1 <35>", "M_ME_TF_1 <36>"}));
    EXPECT_EQ(box->currentText(), "M_ME_NC_1 <13>") << "the cell's value is preselected";
    // The box must cover exactly the cell it edits, in the same viewport coordinates.
    EXPECT_EQ(box->geometry(), table()->visualRect(model()->index(0, column_of("tGI"))));
    choose(box, "M_ME_TF_1 <36>");
    EXPECT_EQ(value(1, "tGI"), "36");
    EXPECT_EQ(config.history().undo_name(), "change signal");
    EXPECT_FALSE(editor<QComboBox>()) << "the list closes once chosen";

    // Escape leaves the signal and the configuration as they were.
    document.undo();
    click_cell(1, "tSpon");
    box = editor<QComboBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->currentText(), "Not use") << "-1 preselects Not use";
    // Two keys for two layers: the first closes the dropped-down list, the second the box itself.
    // The undo before this made the document clean, so the check below would notice a value
    // written by either key.
    QTest::keyClick(box->view(), Qt::Key_Escape);
    QTest::keyClick(box, Qt::Key_Escape);
    test::pump(5);
    EXPECT_FALSE(editor<QComboBox>());
    EXPECT_EQ(value(4, "tSpon"), "-1");
    EXPECT_TRUE(document.is_clean());

    // A group of a binary signal: the whole device is the empty value.
    open("b", {"descName", "nIOA", "tGI", "tSpon", "nGroup", "dataLabel"});
    // Row 1 is entry 3, whose stored group 2 is shown as "Group 2". Choosing "All device" stores
    // an empty string and not a number.
    click_cell(1, "nGroup");
    box = editor<QComboBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->count(), 17);
    EXPECT_EQ(box->currentText(), "Group 2");
    choose(box, "All device");
    EXPECT_EQ(value(3, "nGroup"), "");

    click_cell(0, "descName");
    EXPECT_FALSE(editor<QComboBox>());
    EXPECT_FALSE(editor<QLineEdit>()) << "read-only cells open no editor";
}

TEST_F(Iec104TableTest, TextEntriesCheckWhatIsTyped) {
    // Set before the frame is opened, so its cells open text entries for fields that had choice
    // lists in the test above.
    mode = QStringLiteral("entry");
    open("f", kAnalogColumns);
    struct Case {
        int row;
        const char* field;
        const char* typed;
        std::size_t entry;
        const char* stored;  // nullptr: refused, the entry stays open
    } cases[] = {
        {0, "tGI", "007", 1, "7"},   {0, "tGI", "1.5", 1, nullptr}, {1, "vDb", "0,5", 4, nullptr},
        {1, "vDb", ".5", 4, "0.5"},  {0, "vDb", "2", 1, "2.0"},     {0, "nGroup", "-0", 1, "0"},
        {1, "dataLabel", "  feeder 4 ", 4, "feeder 4"},
    };
    // Accepted texts are stored in a normal form: "007" becomes "7", ".5" becomes "0.5", "2"
    // becomes "2.0" in a deadband, and a comment loses its outer blanks. A fraction for tGI and a
    // decimal comma are refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- '" + c.typed + "'");
        // Read anew for each case, because the cases share one configuration: the refused "1.5"
        // has to leave the "7" written by the case before it.
        const std::string before = value(c.entry, c.field);
        click_cell(c.row, c.field);
        QLineEdit* entry = editor<QLineEdit>();
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->selectedText().toStdString(), before) << "the whole text is selected";
        QTest::keyClicks(entry, QString::fromUtf8(c.typed));
        QTest::keyClick(entry, Qt::Key_Return);
        test::pump(5);
        if (c.stored) {
            EXPECT_EQ(value(c.entry, c.field), c.stored);
            EXPECT_FALSE(editor<QLineEdit>());
        } else {
            EXPECT_EQ(value(c.entry, c.field), before);
            // Comparing pointers shows that it is the same editor and not a new one opened over
            // the cell. Its text is selected again, so the next key would replace the refused
            // input.
            ASSERT_EQ(editor<QLineEdit>(), entry) << "a refused text keeps the entry open";
            EXPECT_EQ(entry->selectedText(), QString::fromUtf8(c.typed));
            // Closes the entry that stayed open, so the next case starts with no editor over the
            // table.
            QTest::keyClick(entry, Qt::Key_Escape);
            test::pump(5);
            EXPECT_FALSE(editor<QLineEdit>());
        }
    }
}

TEST_F(Iec104TableTest, UpAndDownWriteAndMoveTheEntry) {
    open("b", {"descName", "nIOA", "tGI", "tSpon", "nGroup", "dataLabel"});
    click_cell(0, "dataLabel");
    QLineEdit* entry = editor<QLineEdit>();
    ASSERT_TRUE(entry);
    QTest::keyClicks(entry, "x");
    // One key does two things: it writes "x" to row 0, which is entry 0, and opens an entry on row
    // 1, which is entry 3.
    QTest::keyClick(entry, Qt::Key_Down);
    test::pump(10);
    EXPECT_EQ(value(0, "dataLabel"), "x");
    // Moving on opens another editor, so the old pointer must not be used any more; it is fetched
    // again after each move.
    entry = editor<QLineEdit>();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), "bay 3") << "the entry opened on the next row";
    // The text of the new entry is selected like that of the first, so "y" replaces "bay 3" and is
    // not added to it.
    QTest::keyClicks(entry, "y");
    QTest::keyClick(entry, Qt::Key_Down);
    test::pump(10);
    EXPECT_EQ(value(3, "dataLabel"), "y");
    entry = editor<QLineEdit>();
    ASSERT_TRUE(entry) << "on the last row it opens there again";
    EXPECT_EQ(entry->text(), "y");
    QTest::keyClick(entry, Qt::Key_Up);
    test::pump(10);
    ASSERT_TRUE(editor<QLineEdit>());
    EXPECT_EQ(editor<QLineEdit>()->text(), "x");
}

TEST_F(Iec104TableTest, AHeadingSortsTheSignalListBothWays) {
    open(std::nullopt, kvx::IEC104TableConfig::visible_columns());
    click_heading("nIOA");
    // Addresses are ordered as numbers: as text, "2001" would come before "300". The signal list
    // itself is rearranged and not just the view, which is why the sort is an undo step.
    EXPECT_EQ(list("nIOA"), (std::vector<std::string>{"100", "300", "2001", "2002", "5001", "5002"}));
    EXPECT_EQ(model()->index(0, column_of("descName")).data().toString(), "Earth switch");
    EXPECT_EQ(config.history().undo_name(), "sort signals");
    // A second click on the same heading turns the order round; the click on vDb after it starts
    // with ascending order again.
    click_heading("nIOA");
    EXPECT_EQ(list("nIOA"), (std::vector<std::string>{"5002", "5001", "2002", "2001", "300", "100"}));
    EXPECT_TRUE(table()->sort_descending());
    click_heading("vDb");
    EXPECT_EQ(list("vDb"), (std::vector<std::string>{"0.5", "", "", "", "", ""})) << "empty deadbands after the numbers";

    // The analog table shows the sorted order too, and undo brings back the last one.
    document.undo();
    EXPECT_EQ(list("nIOA").front(), "5002");
    open("f", kAnalogColumns);
    EXPECT_EQ(model()->index(0, column_of("descName")).data().toString(), "Voltage Ua");
    // Two sorts by address are left of the three. Taking back both restores the order of the file,
    // and the open table follows without being reopened.
    document.undo();
    document.undo();
    EXPECT_EQ(model()->index(0, column_of("descName")).data().toString(), "Current Ia");
    EXPECT_TRUE(document.is_clean());
}

}  // namespace
}  // namespace kvx::gui
