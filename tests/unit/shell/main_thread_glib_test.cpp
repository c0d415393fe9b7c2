// The main-thread check on Linux: quiet on the thread the program started on, a GLib critical
// naming the caller anywhere else.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "shell/main_thread.h"

namespace orvanel::shell {
namespace {

// Collects the criticals logged while it lives, instead of printing them.
class CriticalCatcher {
  public:
    CriticalCatcher()
        : handler_(g_log_set_handler(nullptr, G_LOG_LEVEL_CRITICAL, catch_critical, &caught_)) {}
    ~CriticalCatcher() { g_log_remove_handler(nullptr, handler_); }
    CriticalCatcher(const CriticalCatcher&) = delete;
    CriticalCatcher& operator=(const CriticalCatcher&) = delete;

    const std::vector<std::string>& caught() const { return caught_; }

  private:
    static void catch_critical(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back(message);
    }

    std::vector<std::string> caught_;
    guint handler_;
};

void kept_to_the_main_thread() {
    assert_main_thread();
}

TEST(MainThread, ACallOffTheMainThreadIsReportedWithTheCallersName) {
    CriticalCatcher catcher;
    kept_to_the_main_thread();
    EXPECT_TRUE(catcher.caught().empty());
    std::thread(kept_to_the_main_thread).join();
    ASSERT_EQ(catcher.caught().size(), 1u);
    EXPECT_NE(catcher.caught()[0].find("kept_to_the_main_thread"), std::string::npos)
        << catcher.caught()[0];
    EXPECT_NE(catcher.caught()[0].find("off the main thread"), std::string::npos);
}

}  // namespace
}  // namespace orvanel::shell
