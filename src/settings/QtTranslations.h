// Qt's own texts (file picker, message boxes, context menus of edits) in the
// interface language: the catalogues Qt ships for Chinese are installed on the
// application and exchanged when the language changes; English needs none.
#pragma once

#include <QString>

namespace kz::settings {

// Catalogue base name for a language index ("qt_zh_CN"); empty for English or
// an unknown index.
QString QtCatalogueFor(int language);

// Installs the catalogue of language from Qt's translation folder in place of
// the one installed before; false when the language needs one and it could
// not be loaded (Qt's texts then stay English, logged).
bool ApplyQtTranslations(int language);

}  // namespace kz::settings
