#include "theme/theme.hpp"
#include "widgets/ip_combo_box.hpp"

#include "gui_test_support.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace kvx::gui {
namespace {

TEST(IPComboBox, Normalisation) {
    const std::pair<QString, QString> cases[] = {
        {"192,168,0,1", "192.168.0.1"},   {"19216801", "192.168.0.1"},  {"1921681100", "192.168.110.0"},
        {"10001", "10.0.0.1"},            {"192.168.0.010", "192.168.0.10"}, {"192.168.1", "192.168.1"},
        {" 1.2.3.4.5 ", "1.2.3.4"},       {"", ""},                      {"abc", ""},
        {"999999999999", "999999999999"}};  // no split fits: left as typed
    for (const auto& [typed, expected] : cases) EXPECT_EQ(normalize_ip(typed), expected) << typed.toStdString();
    EXPECT_TRUE(is_valid_ipv4("0.0.0.0"));
    EXPECT_FALSE(is_valid_ipv4("300.1.1.1"));
    EXPECT_FALSE(is_valid_ipv4("192.168.1"));
}

TEST(IPComboBox, HistoryIsCutAndStartsTheText) {
    IPComboBox box(nullptr, QStringList{"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4", "5.5.5.5", "6.6.6.6", "7.7.7.7"});
    EXPECT_EQ(box.get_history(), (QStringList{"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4", "5.5.5.5"}));
    EXPECT_EQ(box.count(), 5);
    EXPECT_EQ(box.get(), "1.1.1.1");
    IPComboBox empty(nullptr);
    EXPECT_EQ(empty.get_history(), QStringList{"0.0.0.0"});
}

TEST(IPComboBox, CommitMovesToFrontWithoutDuplicatesAndTracksChanges) {
    QStringList changes;
    IPComboBox box(nullptr, QStringList{"1.1.1.1", "2.2.2.2"}, 5, 15,
                   [&](const QString& now, const QString& old) { changes << old + ">" + now; });
    box.set("2-2-2-2");
    ASSERT_TRUE(box.commit());
    EXPECT_EQ(box.get(), "2.2.2.2");
    EXPECT_EQ(box.get_history(), (QStringList{"2.2.2.2", "1.1.1.1"}));
    EXPECT_TRUE(box.is_changed());
    EXPECT_EQ(changes, QStringList{"1.1.1.1>2.2.2.2"});
    ASSERT_TRUE(box.commit());
    EXPECT_FALSE(box.is_changed());
    EXPECT_EQ(changes.size(), 1);
}

TEST(IPComboBox, InvalidTextShowsTheErrorStyleAndIsNotRemembered) {
    IPComboBox box(nullptr, QStringList{"1.1.1.1"});
    box.set("300.1.1.1");
    EXPECT_TRUE(box.is_invalid_shown());
    EXPECT_EQ(style_name(&box), "Ip.Error.TCombobox");
    EXPECT_FALSE(box.commit());
    EXPECT_EQ(box.get(), "300.1.1.1");
    EXPECT_TRUE(box.is_invalid_shown());
    EXPECT_EQ(box.get_history(), QStringList{"1.1.1.1"});
    box.set("0.0.0.0");
    EXPECT_FALSE(box.is_invalid_shown());
    EXPECT_EQ(style_name(&box), "Ip.Normal.TCombobox");
    box.set("");
    EXPECT_FALSE(box.is_invalid_shown());
}

TEST(IPComboBox, EnterStartsTheActionOncePer800Ms) {
    int actions = 0;
    IPComboBox box(nullptr, QStringList{"1.1.1.1"}, 5, 15, {}, [&] { ++actions; });
    box.set("10.0.0.5");
    for (int i = 0; i < 3; ++i) QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    test::pump(20);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(box.get_history().first(), "10.0.0.5");
    test::pump(IPComboBox::kEnterLockMs);
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    test::pump(20);
    EXPECT_EQ(actions, 2);
}

}  // namespace
}  // namespace kvx::gui
