// Qt's own texts (file panels, a text field's menu, standard buttons) in the program's
// language rather than the desktop's. Included only by the layer.
#pragma once
#include <string>

namespace layer {
// Loads Qt's translations for the language ("ja"), from Qt's translation folder; without
// them installed Qt's own English texts stay.
void use_qt_language(const std::string& language);
} // namespace layer
