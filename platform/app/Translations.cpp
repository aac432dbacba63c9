/*
 * Sets Qt's default locale and installs Qt's texts for it, once: after a success further calls do
 * nothing.
 */
#include "platform/app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void layer::use_qt_language(const std::string& language) {
    static QTranslator* translator = nullptr;
    if (language.empty() || translator)
        return;
    QLocale locale(QString::fromStdString(language));
    QLocale::setDefault(locale);
    auto* t = new QTranslator(QCoreApplication::instance());
    if (t->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t);
        translator = t;
    } else {
        // The static pointer stays null, so a later call may try again.
        delete t;
    }
}
