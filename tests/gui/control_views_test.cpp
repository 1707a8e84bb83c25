// The report controls and GOOSE controls pages driven as a user would, with
// real key presses and clicks on the offscreen platform: every field check
// (style, and whether the document takes the value), the buffered-report
// rules, the device's limits, add, rename and delete with the undo history
// (the GSE of a GOOSE block follows; another IED's GSE of the same name never
// changes) and the warning about GOOSE a subscriber could not tell apart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <algorithm>
#include <memory>
#include <sstream>

#include <kvx/core/translate.hpp>
#include <kvx/scl/iec61850_config.hpp>

#include "document/config_document.hpp"
#include "gui_test_support.hpp"
#include "iec61850/goose_controls_view.hpp"
#include "iec61850/report_controls_view.hpp"
#include "model_print.hpp"
#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/modal_window_manager.hpp"

namespace kvx::gui {
namespace {

// The local IED DEVA (limits: 3 report controls, 3 GOOSE) and DEVB, a device
// made from the same template: its GOOSE gcb1 has the same name, LD, MAC and
// APPID as DEVA's.
constexpr const char* SUBSTATION = R"(<?xml version="1.0" encoding="UTF-8"?>
<SCL xmlns="http://www.iec.ch/61850/2003/SCL" version="2007" revision="B" release="4">
  <Header id="test"/>
  <Communication><SubNetwork name="NET">
    <ConnectedAP iedName="DEVA" apName="S1">
      <Address><P type="IP">10.0.0.1</P></Address>
      <GSE ldInst="LD0" cbName="gcb1"><Address><P type="MAC-Address">01-0C-CD-01-00-01</P><P type="APPID">0001</P><P type="VLAN-PRIORITY">4</P><P type="VLAN-ID">000</P></Address><MinTime multiplier="m" unit="s">4</MinTime><MaxTime multiplier="m" unit="s">3000</MaxTime></GSE>
    </ConnectedAP>
    <ConnectedAP iedName="DEVB" apName="S1">
      <GSE ldInst="LD0" cbName="gcb1"><Address><P type="MAC-Address">01-0C-CD-01-00-01</P><P type="APPID">0001</P><P type="VLAN-PRIORITY">4</P><P type="VLAN-ID">000</P></Address><MinTime multiplier="m" unit="s">4</MinTime><MaxTime multiplier="m" unit="s">3000</MaxTime></GSE>
    </ConnectedAP>
  </SubNetwork></Communication>
  <IED name="DEVA">
    <Services><ConfReportControl max="3"/><GOOSE max="3"/></Services>
    <AccessPoint name="S1"><Server><Authentication/><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="T">
      <DataSet name="ds1"/><DataSet name="MMSDIRECT"/><DataSet name="ds2"/>
      <ReportControl name="rcb1" datSet="ds1" confRev="1" intgPd="5000" buffered="false" bufTime="100"><TrgOps period="true"/><OptFields dataSet="true"/><RptEnabled/></ReportControl>
      <GSEControl appID="DEVALD0/LLN0.gcb1" confRev="1" datSet="ds1" name="gcb1"/>
      <GSEControl appID="DEVALD0/LLN0.gcb2" confRev="1" name="gcb2"/>
    </LN0><LN lnClass="GGIO" inst="1" lnType="G">
      <ReportControl name="rcbIO" confRev="1" buffered="false"><RptEnabled max="5"/></ReportControl>
    </LN></LDevice></Server></AccessPoint>
  </IED>
  <IED name="DEVB">
    <AccessPoint name="S1"><Server><Authentication/><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="T">
      <GSEControl appID="DEVBLD0/LLN0.gcb1" confRev="1" name="gcb1"/>
    </LN0></LDevice></Server></AccessPoint>
  </IED>
</SCL>)";

/// Answers the next message box with `value` (true: yes) and records its text.
void answer_next_box(const QVariant& value, QString* text = nullptr) {
    // Has to be armed before the click that opens the box: the box keeps that click from
    // returning, so the test could not answer it afterwards.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // Keeps the pointer until a box appears, so the caller's QString has to live that long.
    QObject::connect(timer, &QTimer::timeout, [timer, value, text] {
        // While no window is open, or another kind is on top, the cast gives null and the next
        // tick tries again.
        if (auto* box = qobject_cast<AppMessageBox*>(ModalWindowManager::top())) {
            timer->stop();
            // The timer is still sending its signal here; deleting it at once would destroy the
            // running lambda with it.
            timer->deleteLater();
            // Read before the box is finished, while its text view is sure to exist.
            if (text) *text = box->message_view()->toPlainText();
            box->finish_with(value);
        }
    });
    timer->start();
}

/// Replaces the entry's text as one change, as a user pasting it does
/// (select all, then Delete or Ctrl+V).
void retype(QLineEdit* entry, const QString& text) {
    // Taking the focus also sets the value that Escape goes back to.
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    // Pasting an empty clipboard would leave the old text in place, so an empty value is made with
    // Delete.
    if (text.isEmpty()) {
        QTest::keyClick(entry, Qt::Key_Delete);
        return;
    }
    QApplication::clipboard()->setText(text);
    // The paste arrives as one change. Typed key by key, "12a" would pass through the valid values
    // 1 and 12, which would be written before the letter is refused.
    QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
}

/// Clicks the check box's indicator, where a user ticks it (the box's middle
/// may lie beyond its text when the layout makes it wide).
void tick(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// Return ends the editing. A refused name is put back at this point, while a refused value in
// another field still shows its error style afterwards.
void leave(QLineEdit* entry) { QTest::keyClick(entry, Qt::Key_Return); }

QString style_of(const QWidget* w) { return style_name(w); }

// Holds a configuration parsed from SUBSTATION, a document over its undo history and a host window
// for the page under test. The page edits the configuration; tests read the XML back through
// block(), gse_of() and gse_value(), and undo through the document. Checking both the page and the
// XML shows whether the two still agree.
class ControlViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvx::set_language("EN");
        // Parsed anew for each test, so edits such as a lifted limit do not reach the next one.
        config = kvx::scl::Iec61850Config::from_bytes(SUBSTATION);
        // Built on the history inside config, so config has to exist first and live longer.
        document = std::make_unique<ConfigDocument>(config->history);
        host = std::make_unique<QWidget>();
        host->resize(1200, 800);
        // A fixed seed makes what is drawn at random for a new GOOSE the same in each run.
        config->goose.seed_random(7);
    }
    void TearDown() override {
        // The page is a child of the host and works on config and document, so it goes first.
        host.reset();
        // The language is shared by the whole process; it is set back for the tests that follow.
        kvx::set_language("UA");
    }
    template <class Page>
    Page* open() {
        // The host owns the page and deletes it in TearDown, so tests just borrow the pointer.
        auto* page = new Page(*config, document.get(), nullptr, host.get());
        // The host has no layout, so the page needs its size set by hand to give the clicks room
        // to land.
        page->resize(1200, 800);
        host->show();
        page->show();
        // Focus changes reach the entries (Escape puts back the value an
        // entry had when it got the focus) only in the active window.
        QApplication::setActiveWindow(host.get());
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
        test::pump();
        return page;
    }
    // The LN0 of the local IED's first logical device.
    pugi::xml_node ln0() const {
        return config->get_local_ied().first_element_by_path("AccessPoint/Server/LDevice/LN0");
    }
    // Searches the local IED alone, so asking for gcb1 never gives DEVB's block of that name.
    // Returns a null node when nothing matches, which the checks for deleted or refused blocks
    // rely on.
    pugi::xml_node block(const char* tag, const char* name) const {
        pugi::xml_node found;
        config->for_each(config->get_local_ied(), tag, [&](pugi::xml_node n) {
            // for_each visits the remaining nodes too, so the test of found keeps the first match.
            if (!found && std::string(name) == n.attribute("name").value()) found = n;
        });
        return found;
    }
    // Needs both the IED and the block name, since cbName gcb1 occurs under DEVA and DEVB. With
    // pugixml a missing step gives a null node and the later steps pass it on, so a missing GSE is
    // no error.
    pugi::xml_node gse_of(const char* ied, const char* cb) const {
        return config->root()
            .first_element_by_path("Communication/SubNetwork")
            .find_child_by_attribute("ConnectedAP", "iedName", ied)
            .find_child_by_attribute("GSE", "cbName", cb);
    }
    std::string gse_value(const char* ied, const char* cb, const char* type) const {
        pugi::xml_node gse = gse_of(ied, cb);
        // The two times are elements directly under GSE, while the other values are P entries
        // inside Address. A missing value and an empty one both come back as "".
        if (std::string(type) == "MinTime" || std::string(type) == "MaxTime") return gse.child(type).child_value();
        return gse.child("Address").find_child_by_attribute("P", "type", type).child_value();
    }
    // The whole element as raw text, so a change to an attribute or a child of DEVB's GSE shows up
    // in one comparison.
    std::string other_ied_gse() const {
        std::ostringstream out;
        gse_of("DEVB", "gcb1").print(out, "", pugi::format_raw);
        return out.str();
    }
    void select(ControlBlockPage* page, const QString& row_text) {
        QTreeView* tree = page->tree();
        const auto hits = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, row_text, 1,
                                               Qt::MatchExactly | Qt::MatchRecursive);
        // ASSERT leaves just this helper; the calling test goes on, with the old row still
        // selected.
        ASSERT_EQ(hits.size(), 1) << row_text.toStdString();
        // A row outside the visible part has no usable rectangle, so it is scrolled into view
        // before visualRect is asked.
        tree->scrollTo(hits[0]);
        // On the row's text, which may run on past the pane's right edge.
        const QRect rect = tree->visualRect(hits[0]);
        // In a tree scrolled sideways the left edge can be negative: at -30 the click lands at x =
        // 10 instead of -20, which would lie outside the viewport.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(std::max(rect.left(), 0) + 10, rect.center().y()));
        test::pump();
    }

    // Members are destroyed from the last to the first: the host with its page, then the document,
    // then the configuration both refer to.
    std::unique_ptr<kvx::scl::Iec61850Config> config;
    std::unique_ptr<ConfigDocument> document;
    std::unique_ptr<QWidget> host;
};

// ---------------------------------------------------------------- reports

TEST_F(ControlViewsTest, ReportTreeListsEveryLnAndShowsTheFirstBlock) {
    auto* page = open<Iec61850ReportControlsFrame>();
    EXPECT_EQ(test::print_model(*page->tree()->model()),
              "IED: DEVA\n"
              "  Logical Device: LD0\n"
              "    Logical Node: LLN0\n"
              "      Report Control Block: rcb1\n"
              "    Logical Node: GGIO1\n"
              "      Report Control Block: rcbIO\n");
    EXPECT_EQ(page->name_entry()->text(), "rcb1");
    QComboBox* ds = page->dataset_combo();
    QStringList choices;
    for (int i = 0; i < ds->count(); ++i) choices << ds->itemText(i);
    EXPECT_EQ(choices, (QStringList{"<none>", "ds1", "ds2"})) << "MMSDIRECT is never offered";
    EXPECT_EQ(ds->currentText(), "ds1");
    EXPECT_EQ(page->entry("intgPd")->text(), "5000");
    EXPECT_TRUE(page->check("period")->isChecked());
    EXPECT_FALSE(page->check("dchg")->isChecked());
    // The document does hold bufTime 100 here; the field is closed because buffered is false.
    EXPECT_FALSE(page->entry("bufTime")->isEnabled()) << "not buffered";
    // Filling the fields changes their text from code. If the page took that for an edit, there
    // would be a step to undo here.
    EXPECT_FALSE(document->can_undo()) << "looking at a block writes nothing";
}

// The rows build on each other, so their order matters: "12a" leaves 5000 in intgPd, the empty
// text removes the attribute and "2500" writes a new one. An error style goes with an unchanged
// document.
TEST_F(ControlViewsTest, ReportFieldChecksKeepInvalidValuesOutOfTheDocument) {
    auto* page = open<Iec61850ReportControlsFrame>();
    // A pugixml node is a handle into the tree, so rc shows later edits without a new search.
    const pugi::xml_node rc = block("ReportControl", "rcb1");
    struct Case {
        const char* field;
        const char* typed;
        const char* style;
        const char* attribute;  // in the document afterwards; nullptr: absent
    } cases[] = {
        {"intgPd", "12a", "Error.TEntry", "5000"},
        {"intgPd", "", "Normal.TEntry", nullptr},
        {"intgPd", "2500", "Normal.TEntry", "2500"},
        {"confRev", "", "Error.TEntry", "1"},
        {"confRev", "x", "Error.TEntry", "1"},
        {"confRev", "7", "Normal.TEntry", "7"},
        {"rptID", "events", "Normal.TEntry", "events"},
        {"desc", "", "Normal.TEntry", nullptr},
        {"max", "0", "Error.TEntry", nullptr},
        {"max", "a", "Error.TEntry", nullptr},
        {"max", "4", "Normal.TEntry", "4"},
        {"max", "", "Normal.TEntry", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
        QLineEdit* entry = page->entry(c.field);
        retype(entry, QString::fromLatin1(c.typed));
        leave(entry);
        EXPECT_EQ(style_of(entry), c.style);
        // max is kept on the RptEnabled child, the other fields on the ReportControl itself.
        const pugi::xml_node holder = std::string(c.field) == "max" ? rc.child("RptEnabled") : rc;
        const pugi::xml_attribute a = holder.attribute(c.field);
        // value() is "" for an absent attribute as well as for an empty one, so absence is tested
        // on the attribute itself.
        if (c.attribute) EXPECT_STREQ(a.value(), c.attribute);
        else EXPECT_FALSE(a) << a.value();
    }
    // Typing a number key by key is one step, whose undo gives the old value.
    const std::size_t steps = config->history.size();
    QLineEdit* period = page->entry("intgPd");
    period->setFocus();
    QTest::keyClick(period, Qt::Key_A, Qt::ControlModifier);
    // The first key replaces the selected text, then 7, 75, 750 and 7500 are each valid on the
    // way. They still have to join into one step, or undo would stop at 750 instead of 2500.
    QTest::keyClicks(period, "7500");
    EXPECT_STREQ(rc.attribute("intgPd").value(), "7500");
    EXPECT_EQ(config->history.size(), steps + 1);
    EXPECT_EQ(document->undo_text(), "Undo change report control");
    document->undo();
    test::pump();
    EXPECT_STREQ(rc.attribute("intgPd").value(), "2500");
    EXPECT_EQ(period->text(), "2500");
}

TEST_F(ControlViewsTest, ReportDatasetChoiceAndOptionTicksAreSteps) {
    auto* page = open<Iec61850ReportControlsFrame>();
    const pugi::xml_node rc = block("ReportControl", "rcb1");
    QComboBox* ds = page->dataset_combo();
    // Changing the index from code sends the same signal as a user's choice, and the page writes
    // on it.
    ds->setCurrentIndex(ds->findText("<none>"));
    EXPECT_FALSE(rc.attribute("datSet")) << "<none> removes datSet";
    ds->setCurrentIndex(ds->findText("ds2"));
    EXPECT_STREQ(rc.attribute("datSet").value(), "ds2");
    tick(page->check("dchg"));
    EXPECT_STREQ(rc.child("TrgOps").attribute("dchg").value(), "true");
    tick(page->check("seqNum"));
    EXPECT_STREQ(rc.child("OptFields").attribute("seqNum").value(), "true");
    tick(page->check("seqNum"));
    EXPECT_STREQ(rc.child("OptFields").attribute("seqNum").value(), "false");
    EXPECT_EQ(config->history.size(), 5u);
    document->undo();
    document->undo();
    test::pump();
    // Two undos take back both seqNum ticks, and the attribute is absent again, as in the source,
    // not "false".
    EXPECT_FALSE(rc.child("OptFields").attribute("seqNum"));
    EXPECT_FALSE(page->check("seqNum")->isChecked()) << "the page follows undo";
}

TEST_F(ControlViewsTest, BufferedReportsTakeOneClient) {
    auto* page = open<Iec61850ReportControlsFrame>();
    // This block starts with max 5, so the drop to 1 can be seen.
    select(page, "Report Control Block: rcbIO");
    const pugi::xml_node rc = block("ReportControl", "rcbIO");
    QLineEdit* max = page->entry("max");
    EXPECT_EQ(max->text(), "5");
    tick(page->check("buffered"));
    EXPECT_STREQ(rc.attribute("buffered").value(), "true");
    EXPECT_STREQ(rc.child("RptEnabled").attribute("max").value(), "1");
    EXPECT_EQ(max->text(), "1");
    EXPECT_FALSE(max->isEnabled());
    EXPECT_TRUE(page->entry("bufTime")->isEnabled());
    EXPECT_EQ(config->history.size(), 1u) << "buffered and max in one step";
    // The earlier 5 does not come back: 1 is a valid number for an unbuffered block as well, so it
    // is left alone.
    tick(page->check("buffered"));
    EXPECT_STREQ(rc.attribute("buffered").value(), "false");
    EXPECT_EQ(max->text(), "1") << "unticking keeps 1";
    EXPECT_TRUE(max->isEnabled());
    EXPECT_FALSE(page->entry("bufTime")->isEnabled());

    // A buffered block without max (made so elsewhere: the page follows) gets
    // 2 when it stops being buffered.
    kvx::scl::ReportRecord record = config->report.read_report(rc);
    config->report.set_report_control_attr(record, "buffered", "true");
    config->report.set_report_child_attr(record, "RptEnabled", "max", "");
    test::pump();
    EXPECT_TRUE(page->check("buffered")->isChecked());
    EXPECT_EQ(max->text(), "");
    tick(page->check("buffered"));
    EXPECT_STREQ(rc.child("RptEnabled").attribute("max").value(), "2");
    EXPECT_EQ(max->text(), "2");
    // One undo brings back both the tick and the missing max, so the 2 was written in the same
    // step as the untick.
    document->undo();
    test::pump();
    EXPECT_TRUE(page->check("buffered")->isChecked());
    EXPECT_EQ(max->text(), "");
}

// DEVA starts with two report controls, in two different logical nodes, and a limit of 3. One add
// fits and the next is refused, so the limit counts over the whole IED.
TEST_F(ControlViewsTest, ReportAddRenameDeleteWithinTheLimit) {
    auto* page = open<Iec61850ReportControlsFrame>();
    QTest::mouseClick(page->add_button(), Qt::LeftButton);
    test::pump();
    EXPECT_EQ(page->name_entry()->text(), "rcbNew");
    EXPECT_TRUE(block("ReportControl", "rcbNew"));
    EXPECT_EQ(document->undo_text(), "Undo add report control");

    // A third block would be a fourth: the device allows three.
    QString warning;
    // Armed before the click, since the warning opens while the click is being handled. The empty
    // value just closes it.
    answer_next_box({}, &warning);
    QTest::mouseClick(page->add_button(), Qt::LeftButton);
    test::pump(50);
    EXPECT_EQ(warning, "ReportControl limit reached. Maximum allowed ReportControls: 3.");
    // rcbNew1 is the name the refused block would have got.
    EXPECT_FALSE(block("ReportControl", "rcbNew1"));

    // Names are unique in the whole IED: rcbIO (another LN) is refused.
    QLineEdit* name = page->name_entry();
    retype(name, "rcbIO");
    EXPECT_EQ(style_of(name), "Error.TEntry");
    leave(name);
    EXPECT_EQ(name->text(), "rcbNew");
    EXPECT_EQ(style_of(name), "Normal.TEntry");
    EXPECT_TRUE(block("ReportControl", "rcbNew"));
    // A name that starts with a digit is refused too. It is not left with Return; the next retype
    // simply replaces it.
    retype(name, "1bad");
    EXPECT_EQ(style_of(name), "Error.TEntry");
    retype(name, "rcbTrip");
    leave(name);
    const pugi::xml_node renamed = block("ReportControl", "rcbTrip");
    ASSERT_TRUE(renamed);
    // The new block got its name as rptID, and renaming keeps that, so clients that know the
    // report by its ID still find it. The GOOSE page differs: there appID follows the name.
    EXPECT_STREQ(renamed.attribute("rptID").value(), "rcbNew") << "rptID stays";
    EXPECT_EQ(document->undo_text(), "Undo rename report control");
    EXPECT_NE(test::print_model(*page->tree()->model()).indexOf("Report Control Block: rcbTrip"), -1);

    // The answer "yes" to the question asked before a delete.
    answer_next_box(true);
    QTest::mouseClick(page->delete_button(), Qt::LeftButton);
    test::pump(50);
    EXPECT_FALSE(block("ReportControl", "rcbTrip"));
    EXPECT_EQ(name->text(), "rcb1") << "the previous block is shown";
    // Takes back the delete alone. The rename was an earlier step, so the block returns as
    // rcbTrip.
    document->undo();
    test::pump();
    EXPECT_TRUE(block("ReportControl", "rcbTrip"));
}

// ------------------------------------------------------------------ GOOSE

TEST_F(ControlViewsTest, GooseTreeShowsLn0sAndTheAddressOfTheFirstBlock) {
    auto* page = open<Iec61850GooseControlsFrame>();
    EXPECT_EQ(test::print_model(*page->tree()->model()),
              "IED: DEVA\n"
              "  Logical Device: LD0\n"
              "    Logical Node: LLN0\n"
              "      GSE Control: gcb1\n"
              "      GSE Control: gcb2\n");
    EXPECT_EQ(page->name_entry()->text(), "gcb1");
    EXPECT_TRUE(page->address_shown());
    EXPECT_EQ(page->entry("MAC-Address")->text(), "01-0C-CD-01-00-01");
    EXPECT_EQ(page->entry("MaxTime")->text(), "3000");
    EXPECT_EQ(page->entry("appID")->text(), "DEVALD0/LLN0.gcb1");
    // The LN alone: empty fields, not the offer to create a missing address.
    select(page, "Logical Node: LLN0");
    EXPECT_EQ(page->name_entry()->text(), "");
    EXPECT_TRUE(page->address_shown());
    EXPECT_EQ(page->entry("MAC-Address")->text(), "");
}

// As in the report table, each row starts from what the rows before have stored. A warning style
// still writes the value: 01-0C-CD-04-00-01 is marked but kept. Lower-case MAC digits are stored
// in upper case. VLAN-ID takes 4095 and refuses 4096. MAC, APPID, confRev and appID may not be
// empty, while the VLAN fields and MaxTime may.
TEST_F(ControlViewsTest, GooseEveryFieldCheckedAsTyped) {
    auto* page = open<Iec61850GooseControlsFrame>();
    const pugi::xml_node gc = block("GSEControl", "gcb1");
    struct Case {
        const char* field;
        const char* typed;
        const char* style;
        const char* stored;  // in the document afterwards
    } cases[] = {
        {"MAC-Address", "01-0C-CD-04-00-01", "Warning.TEntry", "01-0C-CD-04-00-01"},
        {"MAC-Address", "01-0c-cd-01-00-02", "Normal.TEntry", "01-0C-CD-01-00-02"},
        {"MAC-Address", "01-0C-CD-01-00", "Error.TEntry", "01-0C-CD-01-00-02"},
        {"MAC-Address", "", "Error.TEntry", "01-0C-CD-01-00-02"},
        {"APPID", "1A2F", "Normal.TEntry", "1A2F"},
        {"APPID", "1A2G", "Error.TEntry", "1A2F"},
        {"APPID", "10000", "Error.TEntry", "1A2F"},
        {"APPID", "", "Error.TEntry", "1A2F"},
        {"VLAN-PRIORITY", "8", "Error.TEntry", "4"},
        {"VLAN-PRIORITY", "", "Normal.TEntry", ""},
        {"VLAN-PRIORITY", "6", "Normal.TEntry", "6"},
        {"VLAN-ID", "4096", "Error.TEntry", "000"},
        {"VLAN-ID", "x", "Error.TEntry", "000"},
        {"VLAN-ID", "4095", "Normal.TEntry", "4095"},
        {"VLAN-ID", "", "Normal.TEntry", ""},
        {"MinTime", "2a", "Error.TEntry", "4"},
        {"MinTime", "8", "Normal.TEntry", "8"},
        {"MaxTime", "", "Normal.TEntry", ""},
        {"MaxTime", "5000", "Normal.TEntry", "5000"},
        {"confRev", "", "Error.TEntry", "1"},
        {"confRev", "1.5", "Error.TEntry", "1"},
        {"confRev", "3", "Normal.TEntry", "3"},
        {"appID", "", "Error.TEntry", "DEVALD0/LLN0.gcb1"},
        {"appID", "DEVA_TRIP", "Normal.TEntry", "DEVA_TRIP"},
        {"desc", "trip", "Normal.TEntry", "trip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
        QLineEdit* entry = page->entry(c.field);
        retype(entry, QString::fromLatin1(c.typed));
        leave(entry);
        EXPECT_EQ(style_of(entry), c.style);
        const std::string field = c.field;
        // appID and APPID differ in case alone but are two values: appID is an attribute of the
        // GSEControl, APPID an entry in the GSE address. Mixing them up here would check the wrong
        // element.
        if (field == "confRev" || field == "appID" || field == "desc") EXPECT_STREQ(gc.attribute(c.field).value(), c.stored);
        else EXPECT_EQ(gse_value("DEVA", "gcb1", c.field), c.stored);
    }
    EXPECT_EQ(document->undo_text(), "Undo change GOOSE control");
}

TEST_F(ControlViewsTest, GooseTimesOutOfOrderAreWrittenAndMarked) {
    auto* page = open<Iec61850GooseControlsFrame>();
    QLineEdit* min = page->entry("MinTime");
    QLineEdit* max = page->entry("MaxTime");
    // Without leave() the cursor stays behind the 2, so the "0" typed further down makes 20.
    retype(max, "2");
    EXPECT_EQ(gse_value("DEVA", "gcb1", "MaxTime"), "2");
    // MinTime 4 is now above MaxTime 2. The mark goes on MinTime although MaxTime was edited, and
    // it clears when MaxTime becomes 20.
    EXPECT_EQ(style_of(min), "Error.TEntry");
    EXPECT_EQ(style_of(max), "Normal.TEntry");
    EXPECT_EQ(config->history.size(), 1u);
    QTest::keyClicks(max, "0");
    EXPECT_EQ(gse_value("DEVA", "gcb1", "MaxTime"), "20");
    EXPECT_EQ(style_of(min), "Normal.TEntry");
    EXPECT_EQ(config->history.size(), 1u) << "typing into one field is one step";
    // Escape puts back what the field held when it got the focus.
    QTest::keyClick(max, Qt::Key_Escape);
    EXPECT_EQ(max->text(), "3000");
    EXPECT_EQ(gse_value("DEVA", "gcb1", "MaxTime"), "3000");
}

TEST_F(ControlViewsTest, GooseBlockWithoutAddressOffersToCreateIt) {
    auto* page = open<Iec61850GooseControlsFrame>();
    // gcb2 is the block that has no GSE under Communication.
    select(page, "GSE Control: gcb2");
    EXPECT_FALSE(page->address_shown());
    EXPECT_EQ(page->entry("MAC-Address")->text(), "");
    QTest::mouseClick(page->create_address_button(), Qt::LeftButton);
    test::pump();
    EXPECT_TRUE(page->address_shown());
    // The APPID is drawn when the address is made, so it is read back instead of being written
    // into the test. The MAC has to end in its digits: an APPID of 1A2F would give
    // 01-0C-CD-01-1A-2F.
    const std::string appid = gse_value("DEVA", "gcb2", "APPID");
    EXPECT_EQ(page->entry("APPID")->text().toStdString(), appid);
    EXPECT_EQ(page->entry("MAC-Address")->text().toStdString(),
              "01-0C-CD-01-" + appid.substr(0, 2) + "-" + appid.substr(2, 2));
    EXPECT_EQ(page->entry("VLAN-PRIORITY")->text(), "4");
    EXPECT_EQ(page->entry("MinTime")->text(), "4");
    EXPECT_EQ(document->undo_text(), "Undo add GOOSE address");
    document->undo();
    test::pump();
    EXPECT_FALSE(page->address_shown()) << "the page follows undo";
}

TEST_F(ControlViewsTest, GooseRenameAndDeleteTakeTheGseAlongAndLeaveOtherIedsAlone) {
    auto* page = open<Iec61850GooseControlsFrame>();
    // Taken before the first edit. DEVB's GSE has the same cbName, so a search by that name alone
    // could change the wrong one.
    const std::string theirs = other_ied_gse();
    QLineEdit* name = page->name_entry();
    retype(name, "gcb2");
    leave(name);
    EXPECT_EQ(name->text(), "gcb1") << "a taken name is put back";
    retype(name, "gcbTrip");
    leave(name);
    const pugi::xml_node gc = block("GSEControl", "gcbTrip");
    ASSERT_TRUE(gc);
    // The ID ended in the old block name and follows the rename, unlike the rptID of a report.
    EXPECT_STREQ(gc.attribute("appID").value(), "DEVALD0/LLN0.gcbTrip");
    // A GSE finds its block by cbName, so it has to be renamed together with the block; otherwise
    // gcbTrip would have no address.
    EXPECT_TRUE(gse_of("DEVA", "gcbTrip"));
    EXPECT_FALSE(gse_of("DEVA", "gcb1"));
    EXPECT_EQ(other_ied_gse(), theirs);
    EXPECT_EQ(document->undo_text(), "Undo rename GOOSE control");

    answer_next_box(true);
    QTest::mouseClick(page->delete_button(), Qt::LeftButton);
    test::pump(50);
    EXPECT_FALSE(block("GSEControl", "gcbTrip"));
    // A GSE left behind would point to a block that no longer exists.
    EXPECT_FALSE(gse_of("DEVA", "gcbTrip"));
    EXPECT_EQ(other_ied_gse(), theirs);
    EXPECT_EQ(name->text(), "gcb2") << "the next block is shown";

    // The first undo takes back the delete and the second the rename, which is why the GSE is
    // looked up as gcb1 again.
    document->undo();
    document->undo();
    test::pump();
    EXPECT_TRUE(gse_of("DEVA", "gcb1"));
    EXPECT_EQ(other_ied_gse(), theirs);
}

// DEVA starts with two GOOSE blocks and a limit of 3, so one more fits. DEVB's block does not
// count towards it.
TEST_F(ControlViewsTest, GooseAddWithinTheLimit) {
    auto* page = open<Iec61850GooseControlsFrame>();
    QTest::mouseClick(page->add_button(), Qt::LeftButton);
    test::pump();
    EXPECT_EQ(page->name_entry()->text(), "gcbNew");
    EXPECT_TRUE(gse_of("DEVA", "gcbNew"));
    EXPECT_TRUE(page->address_shown());
    EXPECT_EQ(config->history.size(), 1u) << "block and GSE in one step";
    QString warning;
    answer_next_box({}, &warning);
    QTest::mouseClick(page->add_button(), Qt::LeftButton);
    test::pump(50);
    EXPECT_EQ(warning, "GOOSE limit reached. Maximum allowed GSEControl: 3.");
    EXPECT_FALSE(block("GSEControl", "gcbNew1"));
    // With the limit lifted the next free name follows.
    ln0().parent().parent().parent().parent().child("Services").child("GOOSE").attribute("max") = "0";
    // The page takes the limit at the click, so a change made directly in the tree already holds,
    // and 0 means no limit. gcbNew is taken, so the fourth block becomes gcbNew1.
    QTest::mouseClick(page->add_button(), Qt::LeftButton);
    test::pump();
    EXPECT_EQ(page->name_entry()->text(), "gcbNew1");
}

TEST_F(ControlViewsTest, GooseTwinsOfAnotherDeviceAreNamed) {
    auto* page = open<Iec61850GooseControlsFrame>();
    QLabel* line = page->clash_line();
    // Shown as soon as the page opens, since both gcb1 blocks start with the same MAC and APPID.
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "GOOSE with the same MAC Address and APPID: 01-0C-CD-01-00-01 0001 "
                            "(DEVA/LD0/gcb1, DEVB/LD0/gcb1)");
    // The MAC addresses stay equal, so a changed APPID alone ends the clash: both have to match.
    // The line goes without leave(), so it follows the text as it changes.
    retype(page->entry("APPID"), "0002");
    EXPECT_FALSE(line->isVisible());
    // This is the attribute appID, shown as GoID in the warning, not the APPID of the address.
    // Equal IDs are a clash of their own, even though the addresses now differ.
    retype(page->entry("appID"), "DEVBLD0/LLN0.gcb1");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "GOOSE with the same GoID: DEVBLD0/LLN0.gcb1 (DEVA/LD0/gcb1, DEVB/LD0/gcb1)");
}

TEST_F(ControlViewsTest, TextsInUkrainian) {
    // Set before the page is built, so that its buttons are made with Ukrainian texts. TearDown
    // sets the language for later tests.
    kvx::set_language("UA");
    auto* page = open<Iec61850GooseControlsFrame>();
    // The button belongs to a block without an address, and gcb2 is one.
    select(page, "GSE Control: gcb2");
    const QString text = page->create_address_button()->text();
    EXPECT_EQ(text, QString::fromUtf8("Створити Communication/GSE"));
    // These texts are looked up directly by their English key, as no warning is brought up here.
    EXPECT_EQ(kvx::tr("GOOSE with the same GoID"), "GOOSE з однаковим GoID");
    EXPECT_EQ(kvx::tr("ReportControl limit reached. Maximum allowed ReportControls:"),
              "Досягнуто ліміту ReportControl. Максимально дозволено ReportControl:");
}

}  // namespace
}  // namespace kvx::gui
