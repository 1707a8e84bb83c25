/*
 * Switches the program's own texts first and then Qt's, by installing or removing one QTranslator
 * kept for the whole run. Without Qt's file only the program's own texts change.
 */
#include "widgets/language.hpp"

#include <kvx/core/translate.hpp>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <iostream>
#include <memory>

namespace kvx::gui {

namespace {

/// Qt's Ukrainian texts, loaded once; nullptr when they are not installed.
QTranslator* ukrainian_qt_translator() {
    // A failed load is remembered too, so the message appears once and the file is not looked for
    // again.
    static const std::unique_ptr<QTranslator> translator = [] {
        auto t = std::make_unique<QTranslator>();
        if (t->load(QStringLiteral("qtbase_uk"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return t;
        std::cerr << "Qt translations for Ukrainian not found in "
                  << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString() << '\n';
        return std::unique_ptr<QTranslator>();
    }();
    return translator.get();
}

}  // namespace

void apply_language(const std::string& lang) {
    if (lang != "UA" && lang != "EN") return;
    kvx::set_language(lang);
    QTranslator* qt = ukrainian_qt_translator();
    if (!qt) return;
    if (lang == "UA") QCoreApplication::installTranslator(qt);
    else QCoreApplication::removeTranslator(qt);
}

}  // namespace kvx::gui
