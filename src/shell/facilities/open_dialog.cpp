#include "shell/facilities/open_dialog.h"

#include <gtk/gtk.h>

#include <memory>

#include "shell/facilities/open_dialog_options.h"
#include "shell/owners.h"
#include "shell/window/main_window.h"

namespace orvanel::shell {
namespace {

// Lives from the call until the dialog's answer, and keeps the dialog alive until then.
struct OpenDialog {
    App* app;
    OpenDialogOptions options;
    IpcRespond respond;
    GObjectPtr<GtkFileChooserNative> dialog;
};

// The list gtk_file_chooser_get_filenames gives: its names and its links are the caller's.
void free_file_names(GSList* files) {
    g_slist_free_full(files, g_free);
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& wanted : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        for (const std::string& extension : wanted.extensions) {
            gtk_file_filter_add_pattern(filter, extension_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// Without a folder of the page's (none given, or one that does not exist) the dialog would open
// on "Recent", where a typed path leads nowhere and Open stays grey: the user's home folder is
// where people look first.
void start_at(GtkFileChooser* chooser, const std::string& path) {
    if (!path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else if (!path.empty() && g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        gtk_file_chooser_set_filename(chooser, path.c_str());
    } else {
        gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    }
}

// Every pick enters the folder scope, which is saved at once. A pick that could not be saved
// still counts for this run.
Json take_picks(App& app, GtkFileChooser* chooser, const OpenDialogOptions& options) {
    Json picked = Json::array();
    GlibOwner<GSList, free_file_names> files(gtk_file_chooser_get_filenames(chooser));
    for (GSList* item = files.get(); item; item = item->next) {
        auto* path = static_cast<gchar*>(item->data);
        (void)app.folder_scope().add_pick(path, pick_kind(options));
        picked.push_back(path);
    }
    return picked;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<OpenDialog> open(static_cast<OpenDialog*>(data));
    Json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        Json picked = take_picks(*open->app, GTK_FILE_CHOOSER(dialog), open->options);
        if (open->options.multiple) {
            answer = std::move(picked);
        } else if (!picked.empty()) {
            answer = picked.front();
        }
    }
    open->respond(IpcReply::json(answer));
}

void show_open_dialog(App& app, const IpcCall& call, IpcRespond respond) {
    auto options = read_open_dialog_options(call.args);
    if (!options) {
        respond(IpcReply::failed(options.error()));
        return;
    }
    MainWindow* main = app.window();
    auto dialog = adopt(gtk_file_chooser_native_new(
        options->title.empty() ? nullptr : options->title.c_str(),
        main ? main->gtk_window() : nullptr,
        options->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr));
    auto* native = GTK_NATIVE_DIALOG(dialog.get());
    auto* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_native_dialog_set_modal(native, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, options->multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!options->directory) {
        add_filters(chooser, options->filters);
    }
    start_at(chooser, options->default_path);
    // The answer (on_response) takes this back, and with it the dialog.
    auto* open = new OpenDialog{&app, std::move(*options), std::move(respond), std::move(dialog)};
    g_signal_connect(native, "response", G_CALLBACK(on_response), open);
    gtk_native_dialog_show(native);
}

}  // namespace

Facility dialog_facility() {
    return {"dialog", [](App& app) -> Result {
                // The dialog needs the window to stand over, and adds its picks to the scope.
                return app.router().add_command(
                    {.name = std::string(kOpenDialogCommand),
                     .run = [&app](const CommandContext&, const IpcCall& call, IpcRespond respond) {
                         show_open_dialog(app, call, std::move(respond));
                     }});
            }};
}

}  // namespace orvanel::shell
