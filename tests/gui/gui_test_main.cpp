// GoogleTest main for widget tests: one QApplication for the whole run, on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window's automatic update check meets a closed loopback port, never a real server.
    qputenv("VELT_KVX_UPDATE_URL", "https://127.0.0.1:1/velt-kvx-win/");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
