// The update thread's two ways into the window: the restart prompt as a GTK message dialog, and
// the restart.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "update/update.h"

namespace orvanel::shell {

// Shows the question in an information dialog on the main thread while the calling thread
// waits. The dialog is not modal: the window and the atelier keep working while it is open.
class GtkUpdatePrompt : public update::UpdatePrompt {
  public:
    // `parent` is asked on the main thread for the window to attach the dialog to (may be null).
    explicit GtkUpdatePrompt(std::function<GtkWindow*()> parent = {});
    bool ask(const update::PromptQuestion& question) override;

  private:
    std::function<GtkWindow*()> parent_;
};

// Starts the newly installed program and ends this process; returns only when the new program
// could not be started.
std::expected<void, std::string> restart_program(const std::filesystem::path& program);

}  // namespace orvanel::shell
