/*
 * Maps an interface language to the base name of one of Qt's own catalogues and keeps at most one
 * such translator installed, held in a function-local static so that the next call can take it
 * out.
 */
#include "settings/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "Common/ConfigManger.h"
#include "platform/core/Log.h"

namespace kz::settings {

QString QtCatalogueFor(int language) {
  switch (language) {
    case LANGUAGE_SIMPLIFIED_CHINESE:
      return QStringLiteral("qt_zh_CN");
    case LANGUAGE_TRADITIONAL_CHINESE:
      return QStringLiteral("qt_zh_TW");
    default:
      return QString();
  }
}

bool ApplyQtTranslations(int language) {
  static std::unique_ptr<QTranslator> installed;
  // This runs before the name is looked at, so changing to English, or failing to load below,
  // leaves no earlier catalogue installed.
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  const QString name = QtCatalogueFor(language);
  if (name.isEmpty()) return true;
  auto translator = std::make_unique<QTranslator>();
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(name, dir)) {
    LOG_WARN("Qt translations %s not found in %s", name.toUtf8().constData(), dir.toUtf8().constData());
    return false;
  }
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  return true;
}

}  // namespace kz::settings
