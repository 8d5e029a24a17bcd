/*
 * Sets the number format for the whole process, leaving other locale categories alone.
 */
#include "core/vez_locale.h"

#include <clocale>

namespace vez {
void SetNumericLocaleC() {
    setlocale(LC_NUMERIC, "C");
}
}  // namespace vez
