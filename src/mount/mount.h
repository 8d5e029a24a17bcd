// The abstract guide output: every device that moves the star on the guide
// camera (telescope mounts, the adaptive-optics unit) sits behind Mount.
#pragma once

#include <mutex>
#include <wx/string.h>

#include "core/messageboxproxy.h"

class Mount : public wxMessageBoxProxy {
public:
    Mount() = default;
    virtual ~Mount() = default;

    // Profile section of the family: "scope" or "stepguider".
    virtual wxString ConfigPrefix() const = 0;

    // Serialises the guide algorithms' Result (on the thread that moves) with
    // the GUI thread's resets, setters and replacement of the algorithms.
    std::recursive_mutex& AlgorithmLock() const { return m_algorithmLock; }

private:
    mutable std::recursive_mutex m_algorithmLock;
};
