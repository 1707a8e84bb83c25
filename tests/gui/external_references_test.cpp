// The external references page and the IED manager in the real main window
// with real clicks: which local inputs and external signals are offered, the
// pairing with its refusals, the focus on a pair, removal, the filter, the
// import of chosen IEDs of a substation file, removal of an IED with undo, and
// the online read of a simulated device over MMS.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>

#include <kvx/core/atomic_file.hpp>
#include <kvx/core/translate.hpp>
#include <kvx/protocols/iec61850_protocol.hpp>
#include <kvx/scl/iec61850_config.hpp>

#include "actions/config_actions_controller.hpp"
#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "document/config_document.hpp"
#include "gui_test_support.hpp"
#include "iec61850/external_ied_manager_dialog.hpp"
#include "iec61850/external_ied_picker_dialog.hpp"
#include "iec61850/external_reference_models.hpp"
#include "iec61850/external_references_frame.hpp"
#include "model_print.hpp"
#include "test_support.hpp"
#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/ip_combo_box.hpp"
#include "widgets/log_frame.hpp"

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;
using kvx::test::TempDir;
using test::when_window_shown;

// Both roots come from macros that the build defines as string literals. The tests read the
// template and write only copies of it into temporary folders, so the source tree stays unchanged.
const fs::path TEMPLATE_CID = fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030101/INIT.CID";
const fs::path PUBLISHERS_SCD = fs::path(KVX_TEST_DATA_DIR) / "scl/goose_publishers.scd";

/// The proxy (or model) index whose display text is `text`, depth first.
QModelIndex find_text(const QAbstractItemModel& model, const QString& text, const QModelIndex& parent = {}) {
    // A row is compared before its children, and only column 0 is descended. The comparison is
    // exact, so the leading spaces in texts such as " DO: Tr (ST)" have to be given.
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        if (index.data().toString() == text) return index;
        if (QModelIndex found = find_text(model, text, index); found.isValid()) return found;
    }
    // The invalid index means "not found". The filter test relies on this to check that a row is
    // hidden.
    return {};
}

/// The row of `text` below the row of `under` (paths repeat their last parts).
QModelIndex find_below(const QAbstractItemModel& model, const QString& under, const QString& text) {
    // The attribute text alone is ambiguous: " DA: stVal [BOOLEAN]" stands below both BlkOpn and
    // Ind1 in BAYA's tree. The parent row is found first and the search goes on from there.
    return find_text(model, text, find_text(model, under));
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper, and the
// calling test goes on.
void click(QAbstractItemView* view, const QModelIndex& index) {
    ASSERT_TRUE(index.isValid());
    // visualRect of a row outside the visible part lies outside the viewport, so without the
    // scroll the click would miss it. The rectangle is in viewport coordinates, which is why the
    // viewport gets the click and not the view.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

/// Answers the next message box shown while it lives with `answer` and keeps
/// its text (polled, so it also answers inside a modal window's loop).
struct BoxAnswer {
    // The handler captures `this`, so the object has to stay where it was built. It must exist
    // before the action that opens the box, because that action may not return until the box is
    // answered.
    explicit BoxAnswer(bool answer) {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            if (auto* box = test::shown_window<AppMessageBox>()) {
                // Stopping first limits each object to one box, and the text is read while the box
                // is still open. A `text` that stays empty tells the caller that no box was
                // answered.
                timer.stop();
                text = box->message_view()->toPlainText();
                box->finish_with(answer);
            }
        });
        // Ticks arrive only while an event loop runs, either the box's own or the one inside
        // test::pump. Destroying the object ends the polling.
        timer.start();
    }
    QTimer timer;
    QString text;
};

// Gives each test its own folder, main window and loaded configuration with a local IED called
// DEV1. The references page is not opened here, because a test may want external IEDs in the
// configuration before the page is built.
class ExternalReferencesTest : public ::testing::Test {
protected:
    // Resources, language and theme are set before any widget exists. The tests compare English
    // texts and row heights, so both depend on this order.
    void SetUp() override {
        test::use_source_resources();
        kvx::set_language("EN");
        set_theme("light");
        // The window loads this copy from the temporary folder, not the template itself.
        dir.write("DEV1.cid", read_file_bytes(TEMPLATE_CID));
        master = std::make_unique<AppWindow>();
        master->resize(1400, 900);
        // The frame gets the window as its parent and the fixture never deletes it. `app` is a
        // borrowed pointer that is of no use once `master` is reset.
        app = new MainFrame(master.get(), settings, [] {}, false);
        master->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(master.get()));
        ConfigActionsController::load_from_path(*app, dir.path() / "DEV1.cid");
        // Stops the test here if the file did not load as an IEC 61850 configuration. The later
        // calls dereference config() without a check.
        ASSERT_TRUE(config());
        // The template's IED is called TEMPLATE. The expected addresses, such as
        // DEV1$LD0$GSBIGGIO1$Ind1$subVal, start with the name given here.
        config()->rename_local_ied("DEV1");
    }
    // The page goes first because it was built on references to the configuration and the main
    // frame, which end with the window. The language is set back because it would otherwise carry
    // over to later tests in the same process.
    void TearDown() override {
        page.reset();
        master.reset();
        kvx::set_language("UA");
    }

    // Returns null when there is no protocol or it is of another kind, since dynamic_cast passes
    // null through. The result is borrowed from the protocol and is looked up afresh on each call.
    kvx::scl::Iec61850Config* config() {
        auto* p = dynamic_cast<kvx::IEC61850Protocol*>(app->protocol());
        return p ? p->data.get() : nullptr;
    }
    // Needs the configuration loaded by SetUp. Tests that want publishers on the page from the
    // start call import_publishers before this.
    void open_page() {
        page = std::make_unique<Iec61850ExternalReferencesFrame>(*config(), *app, app->document());
        page->resize(1300, 800);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    // Puts the IEDs straight into the configuration, without the manager dialog. BAYA goes in
    // first, and the tests expect it to be the one selected when the page opens.
    void import_publishers() {
        for (const char* name : {"BAYA", "BAYB"}) {
            auto record = kvx::scl::ExternalFileImporter::build_runtime_external_ied(
                *kvx::scl::Iec61850Config::from_file(PUBLISHERS_SCD), name);
            ASSERT_TRUE(record);
            ASSERT_EQ(config()->runtime.import_external_ied_runtime(*record), kvx::scl::ExternalImportStatus::imported);
        }
    }
    // For "Ind1" this looks for the row "DO: Ind1" and then for its subVal row. The index belongs
    // to local_model, which the local view shows directly, so it can be passed to click as it is.
    QModelIndex local(const char* do_name) {
        return find_below(*page->local_model, QStringLiteral("DO: %1").arg(do_name), QStringLiteral(" DA: subVal [BOOLEAN]"));
    }
    // Searches the filter proxy, because that is the model behind the external view. Only the IED
    // chosen in ied_combo has rows there, so a signal of BAYB needs the combo switched first.
    QModelIndex external(const char* under, const char* text) {
        return find_below(*page->external_filter, QString::fromLatin1(under), QString::fromLatin1(text));
    }
    /// Presses Add and answers the warning it may show; its text.
    QString press_add() {
        // The answerer is created before the click, since the warning may hold the click until it
        // is closed. The 50 ms pump leaves room for the 20 ms polling if the box appears only
        // afterwards. An empty result means no warning.
        BoxAnswer box(true);
        QTest::mouseClick(page->add_button, Qt::LeftButton);
        test::pump(50);
        return box.text;
    }
    // Both signals must still be free: choosing a used one makes the page show its existing pair
    // and clears the choice, so add_ready would fail. The empty text from press_add shows that the
    // pair was accepted without a warning.
    void pair(const char* local_do, const char* ext_under, const char* ext_text) {
        click(page->local_view, local(local_do));
        click(page->external_view, external(ext_under, ext_text));
        ASSERT_TRUE(page->add_ready());
        EXPECT_EQ(press_add(), QString());
    }
    /// Ind1 and Ind2 with BAYA's Tr and BlkOpn, Ind3 with BAYB's Ind2.
    void pair_three() {
        // Leaves ied_combo on BAYB, so a test that goes on to look for BAYA's rows has to switch
        // back.
        pair("Ind1", " DO: Tr (ST)", " DA: general [BOOLEAN]");
        pair("Ind2", " DO: BlkOpn (ST)", " DA: stVal [BOOLEAN]");
        page->ied_combo->setCurrentText("BAYB");
        pair("Ind3", " DO: Ind2 (ST)", " DA: stVal [BOOLEAN]");
    }

    // Members are destroyed in reverse order, so the folder and the settings outlive the window
    // that uses them, even without the resets in TearDown.
    TempDir dir{"gui_extref"};
    AppSettings settings;
    std::unique_ptr<AppWindow> master;
    MainFrame* app = nullptr;
    std::unique_ptr<Iec61850ExternalReferencesFrame> page;
};

TEST_F(ExternalReferencesTest, OffersTheSubscriptionInputsAndTheBooleanGooseSignals) {
    import_publishers();
    open_page();
    EXPECT_EQ(page->ld_combo->currentText(), "LD0");
    // The comparison with the printed tree covers only its beginning. The checks on "Beh", "stVal"
    // and the 16 subVal rows cover the rest of it.
    const QString local_tree = test::print_model(*page->local_model);
    // Only GSBIGGIO nodes, no Beh, and below a data object only its subVal.
    EXPECT_TRUE(local_tree.startsWith("IED: DEV1\n  Logical Device: LD0\n    Logical Node: GSBIGGIO1\n      DO: Ind1\n"
                                      "         DA: subVal [BOOLEAN]\n      DO: Ind2\n"))
        << local_tree.toStdString();
    EXPECT_FALSE(local_tree.contains("Beh"));
    EXPECT_FALSE(local_tree.contains("stVal"));
    EXPECT_EQ(local_tree.count("subVal"), 16);

    EXPECT_EQ(page->ied_combo->currentText(), "BAYA");
    // q (Quality) gets no row but keeps its LN and DO; the DO-level member
    // offers only its BOOLEAN attribute.
    EXPECT_EQ(test::print_model(*page->external_filter),
              "IED: BAYA\n"
              "  Logical Device: CTRL\n"
              "    Goose Control Block: GoTrip\n"
              "      Logical Node: PTRC1\n"
              "         DO: Tr (ST)\n"
              "           DA: general [BOOLEAN]\n"
              "      Logical Node: Q0XCBR1\n"
              "         DO: BlkOpn (ST)\n"
              "           DA: stVal [BOOLEAN]\n"
              "      Logical Node: GGIO1\n"
              "         DO: Ind1 (ST)\n"
              "           DA: stVal [BOOLEAN]\n");
    // Nothing has been clicked on either side yet, so there is no pair to add.
    EXPECT_FALSE(page->add_ready());
}

TEST_F(ExternalReferencesTest, TreeRowsHaveTheThemesHeightFromTheFirstLayout) {
    import_publishers();
    open_page();
    // The theme gives tree rows 24 px; the first layout (in the constructor)
    // and a later one (after a change of the document) agree.
    const auto height = [&](QTreeView* view) { return view->visualRect(view->model()->index(0, 0)).height(); };
    const int local_first = height(page->local_view);
    const int external_first = height(page->external_view);
    EXPECT_GE(local_first, 24);
    EXPECT_GE(external_first, 24);
    // Stands in for a change of the document and forces the second layout, which must give the
    // same heights as the first.
    page->reload();
    EXPECT_EQ(height(page->local_view), local_first);
    EXPECT_EQ(height(page->external_view), external_first);
}

TEST_F(ExternalReferencesTest, PairsThreeSignalsAsUndoStepsAndMarksThemUsed) {
    import_publishers();
    open_page();
    pair_three();

    ASSERT_EQ(page->table_model->rowCount(), 3);
    // Printed with its headings; the last column has an empty heading and holds the Remove cells.
    EXPECT_EQ(test::print_model(*page->table_filter, true),
              "Internal Address | External Address | \n"
              "DEV1$LD0$GSBIGGIO1$Ind1$subVal | BAYA$CTRL$PTRC1$Tr$general | Remove\n"
              "DEV1$LD0$GSBIGGIO1$Ind2$subVal | BAYA$CTRL$Q0XCBR1$BlkOpn$stVal | Remove\n"
              "DEV1$LD0$GSBIGGIO1$Ind3$subVal | BAYB$LD0$GGIO1$Ind2$stVal | Remove\n");
    // The row displays only " DA: subVal [BOOLEAN]"; the full address comes from a role of its
    // own.
    EXPECT_TRUE(local(("Ind1")).data(SignalRowModel::AddressRole).toString().endsWith("Ind1$subVal"));
    const auto mark = [&](const QModelIndex& i) { return page->local_model->row(i)->mark; };
    EXPECT_EQ(mark(local("Ind1")), UsageMark::busy);
    EXPECT_EQ(mark(local("Ind4")), UsageMark::free);
    EXPECT_EQ(config()->history.undo_name(), "pair signals");

    // Takes back only the newest of the three pairs, Ind3. The test calls no reload, so the new
    // row count shows that the page reacts to the document itself.
    app->on_undo();
    test::pump();
    EXPECT_EQ(page->table_model->rowCount(), 2) << "the page follows the undo";
    EXPECT_EQ(mark(local("Ind3")), UsageMark::free);
}

TEST_F(ExternalReferencesTest, RefusesWhatCannotBePairedWithItsWarning) {
    import_publishers();
    open_page();
    // The choices build up from here: each press keeps what the earlier clicks selected and gets
    // one step further through the checks.
    EXPECT_EQ(press_add(), "Select internal signal first.");
    click(page->local_view, local("Ind1"));
    EXPECT_EQ(press_add(), "Select external signal first.");
    click(page->external_view, find_text(*page->external_filter, " DO: Ind1 (ST)"));
    EXPECT_EQ(press_add(), "Select external DA/BDA signal.") << "a DO-level member";
    // The external side still holds the data object chosen above, so now both sides are
    // unsuitable. The expected text shows that the internal side is reported first.
    click(page->local_view, find_text(*page->local_model, "DO: Ind1"));
    EXPECT_EQ(press_add(), "Select internal DA/BDA signal.") << "a DO is no signal of its own";
    // None of the refused presses may leave anything in the configuration, not just in the table.
    EXPECT_EQ(config()->extref.get_existing_ext_refs().size(), 0u);
    pair("Ind1", " DO: Tr (ST)", " DA: general [BOOLEAN]");

    // A free input with a subscribed signal: the page shows that pair instead.
    click(page->local_view, local("Ind2"));
    click(page->external_view, external(" DO: Tr (ST)", " DA: general [BOOLEAN]"));
    test::pump();
    // Ind2 was clicked, yet no input counts as chosen: the page moved on to the pair Ind1 has with
    // Tr. This is why the next press asks for an internal signal.
    EXPECT_FALSE(page->local_item());
    EXPECT_EQ(page->internal_entry->text(), "DEV1$LD0$GSBIGGIO1$Ind1$subVal");
    EXPECT_EQ(page->table_view->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(press_add(), "Select internal signal first.");
    EXPECT_EQ(page->table_model->rowCount(), 1) << "nothing was added";

    // The engine's test on its own: a used input is refused even with a free signal.
    click(page->external_view, external(" DO: BlkOpn (ST)", " DA: stVal [BOOLEAN]"));
    test::pump();
    ASSERT_TRUE(page->external_item());
    // Clicking Ind1 would only bring up its pair, so the used input is taken from the model row
    // and handed to the engine directly.
    auto* used_local = page->local_model->row(local("Ind1"))->local;
    EXPECT_EQ(config()->extref.ext_ref_signal_used(used_local, &*page->external_item()), kvx::scl::SignalUse::internal);
}

TEST_F(ExternalReferencesTest, ChoosingAPairedInputShowsItsPairOnBothSidesAcrossIeds) {
    import_publishers();
    open_page();
    page->ied_combo->setCurrentText("BAYB");
    pair("Ind5", " DO: Ind2 (ST)", " DA: stVal [BOOLEAN]");
    // Puts the publisher of the new pair out of view, so that clicking Ind5 has to bring BAYB
    // back.
    page->ied_combo->setCurrentText("BAYA");
    click(page->local_view, local("Ind5"));
    test::pump();
    EXPECT_EQ(page->ied_combo->currentText(), "BAYB") << "switched to the publisher";
    EXPECT_EQ(page->external_entry->text(), "BAYB$LD0$GGIO1$Ind2$stVal");
    const QModelIndexList selected = page->external_view->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().data(SignalRowModel::AddressRole).toString(), "BAYB$LD0$GGIO1$Ind2$stVal");
    // A pair on display is not a choice: the entries show its addresses, but both items are empty
    // and Add has nothing to work with.
    EXPECT_FALSE(page->local_item());
    EXPECT_FALSE(page->external_item());
}

TEST_F(ExternalReferencesTest, TheRemoveCellAsksAndUnpairs) {
    import_publishers();
    open_page();
    pair("Ind1", " DO: Tr (ST)", " DA: general [BOOLEAN]");
    // Taken from the proxy that the table view shows. It serves for both clicks, because answering
    // no leaves the row in place.
    const QModelIndex cell = page->table_filter->index(0, ExtRefTableModel::ACTION_COLUMN);
    {
        // The inner scope ends this answerer before the next one starts, so two of them never wait
        // for the same box.
        BoxAnswer no(false);
        click(page->table_view, cell);
        test::pump(50);
        EXPECT_EQ(no.text, "Delete selected external reference?");
    }
    EXPECT_EQ(page->table_model->rowCount(), 1);
    BoxAnswer yes(true);
    click(page->table_view, cell);
    test::pump(50);
    EXPECT_EQ(page->table_model->rowCount(), 0);
    EXPECT_EQ(config()->history.undo_name(), "unpair signals");
    EXPECT_EQ(page->local_model->row(local("Ind1"))->mark, UsageMark::free);
}

TEST_F(ExternalReferencesTest, TheFilterNarrowsTheGooseTreeAndThePairs) {
    import_publishers();
    open_page();
    pair_three();
    // pair_three left the combo on BAYB, while the rows checked below belong to BAYA.
    page->ied_combo->setCurrentText("BAYA");

    // `pairs` counts the rows left in the table, whichever IED they come from. The two flags
    // concern BAYA's tree only, so "BAYB" keeps one pair, that of Ind3, and hides both data
    // objects.
    struct Case {
        const char* filter;
        int pairs;
        bool blk_opn_shown;
        bool tr_shown;
    };
    const Case cases[] = {
        {"", 3, true, true},
        {"xcbr", 1, true, false},        // signal text, any case
        {"GoTrip", 2, true, true},       // GOOSE control: everything it publishes
        {"DS_IND", 1, false, false},     // dataset of the other IED
        {"BAYB", 1, false, false},       // IED
        {"DO: Tr", 1, false, true},      // a data object: its attribute and its pair with it
        {"no such thing", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // keyClicks adds to what the entry holds, so the previous filter has to go first.
        page->filter_entry->clear();
        QTest::keyClicks(page->filter_entry, QString::fromLatin1(c.filter));
        EXPECT_EQ(page->table_filter->rowCount(), c.pairs);
        EXPECT_EQ(find_text(*page->external_filter, " DO: BlkOpn (ST)").isValid(), c.blk_opn_shown);
        EXPECT_EQ(find_text(*page->external_filter, " DO: Tr (ST)").isValid(), c.tr_shown);
    }
    // Shown rows keep their parents open, and a chosen row that stays shown stays chosen.
    page->filter_entry->clear();
    click(page->external_view, external(" DO: BlkOpn (ST)", " DA: stVal [BOOLEAN]"));
    page->filter_entry->setText("blkopn");
    // The index is looked up again because a plain QModelIndex must not be kept across a change of
    // the model's rows.
    const QModelIndex row = external(" DO: BlkOpn (ST)", " DA: stVal [BOOLEAN]");
    ASSERT_TRUE(row.isValid());
    EXPECT_TRUE(page->external_view->isExpanded(row.parent()));
    EXPECT_TRUE(page->external_view->selectionModel()->isSelected(row));
    // A row that matches shows what lies below it.
    page->filter_entry->setText("Logical Node: PTRC1");
    EXPECT_TRUE(external(" DO: Tr (ST)", " DA: general [BOOLEAN]").isValid());
}

TEST_F(ExternalReferencesTest, ManagerImportsThePickedIedsOfASubstationFileAndRemovalIsUndone) {
    open_page();
    EXPECT_EQ(page->ied_combo->count(), 0);
    bool changed = false;
    // The handler is set up before the click that opens the dialog, because the dialog may run its
    // own event loop inside that click. The same holds for the picker, which is answered while
    // add_from_path is still running.
    when_window_shown<ExternalIedManagerDialog>([&](ExternalIedManagerDialog* dialog) {
        // Picks BAYA and BAYB among the publishers (BAYC publishes nothing).
        when_window_shown<ExternalIedPickerDialog>([](ExternalIedPickerDialog* picker) {
            EXPECT_EQ(test::print_model(*picker->filter, true),
                      "IED | Manufacturer | Type | GOOSE controls\nBAYA | Acme | P1 | 1\nBAYB | Other | Q2 | 1\n");
            picker->table->selectAll();
            QTest::mouseClick(picker->import_button, Qt::LeftButton);
        });
        dialog->add_from_path(PUBLISHERS_SCD);
        EXPECT_EQ(dialog->tree->topLevelItemCount(), 2);
        EXPECT_EQ(dialog->tree->topLevelItem(0)->text(0), "IED: BAYA");
        changed = dialog->result_changed;
        QTest::mouseClick(dialog->close_button, Qt::LeftButton);
    });
    // Opens the manager, which the handler above works through and closes. `changed` is checked
    // only afterwards, which also proves that the handler ran to that point.
    QTest::mouseClick(page->manage_button, Qt::LeftButton);
    test::pump(50);
    EXPECT_TRUE(changed);
    ASSERT_EQ(page->ied_combo->count(), 2);
    EXPECT_EQ(config()->history.undo_name(), "add IED");
    pair("Ind1", " DO: Tr (ST)", " DA: general [BOOLEAN]");

    // Removing BAYA takes its pair and its address entry with it.
    when_window_shown<ExternalIedManagerDialog>([&](ExternalIedManagerDialog* dialog) {
        BoxAnswer yes(true);
        // Row 0 is BAYA, as checked in the first visit. The rectangle supplies the height of the
        // click, and the start of header section 1 plus 20 pixels puts it inside the second
        // column.
        const QRect cell = dialog->tree->visualItemRect(dialog->tree->topLevelItem(0));
        QTest::mouseClick(dialog->tree->viewport(), Qt::LeftButton, {},
                          QPoint(dialog->tree->header()->sectionPosition(1) + 20, cell.center().y()));
        test::pump(50);
        EXPECT_EQ(yes.text, "Delete external IED 'BAYA' and related ExtRef/AccessPoint data?");
        dialog->reject();
    });
    QTest::mouseClick(page->manage_button, Qt::LeftButton);
    test::pump(50);
    EXPECT_EQ(page->ied_combo->count(), 1);
    EXPECT_EQ(page->table_model->rowCount(), 0);
    EXPECT_EQ(config()->extref.get_existing_ext_refs().size(), 0u);
    const std::string saved = config()->prepare_to_save_without_extref();
    EXPECT_EQ(saved.find("BAYA"), std::string::npos) << "nothing of the IED is saved, types included";

    // Sent to the main window and not to the page, which has to follow. One step must restore both
    // the IED and the pair that was removed with it.
    QTest::keyClick(master.get(), Qt::Key_Z, Qt::ControlModifier);
    test::pump();
    EXPECT_EQ(page->ied_combo->count(), 2);
    EXPECT_EQ(page->table_model->rowCount(), 1) << "undo brings the IED back with its pair";
}

TEST_F(ExternalReferencesTest, PickerKeepsItsWidthWithALongFileNameAndReturnImportsAChoice) {
    // Substation files carry long names; the heading gives way in the middle.
    const QString file_name = QString(300, QLatin1Char('x')) + QStringLiteral("_substation.scd");
    // The values follow the picker's columns: name, manufacturer, type and number of GOOSE
    // controls.
    const kvx::scl::PublishingIed baya{"BAYA", "Acme", "P1", 1};
    const kvx::scl::PublishingIed bayb{"BAYB", "Other", "Q2", 2};
    struct Case {
        std::vector<kvx::scl::PublishingIed> publishers;
        std::vector<std::string> taken_by_return;  // a single publisher is chosen already
    };
    // With BAYA alone the import button is enabled at once and Return accepts the dialog. With two
    // publishers nothing is chosen, so Return must neither accept nor pick one.
    const Case cases[] = {{{baya}, {"BAYA"}}, {{baya, bayb}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.publishers.size());
        ExternalIedPickerDialog picker(c.publishers, file_name, master.get());
        // Shown without exec, so the test keeps control and can read result(). That value stays at
        // Rejected until the dialog is accepted.
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        EXPECT_LE(picker.width(), 700);
        EXPECT_EQ(picker.import_button->isEnabled(), !c.taken_by_return.empty());
        QTest::keyClick(picker.filter_entry, Qt::Key_Return);
        EXPECT_EQ(picker.result() == QDialog::Accepted, !c.taken_by_return.empty());
        EXPECT_EQ(picker.chosen(), c.taken_by_return);
    }
}

TEST_F(ExternalReferencesTest, ManagerReadsASimulatedDeviceOnline) {
    // Another device: the template with an IED of its own name.
    std::string cid = read_file_bytes(TEMPLATE_CID);
    const std::string from = "name=\"TEMPLATE\"";
    // Replaces the first match, quotes included. If the template no longer had this name, find
    // would return npos and replace would throw std::out_of_range.
    cid.replace(cid.find(from), from.size(), "name=\"REMOTE\"");
    TempDir device("gui_extref_dev");
    device.write("INIT.CID", cid);
    kvx::test::Simulator sim(device.path());
    // The working directory belongs to the whole process, so it is kept here and put back before
    // the temporary folder is removed.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());  // the settings file is written here

    open_page();
    // Built directly instead of through the manage button, so that the simulator's port can be
    // passed in. It is deleted below, before the page that holds its parent button.
    auto* dialog = new ExternalIedManagerDialog(*config(), *app, page->manage_button, sim.iec61850_port);
    dialog->show();
    dialog->ip_box->set(QStringLiteral("127.0.0.1"));
    QTest::mouseClick(dialog->load_button, Qt::LeftButton);
    // The read finishes while events are processed, so this waits up to 200 times 25 ms, about 5
    // seconds, and stops as soon as the result is in.
    for (int i = 0; i < 200 && !dialog->result_changed; ++i) test::pump(25);
    EXPECT_TRUE(dialog->result_changed);
    EXPECT_EQ(dialog->tree->topLevelItem(0)->text(0), "IED: REMOTE");
    EXPECT_EQ(app->app_settings.ip_address_external.front(), "127.0.0.1");
    EXPECT_TRUE(app->log_frame->text().contains("External IED imported from 127.0.0.1: REMOTE"));

    // The same device again is refused by the importer.
    BoxAnswer box(true);
    QTest::mouseClick(dialog->load_button, Qt::LeftButton);
    for (int i = 0; i < 200 && box.text.isEmpty(); ++i) test::pump(25);
    EXPECT_EQ(box.text, "External IED was not imported. It may already exist or device model is empty.");
    delete dialog;
    fs::current_path(cwd);
    // Gives the page a chance to take in the new IED before the combo is read, as this dialog was
    // not opened by the page itself.
    test::pump();
    EXPECT_EQ(page->ied_combo->currentText(), "REMOTE");
}

TEST_F(ExternalReferencesTest, AnUnreachableDeviceIsReportedAndNotRemembered) {
    open_page();
    // `auto` makes a copy here, so the comparison at the end is with the list as it was before the
    // attempt.
    const auto before = app->app_settings.ip_address_external;
    ExternalIedManagerDialog dialog(*config(), *app, nullptr, 1);  // nothing listens on port 1
    dialog.show();
    dialog.ip_box->set(QStringLiteral("127.0.0.1"));
    BoxAnswer box(true);
    QTest::mouseClick(dialog.load_button, Qt::LeftButton);
    // Waits up to 400 times 25 ms, about 10 seconds, for the connection to fail, and leaves the
    // loop once the box has been answered.
    for (int i = 0; i < 400 && box.text.isEmpty(); ++i) test::pump(25);
    // Only the beginning is compared; if it differs, the whole text is printed with the failure.
    EXPECT_TRUE(box.text.startsWith("IEC61850 MMS connection error")) << box.text.toStdString();
    EXPECT_EQ(app->app_settings.ip_address_external, before);
    EXPECT_FALSE(dialog.result_changed);
}

}  // namespace
}  // namespace kvx::gui
