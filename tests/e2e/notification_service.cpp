/*
 * Plays the desktop's notification service on the session bus, recording what programs show and
 * close and acting as the user who clicks. One thread runs a GLib main loop that handles the D-Bus
 * calls and sends the signals; the test's thread queues work into that loop or waits on the shared
 * state. The constructor returns only once the bus name is owned, so a program started afterwards
 * finds the service. A successful ping means that calls the peer sent earlier are already
 * recorded.
 */
#include "notification_service.h"

#include <gio/gio.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "harness.h"
#include "system/glib_owners.h"

namespace orvanel::e2e {

namespace {

// GDBus refuses calls that do not fit this description before on_call runs, so on_call unpacks
// without checking. The argument types here and the format strings there have to change together.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

using VariantPtr = system::GlibOwner<GVariant, g_variant_unref>;
using NodeInfoPtr = system::GlibOwner<GDBusNodeInfo, g_dbus_node_info_unref>;

}  // namespace

// The mutex guards the recorded lists, the pings and owned; bus is used by the service's thread
// alone and needs no lock. One condition serves all waiters, so each waits on its own predicate.
// context stands before loop, which is built from it.
struct NotificationService::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ShownNotification> shown;
    std::vector<unsigned> closed;
    std::map<unsigned, bool> pings;  // by number, once answered: whether the peer answered
    unsigned pings_sent = 0;
    std::optional<bool> owned;  // set once the bus answered the name request
    system::GlibOwner<GMainContext, g_main_context_unref> context{g_main_context_new()};
    system::GlibOwner<GMainLoop, g_main_loop_unref> loop{g_main_loop_new(context.get(), FALSE)};
    system::GObjectPtr<GDBusConnection> bus;
    std::thread thread;

    void emit(const char* signal, GVariant* parameters) {
        g_dbus_connection_emit_signal(bus.get(), nullptr, kPath, kInterface, signal, parameters,
                                      nullptr);
    }

    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters, GDBusMethodInvocation* call,
                        gpointer data) {
        auto* state = static_cast<State*>(data);
        std::string name = method;
        if (name == "Notify") {
            ShownNotification shown;
            const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            guint replaces = 0;
            gint timeout = 0;
            GVariantIter* actions = nullptr;
            GVariant* hint_values = nullptr;
            // The & strings point into parameters and are copied below. The actions iterator and
            // the hints, taken whole through @, belong to this code and have to be released.
            g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary,
                          &body, &actions, &hint_values, &timeout);
            const VariantPtr hints(hint_values);
            shown.app_name = app;
            shown.app_icon = icon;
            shown.summary = summary;
            shown.body = body;
            const gchar* action = nullptr;
            while (g_variant_iter_next(actions, "&s", &action)) {
                shown.actions.emplace_back(action);
            }
            g_variant_iter_free(actions);
            const gchar* entry = nullptr;
            if (g_variant_lookup(hints.get(), "desktop-entry", "&s", &entry)) {
                shown.desktop_entry = entry;
            }
            {
                std::lock_guard lock(state->mutex);
                // Entries are never removed, so ids are unique and follow the index: the entry at
                // index 0 gets id 1, the next gets id 2.
                shown.id = static_cast<unsigned>(state->shown.size() + 1);
                state->shown.push_back(shown);
            }
            state->changed.notify_all();
            // A waiting test may wake before this reply leaves, but a click it then asks for is
            // queued into this same thread, so ActionInvoked cannot overtake the id.
            g_dbus_method_invocation_return_value(call, g_variant_new("(u)", shown.id));
        } else if (name == "CloseNotification") {
            guint id = 0;
            g_variant_get(parameters, "(u)", &id);
            {
                std::lock_guard lock(state->mutex);
                state->closed.push_back(id);
            }
            state->changed.notify_all();
            g_dbus_method_invocation_return_value(call, nullptr);
            // Sent after the reply, with 3 where click sends 2, so the program can tell its own
            // close from the user's.
            state->emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
        } else if (name == "GetCapabilities") {
            const gchar* capabilities[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(call, g_variant_new("(^as)", capabilities));
        } else {
            g_dbus_method_invocation_return_value(
                call, g_variant_new("(ssss)", "stand-in", "orvanel tests", "1", "1.2"));
        }
    }

    struct Ping {
        State* state;
        unsigned number;
        std::string peer;
    };

    // In the service's thread, so that the answer is dispatched after the calls that came
    // before it.
    static gboolean send_ping(gpointer data) {
        auto* ping = static_cast<Ping*>(data);
        // The ping passes on to on_pong, which frees it whether the call succeeds or fails.
        g_dbus_connection_call(ping->state->bus.get(), ping->peer.c_str(), "/",
                               "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_pong, ping);
        return G_SOURCE_REMOVE;
    }

    static void on_pong(GObject* bus, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Ping> ping(static_cast<Ping*>(data));
        const VariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
        {
            std::lock_guard lock(ping->state->mutex);
            // An error, such as a peer that has left the bus, gives a null reply and is stored as
            // false; the entry being there is what ends the wait in ping.
            ping->state->pings[ping->number] = reply != nullptr;
        }
        ping->state->changed.notify_all();
    }

    void set_owned(bool value) {
        {
            std::lock_guard lock(mutex);
            owned = value;
        }
        changed.notify_all();
    }

    void run() {
        // Has to come before the registrations: GDBus delivers their callbacks to the context that
        // is thread-default at that moment, and this one is what the loop runs.
        g_main_context_push_thread_default(context.get());
        bus = system::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!bus) {
            set_owned(false);
            g_main_context_pop_thread_default(context.get());
            return;
        }
        const NodeInfoPtr info(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
        static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
        guint object = g_dbus_connection_register_object(bus.get(), kPath, info->interfaces[0],
                                                         &vtable, this, nullptr, nullptr);
        // With DO_NOT_QUEUE a name already taken is reported at once through the second callback,
        // instead of waiting for its owner to leave. Both callbacks are dispatched by the loop
        // below, so an answer from them also means that stop has a running loop to quit.
        guint name = g_bus_own_name_on_connection(
            bus.get(), kInterface, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            [](GDBusConnection*, const gchar*, gpointer data) {
                static_cast<State*>(data)->set_owned(true);
            },
            [](GDBusConnection*, const gchar*, gpointer data) {
                static_cast<State*>(data)->set_owned(false);
            },
            this, nullptr);
        g_main_loop_run(loop.get());
        // The name goes first, so it is never held without an object behind it; the flush sends
        // replies and signals still queued before the connection is let go.
        g_bus_unown_name(name);
        g_dbus_connection_unregister_object(bus.get(), object);
        g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
        bus.reset();
        g_main_context_pop_thread_default(context.get());
    }
};

NotificationService::NotificationService() : state_(std::make_shared<State>()) {
    state_->thread = std::thread([state = state_] { state->run(); });
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, kWait, [&] { return state_->owned.has_value(); });
    if (!state_->owned.value_or(false)) {
        // The service's thread may need the mutex to finish, so joining with it held could block
        // for ever. The destructor does not run when a constructor throws, and destroying a thread
        // still joinable would end the process, hence the explicit stop.
        lock.unlock();
        stop();
        throw std::runtime_error("the stand-in could not own org.freedesktop.Notifications");
    }
}

NotificationService::~NotificationService() {
    stop();
}

void NotificationService::stop() {
    if (!state_->thread.joinable()) {
        return;
    }
    g_main_loop_quit(state_->loop.get());
    state_->thread.join();
}

std::optional<ShownNotification> NotificationService::wait_shown(
    std::size_t index, std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    // The index counts from 0 in order of arrival: index 1 needs two entries and returns the one
    // with id 2. An entry already there is returned without waiting.
    if (!state_->changed.wait_for(lock, timeout, [&] { return state_->shown.size() > index; })) {
        return std::nullopt;
    }
    return state_->shown[index];
}

// Ids come in the order of the CloseNotification calls, repeats included; notifications ended by
// click are not among them.
std::vector<unsigned> NotificationService::closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

bool NotificationService::ping(const std::string& peer, std::chrono::milliseconds timeout) {
    State* state = state_.get();
    std::unique_lock lock(state->mutex);
    // A number per ping keeps a late answer to one that timed out from passing for the answer to a
    // later one. The wait releases the mutex, which lets on_pong store the result.
    const unsigned number = ++state->pings_sent;
    g_main_context_invoke(state->context.get(), State::send_ping,
                          new State::Ping{state, number, peer});
    return state->changed.wait_for(lock, timeout, [&] { return state->pings.contains(number); }) &&
           state->pings[number];
}

void NotificationService::click(unsigned id) {
    State* state = state_.get();
    // The signals are emitted in the service's thread, the only one that uses bus. The last
    // function frees the pair even if the loop stops before the callback has run.
    g_main_context_invoke_full(
        state->context.get(), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* call = static_cast<std::pair<State*, unsigned>*>(data);
            call->first->emit("ActionInvoked", g_variant_new("(us)", call->second, "default"));
            call->first->emit("NotificationClosed", g_variant_new("(uu)", call->second, 2u));
            return G_SOURCE_REMOVE;
        },
        new std::pair<State*, unsigned>(state, id),
        [](gpointer data) { delete static_cast<std::pair<State*, unsigned>*>(data); });
}

}  // namespace orvanel::e2e
