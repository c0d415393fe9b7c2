// A stand-in for the desktop's notification service on the test's own session bus: it owns
// org.freedesktop.Notifications, records every notification it is asked to show and close, and
// lets the test click one, as a person would on the desktop.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvanel::e2e {

struct ShownNotification {
    unsigned id = 0;
    std::string app_name;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::string desktop_entry;  // the hint
};

class NotificationService {
  public:
    // Returns once the name is owned (throws when it cannot be).
    NotificationService();
    ~NotificationService();
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    std::optional<ShownNotification> wait_shown(std::size_t index,
                                                std::chrono::milliseconds timeout);
    std::vector<unsigned> closed() const;  // ids, in the order the program closed them
    // Pings `peer` (a bus name) from the service's connection; true once it answered within
    // `timeout`. A connection's messages arrive in order, so by then every notification that
    // peer's connection asked for before it answered has been recorded.
    bool ping(const std::string& peer, std::chrono::milliseconds timeout);
    // Emits ActionInvoked(id, "default") and then NotificationClosed(id, 2: dismissed).
    void click(unsigned id);

    struct State;

  private:
    void stop();
    std::shared_ptr<State> state_;
};

}  // namespace orvanel::e2e
