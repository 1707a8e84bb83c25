// The IEC 61850 pages in the real main window: each section opens its page,
// the device info page sums up the local IED, the TEMPLATE name warning leads
// to the IED name field, and a user's session (rename the IED, set the address,
// add a dataset and tick signals of two logical nodes, save) lands in the file
// and walks back step by step with Ctrl+Z.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include <filesystem>
#include <memory>
#include <vector>

#include <kvx/core/translate.hpp>
#include <kvx/protocols/iec61850_protocol.hpp>
#include <kvx/scl/value_helper.hpp>

#include "actions/config_actions_controller.hpp"
#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "app/shell_parts.hpp"
#include "gui_test_support.hpp"
#include "main_window_fixture.hpp"
#include "iec61850/access_points_view.hpp"
#include "iec61850/datasets_view.hpp"
#include "iec61850/device_info_view.hpp"
#include "iec61850/goose_controls_view.hpp"
#include "iec61850/iec61850_view_controller.hpp"
#include "iec61850/report_controls_view.hpp"
#include "iec61850/signal_selection_model.hpp"
#include "qt_print.hpp"
#include "workspace/workspace_controller.hpp"

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;

// Exercises the IEC 61850 pages inside the main window, where navigation, saving, loading and the
// undo shortcut take part. SetUp opens a copy of the template; open switches to a section and
// returns its page, and type and tick edit it as a user would. Results are read from the page,
// from the configuration behind the frame and, after saving and loading again, from the file. The
// last two tests run one shared check over the trees of several pages, so a new page with a tree
// can be added with one more call.
class Iec61850ViewsTest : public test::MainWindowTest {
protected:
    // Works on a copy named feeder.cid because one of the tests saves its changes.
    void SetUp() override {
        open_copy(fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030100/INIT.CID", "feeder.cid", {1400, 900});
    }

    // The cast is unchecked and relies on an IEC 61850 file being open. Call it again after
    // loading a file, because the reference belongs to the protocol the frame held at that moment.
    scl::Iec61850Config& config() { return *static_cast<IEC61850Protocol*>(frame->protocol())->data; }
    template <class View>
    View* open(const std::string& key) {
        // Events are processed after the switch and before the active frame is read. The
        // dynamic_cast yields null when the section shows a page of another type, so a non-null
        // result also proves that the right page opened.
        frame->shell->workspace->open_menu(key);
        test::pump();
        return dynamic_cast<View*>(frame->shell->workspace->active_frame());
    }
    // Commits with Return, so each call with a new valid value is a finished edit with its own
    // undo step.
    QLineEdit* type(QLineEdit* entry, const QString& text) {
        entry->setFocus();
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_Backspace);
        QTest::keyClicks(entry, text);
        QTest::keyClick(entry, Qt::Key_Return);
        return entry;
    }
    void tick(Iec61850DatasetsFrame* view, const std::string& ln, const std::string& do_name) {
        // Attribute rows carry the same LN and DO names as their DO, so the kind is compared too.
        // The logical device is not, which means the first one holding such an LN is used.
        for (const scl::SignalItem* i : view->signal_model()->items().items())
            if (i->lnName == ln && i->doName == do_name && i->kind == scl::SignalKind::do_) {
                const QModelIndex at = view->signal_model()->index_of(i);
                for (QModelIndex up = at.parent(); up.isValid(); up = up.parent()) view->signal_tree()->expand(up);
                view->signal_tree()->scrollTo(at);
                const QRect rect = view->signal_tree()->visualRect(at);
                QTest::mouseClick(view->signal_tree()->viewport(), Qt::LeftButton, {},
                                  QPoint(rect.left() + 6, rect.center().y()));
                // Stops at the first match, so exactly one row is clicked.
                return;
            }
        ADD_FAILURE() << "no DO " << ln << "." << do_name;
    }
};

TEST_F(Iec61850ViewsTest, EverySectionOfThisIssueOpensItsPage) {
    auto* info = dynamic_cast<Iec61850DeviceInfoFrame*>(frame->shell->workspace->active_frame());
    ASSERT_TRUE(info) << "the default section is the device info page";
    EXPECT_EQ(info->summary_value("manufacturer")->text(), "Vandrelix");
    EXPECT_EQ(info->summary_value("type")->text(), "VELT-F21");
    EXPECT_TRUE(info->summary_value("configRev")->text().endsWith(".x"));
    EXPECT_TRUE(info->services()->toPlainText().contains("ConfDataSet"));
    EXPECT_TRUE(info->services()->toPlainText().contains("• max: 12"));
    EXPECT_TRUE(info->action_button("Export IID"));
    EXPECT_TRUE(open<Iec61850AccessPointsFrame>("access_points"));
    EXPECT_TRUE(open<Iec61850DatasetsFrame>("datasets"));
    // An unknown section key gives a null factory, which a caller can test for.
    EXPECT_EQ(Iec61850ViewController::view_factory("no_such_section"), nullptr);
}

TEST_F(Iec61850ViewsTest, TheTemplateNameWarningLeadsToTheIedNameField) {
    // Called while the device info page is shown, so the section has to be opened before its field
    // can take focus.
    frame->focus_section_field("access_points", "ied_name");
    // The wait covers both the opening of the page and the focus that follows it.
    test::pump(450);
    auto* aps = dynamic_cast<Iec61850AccessPointsFrame*>(frame->shell->workspace->active_frame());
    ASSERT_TRUE(aps);
    ASSERT_TRUE(aps->entry("iedName"));
    EXPECT_TRUE(aps->entry("iedName")->hasFocus());
    EXPECT_EQ(aps->entry("iedName")->selectedText(), "TEMPLATE");
}

TEST_F(Iec61850ViewsTest, ConfigRevisionIsShownWithItsWildcard) {
    EXPECT_EQ(config_revision_text("2.3.1"), "2.3.1.x");
    // The suffix is added only when it is missing, so formatting a text twice changes nothing. An
    // empty revision becomes a dash.
    EXPECT_EQ(config_revision_text("2.3.1.x"), "2.3.1.x");
    EXPECT_EQ(config_revision_text(""), "-");
}

TEST_F(Iec61850ViewsTest, AUsersSessionIsSavedAndWalksBackWithCtrlZ) {
    auto* aps = open<Iec61850AccessPointsFrame>("access_points");
    ASSERT_TRUE(aps);
    type(aps->entry("iedName"), "F21A");
    type(aps->entry("IP"), "10.1.2.3");
    auto* datasets = open<Iec61850DatasetsFrame>("datasets");
    ASSERT_TRUE(datasets);
    QTest::mouseClick(datasets->add_button(), Qt::LeftButton);
    tick(datasets, "LPHD1", "PhyHealth");
    tick(datasets, "GGIO1", "Ind1");
    ASSERT_TRUE(ConfigActionsController::quick_save_to_file(*frame));

    // Loading the file again makes the checks below read what was written to disk and not what was
    // still in memory.
    ConfigActionsController::load_from_path(*frame, file);
    scl::Iec61850Config& saved = config();
    EXPECT_EQ(saved.get_ied_name(), "F21A");
    const pugi::xml_node cap = saved.find_first(saved.root(), "ConnectedAP");
    EXPECT_STREQ(cap.attribute("iedName").value(), "F21A");
    EXPECT_EQ(scl::SclValueHelper::address_map(saved.child(cap, "Address"))["IP"], "10.1.2.3");
    QStringList members;
    for (pugi::xml_node ds : saved.find_all(saved.root(), "DataSet"))
        if (std::string_view(ds.attribute("name").value()) == "dsNew")
            for (pugi::xml_node f : saved.children(ds, "FCDA"))
                members << QString::fromUtf8(f.attribute("lnClass").value()) + f.attribute("lnInst").value() + "." +
                               f.attribute("doName").value() + " " + f.attribute("fc").value();
    // Two ticks give three members: PhyHealth has attributes of one FC, while Ind1 has ST
    // attributes and a DC description, and each FC gets its own member.
    EXPECT_EQ(members, (QStringList{"LPHD1.PhyHealth ST", "GGIO1.Ind1 DC", "GGIO1.Ind1 ST"}));

    // The session again, then back with Ctrl+Z, step by step.
    ConfigActionsController::load_from_path(*frame, dir.path() / "feeder.cid");
    // Both page pointers are fetched again after the load, so the ones from the first session are
    // no longer used.
    aps = open<Iec61850AccessPointsFrame>("access_points");
    type(aps->entry("iedName"), "F21B");
    datasets = open<Iec61850DatasetsFrame>("datasets");
    QTest::mouseClick(datasets->add_button(), Qt::LeftButton);
    tick(datasets, "LPHD1", "Proxy");
    // The saved file already contains dsNew from the first session, so the new dataset is
    // numbered.
    EXPECT_EQ(datasets->current_dataset()->name, "dsNew1");
    // Newest first: the tick, the new dataset, the rename. Each pass reads the name of the step
    // and then takes that step back.
    for (const char* expected : {"change dataset members", "add dataset", "rename IED"}) {
        EXPECT_EQ(config().history.undo_name(), expected);
        // The key goes to the main window, not to a page, so the edits of both pages are undone by
        // the same shortcut.
        QTest::keyClick(master.get(), Qt::Key_Z, Qt::ControlModifier);
    }
    // The name returns to F21A and not to TEMPLATE, because undo goes back only as far as the
    // loaded file.
    EXPECT_EQ(config().get_ied_name(), "F21A");
    EXPECT_FALSE(config().history.can_undo());
    // Three asterisks at the end of the title mark unsaved changes, and they must be gone once
    // every step is undone.
    EXPECT_FALSE(master->windowTitle().endsWith("***"));
}

// Every tree of these pages, squeezed into a narrow pane: all shown rows are
// as high as the first, and every row's text fits its cell (the pane scrolls
// sideways instead of cutting names such as "Report Control Block: brcbStatus").
TEST_F(Iec61850ViewsTest, TreeRowsShareOneHeightAndShowTheirWholeText) {
    const auto check = [&](const char* page, QTreeView* tree) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(tree);
        // Follows indexBelow from the first row, so children of closed rows are left out and the
        // result depends on what is expanded at the time of the call.
        const auto rows = [tree] {
            std::vector<QModelIndex> shown;
            for (QModelIndex at = tree->model()->index(0, 0); at.isValid(); at = tree->indexBelow(at)) shown.push_back(at);
            return shown;
        };
        // The rows as the page opened them, then every row opened in a narrow pane.
        const int height = tree->visualRect(tree->model()->index(0, 0)).height();
        EXPECT_GE(height, 20) << "the theme's row height";
        for (const QModelIndex& at : rows())
            EXPECT_EQ(tree->visualRect(at).height(), height) << at.data().toString().toStdString();
        tree->expandAll();
        // Applies only when the tree sits directly in a splitter; otherwise the tree keeps its
        // width and the text check still runs.
        if (auto* pane = qobject_cast<QSplitter*>(tree->parentWidget())) pane->setSizes({140, 1200});
        test::pump(50);
        // Collected again because the first list lacked the rows that expandAll has just opened.
        const std::vector<QModelIndex> all = rows();
        EXPECT_GE(all.size(), 3u);
        // A cell at least as wide as its size hint shows its text uncut, even when it is wider
        // than the pane.
        for (const QModelIndex& at : all)
            EXPECT_GE(tree->visualRect(at).width(), tree->sizeHintForIndex(at).width())
                << at.data().toString().toStdString();
    };
    check("access points", open<Iec61850AccessPointsFrame>("access_points")->tree());
    auto* datasets = open<Iec61850DatasetsFrame>("datasets");
    check("LN tree", datasets->ln_tree());
    check("signal tree", datasets->signal_tree());
    check("reports", open<Iec61850ReportControlsFrame>("report_controls")->tree());
    check("GOOSE", open<Iec61850GooseControlsFrame>("goose_controls")->tree());
}

// The IED and logical device rows stay open when the page opens, when a block
// or dataset is added and when Ctrl+Z takes it back (each builds the rows anew).
TEST_F(Iec61850ViewsTest, DeviceRowsStayOpenWhenBlocksComeAndGo) {
    // Looks at the first top-level row and its direct children only, so closed rows further down
    // are not reported. Names are returned instead of a count so that a failure says which row
    // closed.
    const auto closed_rows = [](QTreeView* tree) {
        QStringList closed;
        const QModelIndex ied = tree->model()->index(0, 0);
        if (!tree->isExpanded(ied)) closed << ied.data().toString();
        for (int r = 0; r < tree->model()->rowCount(ied); ++r)
            if (!tree->isExpanded(tree->model()->index(r, 0, ied))) closed << tree->model()->index(r, 0, ied).data().toString();
        return closed;
    };
    // The same tree and button are used before the add, after it and after the undo, so the page
    // must keep these widgets while its rows are rebuilt.
    const auto check = [&](const char* page, QTreeView* tree, QPushButton* add) {
        SCOPED_TRACE(page);
        EXPECT_EQ(tree->model()->rowCount(tree->model()->index(0, 0)), 3) << "LD0, PROT and MEAS";
        EXPECT_EQ(closed_rows(tree), QStringList{}) << "opened";
        QTest::mouseClick(add, Qt::LeftButton);
        test::pump();
        EXPECT_EQ(closed_rows(tree), QStringList{}) << "after add";
        // Takes back the one step the click added, so each page leaves the configuration as it
        // found it for the next.
        QTest::keyClick(master.get(), Qt::Key_Z, Qt::ControlModifier);
        test::pump();
        EXPECT_EQ(closed_rows(tree), QStringList{}) << "after undo";
    };
    auto* datasets = open<Iec61850DatasetsFrame>("datasets");
    check("datasets", datasets->ln_tree(), datasets->add_button());
    auto* reports = open<Iec61850ReportControlsFrame>("report_controls");
    check("reports", reports->tree(), reports->add_button());
    auto* goose = open<Iec61850GooseControlsFrame>("goose_controls");
    check("GOOSE", goose->tree(), goose->add_button());
}

}  // namespace
}  // namespace kvx::gui
