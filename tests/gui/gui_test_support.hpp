#pragma once
// Helpers shared by the widget tests.
#include <QCoreApplication>
#include <QTest>

namespace kvx::gui::test {

/// Points the program's resource lookup at the repository's resources folder.
inline void use_source_resources() { qputenv("VELT_KVX_RESOURCES", KVX_SOURCE_DIR "/resources"); }

/// Lets timers and queued calls run for `ms` milliseconds.
inline void pump(int ms = 0) {
    QCoreApplication::processEvents();
    if (ms > 0) QTest::qWait(ms);
    QCoreApplication::processEvents();
}

}  // namespace kvx::gui::test
