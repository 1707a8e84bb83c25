// The access points page driven with keys: every field shows its check as it
// is typed, only valid values are written (one undo step each), and the IED
// name renames the local IED everywhere it is named.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

#include <filesystem>
#include <memory>

#include <kvx/core/translate.hpp>
#include <kvx/scl/iec61850_config.hpp>

#include "document/config_document.hpp"
#include "gui_test_support.hpp"
#include "iec61850/access_points_view.hpp"
#include "qt_print.hpp"
#include "theme/theme.hpp"

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;

// Sends real key and mouse events to the access points page and compares three results: the style
// of the entry, the XML of the loaded configuration and the undo history. SetUp loads the
// template, puts a ConfigDocument on the configuration's own history and builds the page on both.
// A test picks a row with click_row, types without leaving the field, and then commits with Return
// or Tab or cancels with Escape. The outcome is read back from the XML through connected_ap, gse
// and address, and from the tree through tree_text.
class AccessPointsViewTest : public ::testing::Test {
protected:
    // The language is set before the page is built because the tests compare English texts. If the
    // window is not exposed in time, the fatal assertion ends SetUp and the test body is not run.
    void SetUp() override {
        test::use_source_resources();
        kvx::set_language("EN");
        config = scl::Iec61850Config::from_file(fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030100/INIT.CID");
        document = std::make_unique<ConfigDocument>(config->history);
        view = std::make_unique<Iec61850AccessPointsFrame>(*config, document.get());
        view->resize(1100, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        test::pump();
    }
    // The page goes first because it was built on the configuration and a raw pointer to the
    // document. The language is a setting outside the fixture, so it is switched from EN to UA for
    // whatever runs next.
    void TearDown() override {
        view.reset();
        kvx::set_language("UA");
    }

    // The tree has three levels: sub-network, access point, GSE. A negative gse stops at the
    // access point, so (0, 0) reads the access point and (0, 0, 0) its first GSE.
    QString tree_text(int sub, int ap, int gse = -1) const {
        QModelIndex at = view->tree()->model()->index(sub, 0);
        at = view->tree()->model()->index(ap, 0, at);
        if (gse >= 0) at = view->tree()->model()->index(gse, 0, at);
        return at.data().toString();
    }
    // The row must already be visible: visualRect is empty for a row under a closed parent, and
    // nothing is expanded here. The rectangle is in viewport coordinates, which is why the click
    // goes to the viewport.
    void click_row(int sub, int ap, int gse = -1) {
        QModelIndex at = view->tree()->model()->index(sub, 0);
        at = view->tree()->model()->index(ap, 0, at);
        if (gse >= 0) at = view->tree()->model()->index(gse, 0, at);
        QTest::mouseClick(view->tree()->viewport(), Qt::LeftButton, {}, view->tree()->visualRect(at).center());
    }
    /// Replaces the entry's text by typing, without leaving it.
    QLineEdit* type(const char* key, const QString& text) {
        // A fatal ASSERT cannot be used in a function that returns a value, so a missing entry is
        // recorded as a failure and null is returned for the caller to test.
        QLineEdit* entry = view->entry(key);
        EXPECT_TRUE(entry) << key;
        if (!entry) return nullptr;
        entry->setFocus();
        entry->selectAll();
        // The selection is deleted by its own key press, so the old text also goes when the new
        // text is empty.
        QTest::keyClick(entry, Qt::Key_Backspace);
        QTest::keyClicks(entry, text);
        return entry;
    }
    // The map is built from the XML on each call, so the result follows writes and undo.
    std::string address(pugi::xml_node parent, const char* type) const {
        return scl::SclValueHelper::address_map(config->child(parent, "Address"))[type];
    }
    // The first ConnectedAP in the document is taken as the one behind tree row (0, 0), so tests
    // that compare the two stay on that row.
    pugi::xml_node connected_ap() const { return config->find_first(config->root(), "ConnectedAP"); }
    pugi::xml_node gse() const { return config->find_first(config->root(), "GSE"); }

    // Members are destroyed in reverse order: page, document, configuration. The document works on
    // the history inside the configuration, so the configuration has to be declared first.
    std::unique_ptr<scl::Iec61850Config> config;
    std::unique_ptr<ConfigDocument> document;
    std::unique_ptr<Iec61850AccessPointsFrame> view;
};

TEST_F(AccessPointsViewTest, TreeListsSubnetworksAccessPointsAndGses) {
    EXPECT_TRUE(tree_text(0, 0).startsWith("Access Point: 'S1' - IED: 'TEMPLATE'")) << tree_text(0, 0).toStdString();
    EXPECT_EQ(tree_text(0, 0, 0), "GSE: gcbTrip");
    EXPECT_TRUE(view->tree()->model()->index(0, 0).data().toString().startsWith("Sub-network: "));
    ASSERT_TRUE(view->entry("IP"));
    EXPECT_EQ(view->entry("IP")->text().toStdString(), address(connected_ap(), "IP"));
    // The warning style is a third state beside normal and error.
    EXPECT_EQ(style_name(view->entry("iedName")), "Warning.TEntry") << "TEMPLATE is accepted with a warning";
}

// Fields are covered in pairs, a rejected value followed by an accepted one. The order of the
// pairs matters, because accepted values stay in the document for the cases after them.
TEST_F(AccessPointsViewTest, EveryFieldIsCheckedAsTypedAndOnlyValidValuesAreWritten) {
    struct Case {
        bool gse;
        const char* key;
        const char* typed;
        const char* style;
    };
    const Case cases[] = {
        {false, "IP", "192.168.1.300", "Error.TEntry"},      {false, "IP", "10.0.0.7", "Normal.TEntry"},
        {false, "IP-SUBNET", "255.0.255.0", "Error.TEntry"}, {false, "IP-SUBNET", "255.255.0.0", "Normal.TEntry"},
        {false, "IP-GATEWAY", "192.168.9.1", "Error.TEntry"}, {false, "IP-GATEWAY", "10.0.0.1", "Normal.TEntry"},
        {false, "MAC-Address", "00-11-22-33-44", "Error.TEntry"}, {false, "MAC-Address", "00-11-22-33-44-55", "Normal.TEntry"},
        {false, "OSI-AP-Title", "1,1,x", "Error.TEntry"},    {false, "OSI-AP-Title", "1,3,9999,33", "Normal.TEntry"},
        {false, "OSI-AE-Qualifier", "123456", "Error.TEntry"}, {false, "OSI-AE-Qualifier", "23", "Normal.TEntry"},
        {false, "OSI-PSEL", "0000000G", "Error.TEntry"},     {false, "OSI-PSEL", "00000002", "Normal.TEntry"},
        {false, "OSI-TSEL", "000000001", "Error.TEntry"},    {false, "OSI-TSEL", "0002", "Normal.TEntry"},
        {false, "apName", "S 1", "Error.TEntry"},            {false, "apName", "S2", "Normal.TEntry"},
        {false, "iedName", "f21", "Error.TEntry"},           {false, "iedName", "F21A", "Normal.TEntry"},
        {true, "APPID", "12345", "Error.TEntry"},            {true, "APPID", "00A1", "Normal.TEntry"},
        {true, "VLAN-PRIORITY", "8", "Error.TEntry"},        {true, "VLAN-PRIORITY", "5", "Normal.TEntry"},
        {true, "VLAN-ID", "4096", "Error.TEntry"},           {true, "VLAN-ID", "123", "Normal.TEntry"},
        {true, "MAC-Address", "01-0C-CD-01-00-0", "Error.TEntry"}, {true, "MAC-Address", "01-0C-CD-01-00-07", "Normal.TEntry"},
        {true, "MinTime", "x", "Error.TEntry"},              {true, "MinTime", "5", "Normal.TEntry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.typed);
        // MAC-Address is a field of both the access point and the GSE, so the selected row decides
        // which of the two is edited.
        click_row(0, 0, c.gse ? 0 : -1);
        QLineEdit* entry = type(c.key, c.typed);
        ASSERT_TRUE(entry);
        // Checked before Return, which shows that the verdict comes from typing alone.
        EXPECT_EQ(style_name(entry), c.style);
        // Counted after typing, so the difference below is what Return itself adds.
        const std::size_t steps = config->history.size();
        QTest::keyClick(entry, Qt::Key_Return);
        const bool valid = std::string_view(c.style) != "Error.TEntry";
        EXPECT_EQ(config->history.size(), steps + (valid ? 1 : 0)) << "a valid value is one step, an invalid one none";
        if (!valid) continue;
        pugi::xml_node where = c.gse ? gse() : connected_ap();
        const std::string_view key = c.key;
        // The values live in different places: the two names are attributes, MinTime is the text
        // of a child element, and the remaining keys are entries of the Address element.
        if (key == "iedName") EXPECT_EQ(config->get_ied_name(), c.typed);
        else if (key == "apName") EXPECT_STREQ(connected_ap().attribute("apName").value(), c.typed);
        else if (key == "MinTime") EXPECT_EQ(config->values.get_child_text(gse(), "MinTime"), c.typed);
        else EXPECT_EQ(address(where, c.key), c.typed);
    }
}

TEST_F(AccessPointsViewTest, RenamingTheIedUpdatesTheTreeAndUndoTakesItBack) {
    QLineEdit* entry = type("iedName", "F21A");
    QTest::keyClick(entry, Qt::Key_Tab);  // leaving the entry writes it
    EXPECT_EQ(config->get_ied_name(), "F21A");
    EXPECT_STREQ(connected_ap().attribute("iedName").value(), "F21A");
    EXPECT_TRUE(tree_text(0, 0).contains("IED: 'F21A'"));
    EXPECT_EQ(config->history.undo_name(), "rename IED");
    // One undo has to restore the name in the IED, in ConnectedAP, in the tree and in the entry,
    // so the rename must be a single step however many places it touches.
    document->undo();
    EXPECT_EQ(config->get_ied_name(), "TEMPLATE");
    EXPECT_TRUE(tree_text(0, 0).contains("IED: 'TEMPLATE'"));
    EXPECT_EQ(view->entry("iedName")->text(), "TEMPLATE");
    document->redo();
    EXPECT_EQ(view->entry("iedName")->text(), "F21A");
}

// 10 and 5 are each valid alone, but the minimum exceeds the maximum. This error style concerns
// the pair and does not block writing, unlike the error style of a malformed value.
TEST_F(AccessPointsViewTest, TimesOutOfOrderAreMarkedButEachIsWritten) {
    click_row(0, 0, 0);
    QLineEdit* min = type("MinTime", "10");
    QTest::keyClick(min, Qt::Key_Return);
    QLineEdit* max = type("MaxTime", "5");
    // Typing the maximum also changes the mark of the minimum, although that entry was committed
    // earlier and not touched again.
    EXPECT_EQ(style_name(min), "Error.TEntry");
    EXPECT_EQ(style_name(max), "Error.TEntry");
    QTest::keyClick(max, Qt::Key_Return);
    EXPECT_EQ(config->values.get_child_text(gse(), "MinTime"), "10");
    EXPECT_EQ(config->values.get_child_text(gse(), "MaxTime"), "5");
}

TEST_F(AccessPointsViewTest, EscapeRestoresAndAnInvalidIpLeavesTheDocument) {
    const std::string ip = address(connected_ap(), "IP");
    QLineEdit* entry = type("IP", "300.1.1.1");
    QTest::keyClick(entry, Qt::Key_Escape);
    EXPECT_EQ(entry->text().toStdString(), ip);
    EXPECT_EQ(style_name(entry), "Normal.TEntry");
    // The same bad value is typed again to test the other way out: Escape discards it at once, Tab
    // leaves the field and must not write it.
    entry = type("IP", "300.1.1.1");
    QTest::keyClick(entry, Qt::Key_Tab);
    EXPECT_EQ(address(connected_ap(), "IP"), ip);
    // Zero steps covers both attempts, since neither may leave a trace in the history.
    EXPECT_EQ(config->history.size(), 0u);
}

TEST_F(AccessPointsViewTest, FocusIedNameFieldSelectsTheLocalAccessPoint) {
    // Starting on the GSE row makes the call below change the selection before it can focus the
    // field.
    click_row(0, 0, 0);
    ASSERT_TRUE(view->focus_ied_name_field());
    // Gives the event loop 150 ms before focus is checked.
    test::pump(150);
    QLineEdit* entry = view->entry("iedName");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->hasFocus());
    // The whole name is selected, so the next key typed replaces it.
    EXPECT_EQ(entry->selectedText(), "TEMPLATE");
}

}  // namespace
}  // namespace kvx::gui
