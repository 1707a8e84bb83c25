// The "General" section of a ".104" configuration with real key and mouse
// events: typing writes the configuration as one step per field, the checks
// colour the fields, a field left in error gets its value back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

#include <kvx/core/translate.hpp>
#include <kvx/iec104/iec104_config.hpp>

#include "document/config_document.hpp"
#include "gui_test_support.hpp"
#include "iec104/protocol_settings_frame.hpp"
#include "theme/theme.hpp"

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;

// Each test works on a configuration freshly read from views.104 and on one frame shown in a real,
// active window, because key events and focus changes need one. A test types through retype(),
// then compares three views of the same value: the attribute in the configuration, the text and
// state of the field, and the undo history seen through the document. The history belongs to the
// configuration and the document refers to it, so an undo on the document also has to show up in
// the frame.
class Iec104SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvx::set_language("EN");
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(frame);
        window.resize(1400, 900);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        test::pump(5);
    }
    // The language is set by a free function and not on the fixture's objects, so it would
    // otherwise carry over into the next test.
    void TearDown() override { kvx::set_language("UA"); }

    // Reads straight from the XML tree, past the frame. A missing element or attribute gives an
    // empty string, so a wrong name shows up as a failed comparison and not as a crash.
    std::string attribute(const char* element, const char* name) {
        return config.root().child("DEVICE").child("CONFIG").child(element).attribute(name).value();
    }
    // The ASSERT ends this helper and not the test that called it; the test runs on with the
    // failure recorded.
    void focus(QLineEdit* entry) {
        QTest::mouseClick(entry, Qt::LeftButton);
        test::pump();
        ASSERT_TRUE(entry->hasFocus());
    }
    // Clicks into the field, selects all and types the text key by key.
    void retype(const char* key, const QString& text) {
        QLineEdit* e = frame->entry(key);
        ASSERT_TRUE(e) << key;
        focus(e);
        // With the old text selected, the first key replaces it and the next ones append: "417"
        // passes through "4" and "41" on its way.
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
        test::pump(5);
    }
    QString style(const char* key) { return style_name(frame->entry(key)); }

    // The order of these members matters: the document takes the history of the configuration, and
    // the frame takes all three others. Destruction runs backwards, so the window goes before the
    // document and the configuration its frame refers to.
    Iec104Config config = Iec104Config::from_file(fs::path(KVX_TEST_DATA_DIR) / "iec104/views.104");
    ConfigDocument document{config.history()};
    QWidget window;
    // The window owns the frame as its Qt parent and deletes it; the fixture must not.
    ProtocolSettingsFrame* frame = new ProtocolSettingsFrame(&window, config, &document);
};

TEST_F(Iec104SettingsTest, FramesShowTheSettingsAndTheReadOnlyInfo) {
    for (const char* key : {"t0", "t1", "t2", "t3", "k", "w", "sizeoftypeid", "maxsizeofasdu", "tgroup0", "tgroup02"})
        EXPECT_TRUE(frame->entry(key)) << key;
    EXPECT_EQ(frame->entry("t1")->text(), "15");
    EXPECT_EQ(frame->choice("enTime")->currentText(), "OFF");
    ASSERT_TRUE(frame->info_value("model"));
    EXPECT_EQ(frame->info_value("model")->text(), "VELT-F20");
    for (const char* key : {"t0", "sizeofcot", "tgroup0"}) EXPECT_EQ(style(key), "Normal.TEntry") << key;
}

TEST_F(Iec104SettingsTest, EveryKeystrokeIsWrittenAndOneFieldsTypingIsOneStep) {
    // The history size counts steps since loading, so the expected 1 and then 2 hold because this
    // test starts with an empty history.
    retype("addressofasdu", "417");
    EXPECT_EQ(attribute("APP", "addressOfASDU"), "417");
    EXPECT_EQ(config.history().size(), 1u) << "three keystrokes, one step";
    EXPECT_EQ(config.history().undo_name(), "change setting");
    EXPECT_FALSE(document.is_clean());

    retype("tgroup01", "5");
    EXPECT_EQ(config.history().size(), 2u) << "another field begins another step";
    // Steps come off newest first: this undo takes back tgroup01, the next one the three keys
    // typed into addressofasdu, which leaves the document clean.
    document.undo();
    EXPECT_EQ(frame->entry("tgroup01")->text(), "0") << "the field follows the configuration";
    document.undo();
    EXPECT_EQ(frame->entry("addressofasdu")->text(), "1");
    EXPECT_TRUE(document.is_clean());

    // Goes round the frame and uses the attribute name parK, while the frame calls the same
    // setting "k".
    config.set_setting(config.root().child("DEVICE").child("CONFIG").child("APCI"), "parK", "20");
    EXPECT_EQ(frame->entry("k")->text(), "20") << "a change made elsewhere reaches the field";
}

TEST_F(Iec104SettingsTest, ChecksColourTheFields) {
    using S = kvx::FieldState;
    // One row is a text typed into one field and the states expected afterwards. The map also
    // names neighbours that were not typed into, since a check may compare two settings: 15 in t2
    // equals the 15 that t1 holds, so both turn to error while t3 stays normal.
    struct Case {
        const char* key;
        const char* typed;
        std::map<std::string, S> expected;
    } cases[] = {
        {"w", "9", {{"w", S::warning}, {"k", S::normal}}},
        {"w", "13", {{"w", S::error}, {"k", S::error}}},
        {"t2", "15", {{"t1", S::error}, {"t2", S::error}, {"t3", S::normal}}},
        {"t3", "15", {{"t1", S::error}, {"t3", S::error}}},
        {"sizeofcot", "3", {{"sizeofcot", S::error}}},
        {"maxsizeofasdu", "250", {{"maxsizeofasdu", S::error}}},
        {"k", " 12 ", {{"k", S::normal}, {"w", S::normal}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " <- '" + c.typed + "'");
        retype(c.key, QString::fromUtf8(c.typed));
        for (const auto& [key, state] : c.expected) {
            EXPECT_EQ(frame->state(key), state) << key;
            // The style is compared apart from the state, so a state that is computed but not
            // shown fails here.
            EXPECT_EQ(style(key.c_str()),
                      state == S::error ? "Error.TEntry" : state == S::warning ? "Warning.TEntry" : "Normal.TEntry")
                << key;
        }
        // Escape puts back the value the field had when it got the focus.
        QTest::keyClick(frame->entry(c.key), Qt::Key_Escape);
        test::pump(5);
        // A clean document means the next row starts from the values of the file again; without
        // this the rows would influence one another.
        EXPECT_TRUE(document.is_clean());
        EXPECT_EQ(frame->state(c.key), S::normal);
    }
    retype("k", " 14 ");
    EXPECT_EQ(attribute("APCI", "parK"), " 14 ") << "written with its blanks, checked without them";
}

TEST_F(Iec104SettingsTest, AFieldLeftInErrorGetsItsValueBackAndAWarningStays) {
    retype("originatoraddress", "-1");
    EXPECT_EQ(frame->state("originatoraddress"), kvx::FieldState::error);
    EXPECT_EQ(attribute("APP", "originatorAddress"), "-1") << "the check never blocks the write";
    // Moving the focus to another field is what triggers the restore; up to here the "-1" stands
    // in both the field and the configuration.
    focus(frame->entry("sizeofca"));
    test::pump(5);
    EXPECT_EQ(frame->entry("originatoraddress")->text(), "0");
    EXPECT_EQ(attribute("APP", "originatorAddress"), "0");
    EXPECT_EQ(frame->state("originatoraddress"), kvx::FieldState::normal);
    EXPECT_TRUE(document.is_clean()) << "the configuration is as it was";

    // The same steps with a warning in place of an error: losing the focus leaves the 9 where it
    // is.
    retype("w", "9");
    focus(frame->entry("k"));
    test::pump(5);
    EXPECT_EQ(attribute("APCI", "parW"), "9") << "a warning keeps its value";
    EXPECT_EQ(style("w"), "Warning.TEntry");
}

TEST_F(Iec104SettingsTest, TimeSynchronisationIsAnOnOffChoice) {
    QComboBox* box = frame->choice("enTime");
    // The focus is set without a click so that the list stays closed; the Up key then moves the
    // choice one entry up, from OFF to ON, which is stored as "1".
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Up);
    test::pump();
    EXPECT_EQ(box->currentText(), "ON");
    EXPECT_EQ(attribute("APP", "enTime"), "1");
    EXPECT_FALSE(document.is_clean());
    document.undo();
    EXPECT_EQ(box->currentText(), "OFF");
}

}  // namespace
}  // namespace kvx::gui
