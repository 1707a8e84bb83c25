#pragma once
// The translation lookup for Qt texts.
#include <kvx/core/translate.hpp>

#include <QString>

#include <string_view>

namespace kvx::gui {

inline QString qtr(std::string_view key) { return QString::fromStdString(kvx::tr(key)); }
inline QString qtr(const char* key) { return qtr(std::string_view(key)); }
inline QString qtr(const QString& key) { return qtr(std::string_view(key.toStdString())); }

}  // namespace kvx::gui
