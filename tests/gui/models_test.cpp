// The item models over the engine's records: each runs under Qt's model
// tester, edits through setData become steps of the document's history, and
// changes made elsewhere (undo, redo, an engine command) reach the views.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <filesystem>
#include <memory>

#include <kvx/iec104/iec104_config.hpp>
#include <kvx/scl/iec61850_config.hpp>

#include "document/config_document.hpp"
#include "model_print.hpp"
#include "models/scl_tree_model.hpp"
#include "models/signal_table_model.hpp"
#include "qt_print.hpp"

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;

// The member order matters: the document is built on the config's history, the model on both, and
// the tester on the model. They are destroyed in reverse, so nothing outlives what it refers to.
class SignalTableModelTest : public ::testing::Test {
protected:
    Iec104Config config = Iec104Config::from_file(fs::path(KVX_TEST_DATA_DIR) / "device/device_config.104");
    ConfigDocument document{config.history()};
    // The order of the list gives the column numbers used below: 0 is descName, 1 is nIOA, 2 is
    // vType.
    SignalTableModel model{config, &document, {{"descName", "descName"}, {"nIOA", "nIOA"}, {"vType", "vType"}}};
    // In fatal mode a broken model rule aborts the run at the call that broke it, instead of only
    // being logged.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(SignalTableModelTest, ShowsTheSignalsAndWritesCellEditsAsSteps) {
    // Compared with the translated key, so the check holds in whichever language is set.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), test::tr_text("nIOA"));
    EXPECT_EQ(test::print_model(model),
              "Breaker closed | 1001 | b\n"
              "Current Ia | 2001 | f\n");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model.setData(model.index(1, 1), "2002"));
    // Row 1 of the model is element 1 of the config, and the edit is written straight into that
    // record.
    EXPECT_EQ(config.do_elements[1].get("nIOA"), "2002");
    EXPECT_EQ(config.history().undo_name(), "change signal");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.setData(model.index(1, 1), "2002")) << "an unchanged value makes no step";
    EXPECT_EQ(config.history().size(), 1u);

    document.undo();
    EXPECT_EQ(model.index(1, 1).data().toString(), "2001");
    // The spy counts from before the edit: one signal for the edit and one for the undo.
    EXPECT_EQ(changed.count(), 2) << "undo repaints the cells, the rows stay";
}

TEST_F(SignalTableModelTest, RemovedRowsComeBackWithUndo) {
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(model.removeRows(0, 1));
    EXPECT_EQ(test::print_model(model), "Current Ia | 2001 | f\n");
    EXPECT_EQ(config.history().undo_name(), "delete signal");
    document.undo();
    // The spy has covered both the removal and the undo, and one reset is all they may cause
    // together.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(test::print_model(model), "Breaker closed | 1001 | b\nCurrent Ia | 2001 | f\n");
    document.redo();
    EXPECT_EQ(model.rowCount(), 1);
}

class SclTreeModelTest : public ::testing::Test {
protected:
    // The body runs once all members exist, so the model and its tester already follow this
    // rename. Clearing the history afterwards keeps a test's undo from reaching back past the
    // set-up.
    SclTreeModelTest() {
        auto step = config->history.step("set-up");
        config->rename_local_ied("F21A");
        step.commit();
        config->history.clear();
    }
    std::unique_ptr<scl::Iec61850Config> config =
        scl::Iec61850Config::from_file(fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030100/INIT.CID");
    ConfigDocument document{config->history};
    // The model takes its nodes from the first callback and hands a rename to the second. Both
    // read the config through the fixture, whose config member is declared earlier and so outlives
    // the model.
    SclTreeModel model{
        &document, [this] { return control_tree_nodes(config->dataset.get_dataset_tree()); },
        [this](const SclTreeNode& record, const std::string& name) {
            // Searches a newly fetched tree, four levels deep, for the dataset with the record's
            // element. Matching by element, not by name, keeps apart datasets of the same name
            // under different nodes. Without a match the answer is false and nothing is renamed.
            for (const auto& ied : config->dataset.get_dataset_tree())
                for (const auto& ld : ied.children)
                    for (const auto& ln : ld.children)
                        for (auto ds : ln.children)
                            if (ds.element == record.element) {
                                config->dataset.rename_dataset(ds, name);
                                return true;
                            }
            return false;
        }};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(SclTreeModelTest, ShowsTheTreeAndRenamesAsOneStep) {
    const QString before = test::print_model(model);
    EXPECT_TRUE(before.startsWith("F21A\n  LD0\n    LLN0\n      DS_STATUS\n")) << before.toStdString();
    // Read from the inside out, this takes row 0 on each of four levels: F21A, LD0, LLN0,
    // DS_STATUS.
    const QModelIndex ds = model.index(0, 0, model.index(0, 0, model.index(0, 0, model.index(0, 0))));
    ASSERT_EQ(ds.data().toString(), "DS_STATUS");
    EXPECT_TRUE(model.flags(ds).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.flags(ds.parent()).testFlag(Qt::ItemIsEditable));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(model.setData(ds, "DS_STATE"));
    // This same index is read again after the undo. A model reset would invalidate it, which is
    // why the spy must count none.
    EXPECT_EQ(ds.data().toString(), "DS_STATE") << "the index the view holds stays valid";
    EXPECT_EQ(config->history.undo_name(), "rename dataset");
    document.undo();
    EXPECT_EQ(ds.data().toString(), "DS_STATUS");
    EXPECT_EQ(test::print_model(model), before);
    EXPECT_EQ(reset.count(), 0) << "a rename never lays the tree out again";
}

TEST_F(SclTreeModelTest, ARecordAddedByAnEngineCommandAppearsAndGoesWithUndo) {
    const int datasets = model.rowCount(model.index(0, 0, model.index(0, 0, model.index(0, 0))));
    // Goes to the engine directly, past the model, so the new row can appear only if the model
    // follows changes it did not make.
    config->dataset.create_dataset(config->dataset.get_dataset_tree()[0].children[0].children[0], "DS_NEW");
    // Fetched again rather than kept from before the command, since an index may not survive a new
    // layout of the tree. The same holds after the undo.
    const QModelIndex lln0 = model.index(0, 0, model.index(0, 0, model.index(0, 0)));
    EXPECT_EQ(model.rowCount(lln0), datasets + 1);
    document.undo();
    EXPECT_EQ(model.rowCount(model.index(0, 0, model.index(0, 0, model.index(0, 0)))), datasets);
}

}  // namespace
}  // namespace kvx::gui
