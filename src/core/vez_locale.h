#pragma once

namespace vez {
// Numbers in files, logs and the wire protocol never follow the user's locale:
// called after the message catalog is loaded, makes LC_NUMERIC "C".
void SetNumericLocaleC();
}  // namespace vez
