// The datasets page driven as a user does: clicks on the marks of signal rows,
// the FC boxes, the name entry and the +/- buttons. Every command is one step
// of the document's history, the marks follow ticks and undo, and the member
// list keeps to the device's limit.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <filesystem>
#include <memory>
#include <vector>

#include <QTextEdit>

#include <kvx/core/translate.hpp>
#include <kvx/scl/iec61850_config.hpp>

#include "document/config_document.hpp"
#include "gui_test_support.hpp"
#include "iec61850/datasets_view.hpp"
#include "iec61850/hover_select_list.hpp"
#include "iec61850/signal_selection_model.hpp"
#include "qt_print.hpp"
#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;
using kvx::scl::SignalItem;
using kvx::scl::SignalKind;

// Drives the datasets page with clicks and keys and looks at each edit from several sides: the
// FCDA elements in the XML, the marks of the signal rows, the member list with its counter, and
// the undo history. SetUp only loads the configuration; open_view must be called before any helper
// that touches the page, and a test may alter the configuration in between. A typical test finds a
// signal with row, ticks it with click_mark and reads the result with members, mark and list_rows.
// Message boxes are answered by handlers that have to be armed before the click that opens them.
const fs::path TEMPLATE_CID = fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030100/INIT.CID";

// The document and the page stay null until open_view runs. The member limit test uses that gap to
// change maxAttributes before the page exists.
class DatasetsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::use_source_resources();
        kvx::set_language("EN");
        config = scl::Iec61850Config::from_file(TEMPLATE_CID);
        // Tests rely on a dataset named MMSDIRECT being there, both as a protected one and as a
        // name that is already taken.
        config->nameplate.ensure_mmsdirect_dataset_for_velt();
    }
    void open_view() {
        // Drops steps recorded while the configuration was prepared, so that a history size of 0
        // means the page has changed nothing and undo stops at the opened state.
        config->history.clear();
        document = std::make_unique<ConfigDocument>(config->history);
        view = std::make_unique<Iec61850DatasetsFrame>(*config, document.get());
        view->resize(1500, 800);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        test::pump(250);  // the sashes are placed after 200 ms
    }
    void TearDown() override {
        view.reset();
        kvx::set_language("UA");
    }

    /// The signal row of an LN (by LN name) or below it (DO path, DA path).
    const SignalItem* row(const std::string& ld, const std::string& ln, const std::string& do_name = {},
                          const std::string& da_name = {}) const {
        // Matches on the logical device and node first, then on the level wanted. With no do_name
        // the LN row itself is returned. With do_name alone the empty da_name matches the DO row,
        // and "PhyHealth" with "stVal" gives the attribute row.
        for (const SignalItem* i : view->signal_model()->items().items()) {
            if (i->ldInst != ld || i->lnName != ln) continue;
            if (do_name.empty() && i->kind == SignalKind::ln) return i;
            if (!do_name.empty() && i->doName == do_name && i->daName == da_name && i->kind != SignalKind::ln) return i;
        }
        ADD_FAILURE() << "no signal row " << ld << "/" << ln << " " << do_name << " " << da_name;
        return nullptr;
    }
    QModelIndex index(const SignalItem* item) const { return view->signal_model()->index_of(item); }
    /// A left click on the row's selection mark.
    void click_mark(const SignalItem* item) {
        const QModelIndex at = index(item);
        // A row under a closed parent has an empty rectangle, so each ancestor is opened first.
        for (QModelIndex up = at.parent(); up.isValid(); up = up.parent()) view->signal_tree()->expand(up);
        view->signal_tree()->scrollTo(at);
        // Read after scrolling, because scrolling moves the row within the viewport.
        const QRect rect = view->signal_tree()->visualRect(at);
        // Six pixels from the left edge of the cell, at mid-height, lands on the mark and not on
        // the text.
        QTest::mouseClick(view->signal_tree()->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 6, rect.center().y()));
    }
    // Asks the model for the state, so the result does not depend on the row being visible.
    SelectionState mark(const SignalItem* item) const { return view->signal_model()->state(*item); }
    /// The FCDA elements of a DataSet, as "LD/LN DO[.DA] FC" lines.
    QStringList members(const std::string& dataset) const {
        // Collects in document order, so comparisons with this list also check how members are
        // sorted. The dot and daName appear only when the attribute exists: a whole DO reads
        // "LD0/LPHD1 PhyHealth ST", one attribute "LD0/LPHD1 PhyHealth.stVal ST".
        QStringList out;
        for (pugi::xml_node ds : config->find_all(config->root(), "DataSet"))
            if (dataset == ds.attribute("name").value())
                for (pugi::xml_node f : config->children(ds, "FCDA"))
                    out << QStringLiteral("%1/%2%3%4 %5 %6")
                               .arg(f.attribute("ldInst").value(), f.attribute("prefix").value(),
                                    f.attribute("lnClass").value(), f.attribute("lnInst").value(),
                                    QString::fromUtf8(f.attribute("doName").value()) +
                                        (f.attribute("daName") ? QStringLiteral(".") + f.attribute("daName").value() : QString()),
                                    f.attribute("fc").value());
        return out;
    }
    // The shown form puts the FC between the node and the DO: "LD0/LPHD1 PhyHealth.q ST" in the
    // XML appears here as "LD0/LPHD1$ST$PhyHealth$q$".
    QStringList list_rows() const {
        QStringList out;
        for (int r = 0; r < view->fcda_list()->count(); ++r) out << view->fcda_list()->item(r)->text();
        return out;
    }
    void click_add() { QTest::mouseClick(view->add_button(), Qt::LeftButton); }
    // The name is only typed, not committed; callers press Return themselves. An empty text still
    // clears the field through Backspace.
    void type_name(const QString& text) {
        QLineEdit* entry = view->name_entry();
        entry->setFocus();
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_Backspace);
        QTest::keyClicks(entry, text);
    }
    bool has_dataset(const std::string& name) const {
        for (pugi::xml_node ds : config->find_all(config->root(), "DataSet"))
            if (name == ds.attribute("name").value()) return true;
        return false;
    }
    /// Answers the next message box with `answer` and keeps its text.
    void answer_next_box(bool answer, QString* text = nullptr) { answer_boxes({answer}, text); }
    /// Answers the next message boxes in turn; `text` keeps the last one's.
    static void answer_boxes(std::vector<bool> answers, QString* text) {
        // Each handler answers one box and then arms a handler for the rest, so the recursion ends
        // when the list is empty. The answers are captured by value because the handler runs after
        // this call has returned; the string behind text must still be alive then.
        if (answers.empty()) return;
        test::when_window_shown<AppMessageBox>([answers, text](AppMessageBox* box) {
            if (text) *text = box->message_view()->toPlainText();
            // This box is finished before the next wait is armed, so the next answer goes to the
            // following box.
            box->finish_with(answers.front());
            answer_boxes(std::vector<bool>(answers.begin() + 1, answers.end()), text);
        });
    }
    /// A click on the dataset's row of the LN tree.
    void click_dataset(const QString& name) {
        QAbstractItemModel* model = view->ln_tree()->model();
        // Searches all levels below the first row for the exact text and stops at one hit. A
        // failed ASSERT leaves only this helper, not the test, which is why some tests check
        // current_dataset again after the click.
        const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, "DataSet: " + name, 1,
                                                   Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        for (QModelIndex up = found[0].parent(); up.isValid(); up = up.parent()) view->ln_tree()->expand(up);
        view->ln_tree()->scrollTo(found[0]);
        const QRect rect = view->ln_tree()->visualRect(found[0]);
        QTest::mouseClick(view->ln_tree()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // The order of declaration makes the page go before the document, and the document before the
    // configuration whose history it uses.
    std::unique_ptr<scl::Iec61850Config> config;
    std::unique_ptr<ConfigDocument> document;
    std::unique_ptr<Iec61850DatasetsFrame> view;
};

TEST_F(DatasetsViewTest, OpensOnTheFirstDatasetWithItsMembersMarked) {
    open_view();
    ASSERT_TRUE(view->current_dataset());
    EXPECT_EQ(view->current_dataset()->name, "DS_STATUS");
    EXPECT_EQ(view->name_entry()->text(), "DS_STATUS");
    EXPECT_EQ(view->fcda_label()->text(), "FCDA List (14/100)");
    EXPECT_EQ(list_rows().front(), "LD0/LPHD1$ST$PhyHealth$") << "the shown path ends in $";
    // A member that names a DO and an FC covers the attributes of that FC only. The mark of a DO
    // is therefore worked out from its attributes, and the mark of an LN from what lies below it:
    // full coverage gives checked, some coverage partial, none empty.
    EXPECT_EQ(mark(row("LD0", "LPHD1", "PhyHealth")), SelectionState::checked) << "all its attributes are ST";
    EXPECT_EQ(mark(row("LD0", "GGIO1", "Ind1")), SelectionState::partial) << "its d (DC) is not under the ST member";
    EXPECT_EQ(mark(row("LD0", "GGIO1", "Ind1", "d")), SelectionState::empty);
    EXPECT_EQ(mark(row("LD0", "GGIO1", "Ind1", "stVal")), SelectionState::checked);
    EXPECT_EQ(mark(row("LD0", "GGIO1")), SelectionState::partial) << "Beh of GGIO1 is not a member";
    EXPECT_EQ(mark(row("LD0", "GGIO2", "SPCSO1")), SelectionState::partial);
    EXPECT_EQ(mark(row("LD0", "LLN0")), SelectionState::empty);
    EXPECT_EQ(view->ln_tree()->currentIndex().data().toString(), "DataSet: DS_STATUS");
}

TEST_F(DatasetsViewTest, TickingAndUntickingAtEveryLevelMarksTheRows) {
    open_view();
    click_add();
    ASSERT_EQ(view->current_dataset()->name, "dsNew");
    EXPECT_EQ(config->history.undo_name(), "add dataset");
    // These pointers are fetched once and used through all edits and undos below, so the model has
    // to keep its items while the marks change.
    const SignalItem* ln = row("LD0", "LPHD1");
    const SignalItem* health = row("LD0", "LPHD1", "PhyHealth");
    const SignalItem* st_val = row("LD0", "LPHD1", "PhyHealth", "stVal");
    const SignalItem* q = row("LD0", "LPHD1", "PhyHealth", "q");

    click_mark(st_val);  // DA level
    EXPECT_EQ(members("dsNew"), QStringList{"LD0/LPHD1 PhyHealth.stVal ST"});
    EXPECT_EQ(mark(st_val), SelectionState::checked);
    EXPECT_EQ(mark(health), SelectionState::partial);
    EXPECT_EQ(mark(ln), SelectionState::partial);
    EXPECT_EQ(config->history.undo_name(), "change dataset members");

    click_mark(health);  // DO level: its leaves of one FC become one member
    // The DO member replaces the stVal member instead of joining it, so the list still has one
    // entry and nothing is covered twice.
    EXPECT_EQ(members("dsNew"), QStringList{"LD0/LPHD1 PhyHealth ST"});
    EXPECT_EQ(mark(health), SelectionState::checked);
    EXPECT_EQ(mark(q), SelectionState::checked);

    // stVal has no member of its own at this point and is checked only through the DO. Removing it
    // from stVal, q and t leaves the two members expected below.
    click_mark(st_val);  // a DA inside a ticked DO: the DO splits into its other leaves
    EXPECT_EQ(members("dsNew"), (QStringList{"LD0/LPHD1 PhyHealth.q ST", "LD0/LPHD1 PhyHealth.t ST"}));
    EXPECT_EQ(mark(st_val), SelectionState::empty);
    EXPECT_EQ(mark(health), SelectionState::partial);

    // The LN is partial here, and a click on a partial row completes it. Only a click on a checked
    // row clears it, as the second click shows.
    click_mark(ln);  // LN level: every DO of the LN by FC
    EXPECT_EQ(mark(ln), SelectionState::checked);
    EXPECT_EQ(mark(st_val), SelectionState::checked);
    // The count is kept instead of fixed in the test, and serves again at the end to show that
    // undo restores the full set.
    const int whole_ln = members("dsNew").size();
    EXPECT_GE(whole_ln, 3);

    click_mark(ln);  // and out again
    EXPECT_EQ(members("dsNew"), QStringList{});
    EXPECT_EQ(mark(ln), SelectionState::empty);
    EXPECT_EQ(mark(health), SelectionState::empty);

    // IED and LD rows carry no mark and tick nothing.
    const std::size_t steps = config->history.size();
    // The list holds pointers, so front()[0] is the first item itself and the address taken is
    // that item's.
    click_mark(&view->signal_model()->items().items().front()[0]);
    EXPECT_EQ(config->history.size(), steps);

    // Space ticks the selected row; Ctrl+Z-like undo walks the marks back.
    view->signal_tree()->setCurrentIndex(index(q));
    view->signal_tree()->setFocus();
    QTest::keyClick(view->signal_tree(), Qt::Key_Space);
    EXPECT_EQ(members("dsNew"), QStringList{"LD0/LPHD1 PhyHealth.q ST"});
    EXPECT_EQ(list_rows(), QStringList{"LD0/LPHD1$ST$PhyHealth$q$"});
    document->undo();
    EXPECT_EQ(mark(q), SelectionState::empty);
    // An empty dataset keeps its place on the page, and the label says that it is not saved in
    // that state.
    EXPECT_EQ(view->fcda_label()->text(), "FCDA List (0/100) - empty, not saved until it has members");
    // The click on the IED row recorded no step, so the second undo reaches the unticking of the
    // LN directly.
    document->undo();  // the LN unticked
    EXPECT_EQ(mark(ln), SelectionState::checked);
    EXPECT_EQ(members("dsNew").size(), whole_ln);
}

TEST_F(DatasetsViewTest, UntickedFcLeavesTheDocumentButNotTheCounter) {
    open_view();
    click_add();
    const SignalItem* mod = row("LD0", "LLN0", "Mod");
    // One click on a DO gives one member per FC found among its attributes, with CF sorted before
    // ST.
    click_mark(mod);  // ST and CF members of Mod
    EXPECT_EQ(members("dsNew"), (QStringList{"LD0/LLN0 Mod CF", "LD0/LLN0 Mod ST"}));
    QCheckBox* cf = view->fc_checkbox("CF");
    ASSERT_TRUE(cf);
    EXPECT_EQ(cf->text(), "CF - Configuration");
    ASSERT_TRUE(view->fc_checkbox("ST"));
    EXPECT_EQ(view->fc_checkbox("ST")->text(), "ST - Status information");

    // The click is placed near the left edge, where the box is drawn, because the centre of a
    // stretched widget may lie outside the area that reacts.
    QTest::mouseClick(cf, Qt::LeftButton, {}, QPoint(8, cf->height() / 2));
    EXPECT_FALSE(cf->isChecked());
    EXPECT_EQ(members("dsNew"), QStringList{"LD0/LLN0 Mod ST"});
    // The CF member leaves the XML and the list but is still held by the page, so the count stays
    // at 2 and a new tick of the FC can bring it back.
    EXPECT_EQ(view->fcda_label()->text(), "FCDA List (2/100)") << "the counter counts every member";
    EXPECT_EQ(list_rows(), QStringList{"LD0/LLN0$ST$Mod$"});

    // A tick elsewhere keeps CF unticked.
    click_mark(row("LD0", "LPHD1", "PhyHealth"));
    EXPECT_FALSE(view->fc_checkbox("CF")->isChecked());
    EXPECT_EQ(members("dsNew"), (QStringList{"LD0/LLN0 Mod ST", "LD0/LPHD1 PhyHealth ST"}));

    QTest::mouseClick(view->fc_checkbox("CF"), Qt::LeftButton, {}, QPoint(8, cf->height() / 2));
    // The CF member returns without Mod being ticked again, and takes its sorted place before the
    // member added in the meantime.
    EXPECT_EQ(members("dsNew"), (QStringList{"LD0/LLN0 Mod CF", "LD0/LLN0 Mod ST", "LD0/LPHD1 PhyHealth ST"}));
}

TEST_F(DatasetsViewTest, TheMemberLimitRefusesATickThatWouldPassIt) {
    // Lowered before the page is opened, so the counter shows 2 as the limit from the start.
    config->find_first(config->root(), "ConfDataSet").attribute("maxAttributes").set_value("2");
    open_view();
    click_add();
    click_mark(row("LD0", "LPHD1", "PhyHealth"));
    EXPECT_EQ(view->fcda_label()->text(), "FCDA List (1/2)");
    QString warning;
    // Armed before the click, since the box opens while that click is being handled.
    answer_next_box(true, &warning);
    // 1 present plus 2 new makes 3, over the limit of 2. The tick is refused as a whole: the one
    // member that would still fit is not added either.
    click_mark(row("LD0", "LLN0", "Mod"));  // two more members
    EXPECT_EQ(warning, "DataSet attribute limit reached. Maximum allowed FCDA: 2.");
    EXPECT_EQ(members("dsNew"), QStringList{"LD0/LPHD1 PhyHealth ST"});
    EXPECT_EQ(view->fcda_label()->text(), "FCDA List (1/2)");
    // 1 + 1 equals the limit, which is allowed. Ticking a single attribute keeps the addition to
    // one member.
    click_mark(row("LD0", "LPHD1", "Proxy", "stVal"));  // one more fits
    EXPECT_EQ(view->fcda_label()->text(), "FCDA List (2/2)");
}

TEST_F(DatasetsViewTest, NamesAreCheckedAsTypedAndRenamesFollowTheReferences) {
    open_view();
    // This dataset is the one the GSE control block refers to, so renaming it also has a reference
    // to update.
    click_dataset("DS_TRIP");
    ASSERT_EQ(view->current_dataset()->name, "DS_TRIP");
    struct Case {
        QString typed;
        const char* style;
    };
    // The rejected names start with a digit, are empty, belong to the protected dataset, are used
    // by another dataset, or are too long at 33 letters.
    const Case cases[] = {
        {"1abc", "Error.TEntry"},       {"", "Error.TEntry"},
        {"MMSDIRECT", "Error.TEntry"},  {"DS_EVENTS", "Error.TEntry"},
        {"ds_trip_2", "Normal.TEntry"}, {QString(33, 'a'), "Error.TEntry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type_name(c.typed);
        EXPECT_EQ(style_name(view->name_entry()), c.style);
        // Only rejected names are committed here. The valid "ds_trip_2" is left uncommitted, so
        // the dataset is still DS_TRIP for the case after it.
        if (QString(c.style) == "Error.TEntry") {
            QTest::keyClick(view->name_entry(), Qt::Key_Return);
            EXPECT_EQ(view->name_entry()->text(), "DS_TRIP") << "a rejected name is put back";
            EXPECT_TRUE(has_dataset("DS_TRIP"));
        }
    }
    type_name("dsTrip");
    QTest::keyClick(view->name_entry(), Qt::Key_Return);
    EXPECT_TRUE(has_dataset("dsTrip"));
    // The reference changes in the same step as the name, so the single undo below can take the
    // rename back as a whole.
    EXPECT_STREQ(config->find_first(config->root(), "GSEControl").attribute("datSet").value(), "dsTrip");
    EXPECT_EQ(view->ln_tree()->currentIndex().data().toString(), "DataSet: dsTrip");
    EXPECT_EQ(config->history.undo_name(), "rename dataset");
    document->undo();
    EXPECT_EQ(view->name_entry()->text(), "DS_TRIP");
    EXPECT_EQ(view->ln_tree()->currentIndex().data().toString(), "DataSet: DS_TRIP");
}

TEST_F(DatasetsViewTest, MmsdirectIsProtected) {
    open_view();
    click_dataset("MMSDIRECT");
    ASSERT_EQ(view->current_dataset()->name, "MMSDIRECT");
    EXPECT_TRUE(view->name_entry()->isReadOnly());
    EXPECT_FALSE(view->delete_button()->isEnabled());
    // A read-only entry ignores these keys, and Return then has nothing new to write.
    type_name("Other");
    QTest::keyClick(view->name_entry(), Qt::Key_Return);
    EXPECT_TRUE(has_dataset("MMSDIRECT"));
    // Also depends on open_view having cleared the history after the dataset was prepared.
    EXPECT_EQ(config->history.size(), 0u);
}

TEST_F(DatasetsViewTest, AddAndDeleteWithReferencesAndUndo) {
    open_view();
    click_add();
    click_add();
    // The first new dataset already holds the name dsNew, so the second gets a number appended.
    EXPECT_EQ(view->current_dataset()->name, "dsNew1");
    // A referenced dataset stays, whatever the answer; the user is told why.
    click_dataset("DS_TRIP");
    QString used;
    // Two boxes appear in turn, and since each answer overwrites the text, the string ends up with
    // the message about the references.
    answer_boxes({true, true}, &used);
    QTest::mouseClick(view->delete_button(), Qt::LeftButton);
    EXPECT_EQ(used, "DataSet 'DS_TRIP' is used by:\n- GSEControl: gcbTrip\n\nRemove references before deleting.");
    EXPECT_TRUE(has_dataset("DS_TRIP"));

    click_dataset("dsNew1");
    answer_next_box(true);
    QTest::mouseClick(view->delete_button(), Qt::LeftButton);
    EXPECT_FALSE(has_dataset("dsNew1"));
    EXPECT_EQ(view->current_dataset()->name, "dsNew") << "the previous dataset of the LN is shown";
    EXPECT_EQ(config->history.undo_name(), "delete dataset");
    document->undo();
    EXPECT_TRUE(has_dataset("dsNew1"));
    // The refused deletion recorded no step, so after the delete is undone these two undos remove
    // dsNew1 and then dsNew.
    document->undo();
    document->undo();
    EXPECT_FALSE(has_dataset("dsNew"));
    // Undoing the creation of the shown dataset leaves none selected, and the name entry is
    // disabled.
    ASSERT_FALSE(view->current_dataset());
    EXPECT_FALSE(view->name_entry()->isEnabled());
}

}  // namespace
}  // namespace kvx::gui
