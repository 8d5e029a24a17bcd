// A small mount for tests: a Mount with a chosen configuration prefix.
#pragma once

#include "mount/mount.h"

namespace vez::test {

class TestMount : public Mount {
public:
    explicit TestMount(const wxString& prefix = "scope") : m_prefix(prefix) {}
    wxString ConfigPrefix() const override { return m_prefix; }

private:
    wxString m_prefix;
};

}  // namespace vez::test
