// Records the alerts that code under test sends to the main window.
#pragma once

#include <string>
#include <vector>

#include "core/app_services.h"

namespace vez::test {

// Installs itself as the registered services for its lifetime and appends the UTF-8 text and the
// icon of an alert to two vectors, so one index in both describes one alert.
class AlertRecorder : public AppServices {
public:
    AlertRecorder() : m_prev(RegisterServices(this)) {}
    // Nested recorders must end in reverse order.
    ~AlertRecorder() override { RegisterServices(m_prev); }
    AlertRecorder(const AlertRecorder&) = delete;
    AlertRecorder& operator=(const AlertRecorder&) = delete;

    void ShowAlertWithButton(const wxString& message, const wxString&, const std::function<void(long)>&, long,
                             int icon) override {
        alerts.push_back(message.utf8_string());
        icons.push_back(icon);
    }

    std::vector<std::string> alerts;
    std::vector<int> icons;

private:
    AppServices* m_prev;
};

}  // namespace vez::test
