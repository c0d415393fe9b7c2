// The restart prompt as the user sees it: a dialog on the main thread while the update thread
// waits, and a window that keeps working meanwhile.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/startup/update_prompt.h"

namespace orvanel::shell {
namespace {

// Runs GtkUpdatePrompt under a real GTK main loop and answers its dialog through the widgets a
// user would use. PromptRun asks from a second thread while the test's own thread turns the loop;
// a ticker finds the open dialog and hands it to the test's callback, which presses a button or
// closes the box. The asking thread stores the answer and queues an idle callback that ends the
// loop, and the test then checks the result. The free functions find the dialog among GTK's
// toplevels and its buttons by label.
const update::PromptQuestion kQuestion = {
    .title = "Orvanel update",
    .message = "Version 0.4.0 of Orvanel is ready. Restart now to install it?",
    .confirm = "Restart",
    .cancel = "Later",
};

// Only a mapped message dialog counts, so one that is built but not yet shown, or already closed,
// gives null.
GtkWindow* open_dialog() {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
            found = GTK_WINDOW(item->data);
        }
    }
    // The list belongs to the caller but the windows in it do not, so only the list is freed.
    g_list_free(windows);
    return found;
}

// Passes itself to gtk_container_foreach to walk the whole tree. The button test comes first
// because a GtkButton is a container too, and would otherwise be searched instead of collected.
void collect_buttons(GtkWidget* widget, gpointer buttons) {
    if (GTK_IS_BUTTON(widget)) {
        static_cast<std::vector<GtkButton*>*>(buttons)->push_back(GTK_BUTTON(widget));
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_foreach(GTK_CONTAINER(widget), collect_buttons, buttons);
    }
}

std::vector<std::string> labels_of(GtkWindow* dialog) {
    std::vector<GtkButton*> buttons;
    collect_buttons(GTK_WIDGET(dialog), &buttons);
    std::vector<std::string> labels;
    for (GtkButton* button : buttons)
        labels.emplace_back(gtk_button_get_label(button));
    return labels;
}

GtkButton* button_labelled(GtkWindow* dialog, const std::string& label) {
    std::vector<GtkButton*> buttons;
    collect_buttons(GTK_WIDGET(dialog), &buttons);
    for (GtkButton* button : buttons) {
        if (gtk_button_get_label(button) == label)
            return button;
    }
    return nullptr;
}

// Asks on a thread of its own while the main loop runs; `act` is called on the main thread
// with the open dialog once the loop has turned `turns` times with it open.
class PromptRun {
  public:
    PromptRun() {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), "Orvanel");
        gtk_widget_show(window_);
    }
    ~PromptRun() { gtk_widget_destroy(window_); }

    bool ask_and(std::function<void(GtkWindow*)> act, int turns = 5) {
        act_ = std::move(act);
        turns_ = turns;
        GtkUpdatePrompt prompt([this] { return GTK_WINDOW(window_); });
        // The question blocks the thread that asks it until the user answers, so it needs a thread
        // other than the one running the loop.
        std::thread asker([&] {
            answer_ = prompt.ask(kQuestion);
            // g_idle_add may be called from another thread and runs its callback in the main loop,
            // where gtk_main_quit belongs.
            g_idle_add(
                [](gpointer) -> gboolean {
                    gtk_main_quit();
                    return G_SOURCE_REMOVE;
                },
                nullptr);
        });
        // At 20 ms a tick, the default of 5 turns keeps the dialog open for roughly 100 ms before
        // the callback acts.
        const guint ticker = g_timeout_add(20, &PromptRun::tick, this);
        const guint limit = g_timeout_add_seconds(
            20,
            [](gpointer) -> gboolean {
                ADD_FAILURE() << "the prompt was not answered in time";
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            nullptr);
        gtk_main();
        g_source_remove(ticker);
        g_source_remove(limit);
        // The join comes before answer_ is read, so the other thread's write is complete and
        // visible here.
        asker.join();
        return answer_.value_or(false);
    }

    GtkWindow* window() const { return GTK_WINDOW(window_); }
    int turns_while_open() const { return open_turns_; }

  private:
    // Counts only ticks that find the dialog open. With turns_ at 5, four ticks return early and
    // the fifth calls the callback; after that act_ is empty and the count stays at 5.
    static gboolean tick(gpointer data) {
        auto* run = static_cast<PromptRun*>(data);
        GtkWindow* dialog = open_dialog();
        if (dialog == nullptr || !run->act_)
            return G_SOURCE_CONTINUE;
        if (++run->open_turns_ < run->turns_)
            return G_SOURCE_CONTINUE;
        // The callback leaves the member before it runs, so no later tick can act a second time.
        // The explicit null is needed because a moved-from std::function may still hold something.
        auto act = std::move(run->act_);
        run->act_ = nullptr;
        act(dialog);
        return G_SOURCE_CONTINUE;
    }

    GtkWidget* window_ = nullptr;
    std::function<void(GtkWindow*)> act_;
    int turns_ = 0;
    int open_turns_ = 0;
    std::optional<bool> answer_;
};

class UpdatePrompt : public ::testing::Test {
  protected:
    // gtk_init_check returns false when there is no display, where gtk_init would end the process.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(UpdatePrompt, ShowsTheQuestionAndAnswersTrueForTheConfirmButton) {
    PromptRun run;
    const bool answer = run.ask_and([&](GtkWindow* dialog) {
        EXPECT_STREQ(gtk_window_get_title(dialog), "Orvanel update");
        gchar* text = nullptr;
        // g_object_get hands out a copy of the string, which the test must free.
        g_object_get(dialog, "text", &text, nullptr);
        EXPECT_STREQ(text, kQuestion.message.c_str());
        g_free(text);
        EXPECT_EQ(labels_of(dialog), (std::vector<std::string>{"Restart", "Later"}));
        EXPECT_FALSE(gtk_window_get_modal(dialog));
        EXPECT_EQ(gtk_window_get_transient_for(dialog), run.window());
        gtk_button_clicked(button_labelled(dialog, "Restart"));
    });
    EXPECT_TRUE(answer);
}

TEST_F(UpdatePrompt, TheCancelButtonAnswersFalse) {
    PromptRun run;
    EXPECT_FALSE(run.ask_and(
        [](GtkWindow* dialog) { gtk_button_clicked(button_labelled(dialog, "Later")); }));
}

TEST_F(UpdatePrompt, ClosingTheBoxAnswersFalse) {
    PromptRun run;
    // gtk_window_close requests a close as the window's own close button does, instead of
    // destroying the widget directly.
    EXPECT_FALSE(run.ask_and([](GtkWindow* dialog) { gtk_window_close(dialog); }));
    EXPECT_EQ(open_dialog(), nullptr);
}

// The main loop goes on turning while the question is open; the answer waits for the user.
TEST_F(UpdatePrompt, TheWindowKeepsWorkingWhileTheQuestionIsOpen) {
    PromptRun run;
    // 25 ticks of 20 ms hold the question open for about half a second; the count could not rise
    // if asking blocked the main loop.
    EXPECT_TRUE(run.ask_and(
        [](GtkWindow* dialog) { gtk_button_clicked(button_labelled(dialog, "Restart")); }, 25));
    EXPECT_GE(run.turns_while_open(), 25);
}

}  // namespace
}  // namespace orvanel::shell
