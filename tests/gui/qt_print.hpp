#pragma once
// Readable GoogleTest output for Qt strings, and the translated text of a key.
#include <ostream>

#include <QString>
#include <QStringList>

#include <kvx/core/translate.hpp>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (const QString& s : list) *os << " \"" << s.toStdString() << '"';
    *os << " }";
}

namespace kvx::gui::test {
inline QString tr_text(const char* key) { return QString::fromStdString(kvx::tr(key)); }
}  // namespace kvx::gui::test
