/*
 * Asks the update question in a GTK dialog on behalf of another thread. ask() posts the dialog to
 * the main thread and blocks on a future, which the response or destroy handler fulfils through
 * the promise. Calling ask() on the main thread would therefore hang: the posted work could not
 * run while that thread waits.
 */
#include "shell/startup/update_prompt.h"

#include <future>

#include "shell/main_thread.h"
#include "shell/startup/process_end.h"

namespace orvanel::shell {

namespace {

// Lives on the asking thread, which waits until `answer` is set; the main thread touches it
// only before setting the answer.
struct PendingQuestion {
    const update::PromptQuestion* question;
    const std::function<GtkWindow*()>* parent;
    std::promise<bool> answer;
};

void answer(GtkWidget* dialog, PendingQuestion* pending, bool confirmed) {
    // Disconnects both handlers before answering. Otherwise the destroy call in on_response would
    // run on_destroy and set the promise twice, when `pending` may already be gone from the asking
    // thread's stack.
    g_signal_handlers_disconnect_by_data(dialog, pending);
    pending->answer.set_value(confirmed);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    // Closing the dialog gives a response other than accept, so it counts as a refusal, like the
    // cancel button.
    answer(GTK_WIDGET(dialog), static_cast<PendingQuestion*>(data),
           response == GTK_RESPONSE_ACCEPT);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Destroyed without an answer (its parent window went away): the same as closing it.
void on_destroy(GtkWidget* dialog, gpointer data) {
    answer(dialog, static_cast<PendingQuestion*>(data), false);
}

void show_dialog(PendingQuestion* pending) {
    const update::PromptQuestion& question = *pending->question;
    GtkWindow* parent = *pending->parent ? (*pending->parent)() : nullptr;
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                               GTK_BUTTONS_NONE, "%s", question.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.confirm.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.cancel.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), pending);
    gtk_widget_show_all(dialog);
}

}  // namespace

GtkUpdatePrompt::GtkUpdatePrompt(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

bool GtkUpdatePrompt::ask(const update::PromptQuestion& question) {
    PendingQuestion pending{&question, &parent_, {}};
    std::future<bool> answer = pending.answer.get_future();
    post_to_main([&pending] { show_dialog(&pending); });
    return answer.get();
}

std::expected<void, std::string> restart_program(const std::filesystem::path& program) {
    if (auto started = update::start_program(program); !started) {
        return started;
    }
    // Reached only once the new program has started; a failed start returns its error and leaves
    // this process running.
    end_process(0);
}

}  // namespace orvanel::shell
