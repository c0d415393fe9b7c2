// A test copy of the program that also reports what its window shows, on standard output:
//   "load <url>"               when the main frame finished loading a page;
//   "probe <url> <json>"       what the function body in OV_PROBE_SCRIPT returned (a promise is
//                              awaited), run after each load;
//   "job <answer>"             the answer of the job OV_PROBE_JOB started;
//   "facilities <names>"       the facilities that started, in order, once setup is done;
//   "twice <refusal>"          what registering a command under a name already taken gave;
//   "download <how> <url>"     how a download of the engine's own ended: "failed" when it was
//                              stopped, then "finished" (the engine's last word on every one).
// OV_PROBE_ORIGIN replaces the compiled-in origin, to see start-up fail.
// OV_PROBE_ANY_PAGE lets every page load in the window (the navigation rule is switched off),
// to see what the IPC layer does for pages the rule would never load.
// OV_PROBE_RELEASE_INSTANCE gives up the single instance once set up, as a restart after an
// update does before it starts the new copy.
// OV_PROBE_BREAKING_JOBS makes a job throw when it checks a file named "explode" against the
// folder scope, to see a job that breaks.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/facilities/registration.h"
#include "shell/owners.h"
#include "shell/startup/build_settings.h"
#include "shell/startup/run_shell.h"
#include "shell/window/main_window.h"

namespace {

void print_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void script_done(GObject* view, GAsyncResult* result, gpointer url) {
    std::unique_ptr<std::string> page(static_cast<std::string*>(url));
    orvanel::shell::GErrorPtr error;
    auto value = orvanel::shell::adopt(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(view), result, orvanel::shell::out(error)));
    if (value) {
        orvanel::shell::GCharPtr json(jsc_value_to_json(value.get(), 0));
        print_line("probe " + *page + " " + (json ? json.get() : "null"));
    } else {
        print_line("probe " + *page + " error " + error->message);
    }
}

void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) {
        return;
    }
    std::string url = webkit_web_view_get_uri(view);
    print_line("load " + url);
    if (const char* script = std::getenv("OV_PROBE_SCRIPT")) {
        webkit_web_view_call_async_javascript_function(view, script, -1, nullptr, nullptr, nullptr,
                                                       nullptr, script_done, new std::string(url));
    }
}

std::string download_url(WebKitDownload* download) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    return uri ? uri : "";
}

void download_failed(WebKitDownload* download, GError*, gpointer) {
    print_line("download failed " + download_url(download));
}

void download_finished(WebKitDownload* download, gpointer) {
    print_line("download finished " + download_url(download));
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "failed", G_CALLBACK(download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(download_finished), nullptr);
}

void let_every_page_load(orvanel::shell::MainWindow& window) {
    g_signal_handlers_disconnect_matched(
        window.web_view(), static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
        g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, nullptr, nullptr, &window);
}

// The facilities in the order they started, as the start's steps told them.
std::string& started_facilities() {
    static std::string names;
    return names;
}

void note_step(std::string_view step) {
    if (step.starts_with("facility:")) {
        std::string& names = started_facilities();
        names += (names.empty() ? "" : ",") + std::string(step.substr(9));
    }
}

// A second command under a name already taken, without saying it replaces the first.
std::string register_twice(orvanel::shell::App& app) {
    auto added = app.router().add_command(
        {.name = "fs:stat",
         .run = [](const orvanel::shell::CommandContext&, orvanel::shell::IpcCall,
                   orvanel::shell::IpcRespond respond) {
             respond(orvanel::shell::IpcReply::text("the impostor"));
         }});
    return added ? "accepted" : added.error();
}

// The same commands, with a folder check that throws inside the job for a file named "explode";
// the probe says it replaces them, as only a test copy may.
void break_jobs_on_explode(orvanel::shell::App& app) {
    auto replaced = orvanel::shell::add_atelier_commands(
        app.router(),
        [](const orvanel::scope::FolderScope& scope) {
            return [inner = scope.folder_check()](const std::filesystem::path& path) {
                if (path.filename() == "explode") {
                    throw std::runtime_error("a job that breaks");
                }
                return inner(path);
            };
        },
        orvanel::shell::Replacing::allowed);
    if (!replaced) {
        g_error("%s", replaced.error().c_str());
    }
}

void watch(orvanel::shell::App& app) {
    print_line("facilities " + started_facilities());
    print_line("twice " + register_twice(app));
    WebKitWebView* view = app.window()->web_view();
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), nullptr);
    g_signal_connect(app.web_context(), "download-started", G_CALLBACK(download_started), nullptr);
    if (std::getenv("OV_PROBE_ANY_PAGE")) {
        let_every_page_load(*app.window());
    }
    if (std::getenv("OV_PROBE_RELEASE_INSTANCE")) {
        app.release_instance();
    }
    if (std::getenv("OV_PROBE_BREAKING_JOBS")) {
        break_jobs_on_explode(app);
    }
}

}  // namespace

int main() {
    orvanel::shell::BuildSettings settings = orvanel::shell::build_settings();
    if (const char* origin = std::getenv("OV_PROBE_ORIGIN")) {
        settings.shell_origin = origin;
    }
    if (const char* request = std::getenv("OV_PROBE_JOB")) {
        orvanel::atelier::run_command(
            "atelier_detect", request, [](const std::filesystem::path&) { return false; },
            [](std::string answer) { print_line("job " + answer); });
    }
    orvanel::shell::run_shell(settings, watch, note_step);
}
