#include "accessibility.h"

#include <gio/gio.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "harness.h"
#include "system/glib_owners.h"

// The AT-SPI protocol is read here over D-Bus itself, with plain calls: the library's own event
// handling re-enters its calls and can lock up a reader that polls.
namespace orvanel::e2e {
namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr guint32 kShowing = 1u << 25;  // ATSPI_STATE_SHOWING in the first word of the states

using Variant = system::GlibOwner<GVariant, g_variant_unref>;

// One object of one program's tree: its bus name and path.
struct Object {
    std::string bus;
    std::string path;
};

const Object kRoot{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};

Variant call(GDBusConnection* bus, const Object& object, const char* interface, const char* method,
             GVariant* arguments, const char* reply) {
    return Variant(g_dbus_connection_call_sync(bus, object.bus.c_str(), object.path.c_str(),
                                               interface, method, arguments, G_VARIANT_TYPE(reply),
                                               G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
}

// The accessibility bus, found through the session bus as every reader finds it.
GDBusConnection* connect_accessibility_bus() {
    const auto session = system::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!session) {
        return nullptr;
    }
    Variant address = call(session.get(), {"org.a11y.Bus", "/org/a11y/bus"}, "org.a11y.Bus",
                           "GetAddress", nullptr, "(s)");
    if (!address) {
        return nullptr;
    }
    const gchar* text = nullptr;
    g_variant_get(address.get(), "(&s)", &text);
    return g_dbus_connection_new_for_address_sync(
        text,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

GDBusConnection* accessibility_bus() {
    static GDBusConnection* bus = nullptr;
    if (!bus) {
        bus = connect_accessibility_bus();
    }
    return bus;
}

std::vector<Object> children(GDBusConnection* bus, const Object& object) {
    std::vector<Object> found;
    Variant reply = call(bus, object, kAccessible, "GetChildren", nullptr, "(a(so))");
    if (!reply) {
        return found;
    }
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(a(so))", &iter);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
        found.push_back({name, path});
    }
    g_variant_iter_free(iter);
    return found;
}

std::string text_reply(GDBusConnection* bus, const Object& object, const char* method) {
    Variant reply = call(bus, object, kAccessible, method, nullptr, "(s)");
    const gchar* text = "";
    if (reply) {
        g_variant_get(reply.get(), "(&s)", &text);
    }
    return text;
}

std::string name_of(GDBusConnection* bus, const Object& object) {
    Variant reply = call(bus, object, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kAccessible, "Name"), "(v)");
    if (!reply) {
        return "";
    }
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    Variant owned(value);
    return g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr)
                                                              : "";
}

bool showing(GDBusConnection* bus, const Object& object) {
    Variant reply = call(bus, object, kAccessible, "GetState", nullptr, "(au)");
    if (!reply) {
        return false;
    }
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(au)", &iter);
    guint32 first = 0;
    g_variant_iter_next(iter, "u", &first);
    g_variant_iter_free(iter);
    return (first & kShowing) != 0;
}

std::optional<guint32> process_of(GDBusConnection* bus, const std::string& name) {
    Variant reply =
        call(bus, {"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
             "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
    if (!reply) {
        return std::nullopt;
    }
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    return pid;
}

// Depth first through the window's widgets; the page's own tree (the web view's document) is
// left out: it is the page's, and may be large.
std::optional<Object> find_in(
    GDBusConnection* bus, const Object& object,
    const std::function<bool(const std::string&, const Object&)>& matches) {
    const std::string role = text_reply(bus, object, "GetRoleName");
    if (matches(role, object)) {
        return object;
    }
    if (role == "document web" || role == "document frame") {
        return std::nullopt;
    }
    for (const Object& child : children(bus, object)) {
        if (auto found = find_in(bus, child, matches)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<Object> find_widget(pid_t pid, const std::string& role, const std::string& name,
                                  bool exact) {
    GDBusConnection* bus = accessibility_bus();
    if (!bus) {
        return std::nullopt;
    }
    for (const Object& application : children(bus, kRoot)) {
        if (process_of(bus, application.bus) != static_cast<guint32>(pid)) {
            continue;
        }
        auto found =
            find_in(bus, application, [&](const std::string& found_role, const Object& at) {
                if (found_role != role) {
                    return false;
                }
                std::string text = name_of(bus, at);
                return (exact ? text == name : text.starts_with(name)) && showing(bus, at);
            });
        if (found) {
            return found;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string accessibility_on() {
    // On a loaded machine the registry can take long to come up, the first time it is asked for.
    const bool ready = wait_until(
        [] {
            GDBusConnection* bus = accessibility_bus();
            return bus && call(bus, kRoot, kAccessible, "GetChildren", nullptr, "(a(so))");
        },
        3 * kWait);
    if (!ready) {
        throw std::runtime_error("the accessibility registry does not answer");
    }
    return "NO_AT_BRIDGE=0";
}

std::optional<AccessibleWidget> wait_accessible(pid_t pid, const std::string& role,
                                                const std::string& name_prefix,
                                                std::chrono::milliseconds timeout) {
    std::optional<AccessibleWidget> widget;
    wait_until(
        [&] {
            if (auto found = find_widget(pid, role, name_prefix, false)) {
                widget = AccessibleWidget{role, name_of(accessibility_bus(), *found)};
            }
            return widget.has_value();
        },
        timeout);
    return widget;
}

bool accessible_showing(pid_t pid, const std::string& role, const std::string& name_prefix) {
    return find_widget(pid, role, name_prefix, false).has_value();
}

bool press_accessible(pid_t pid, const std::string& role, const std::string& name) {
    auto found = find_widget(pid, role, name, true);
    if (!found) {
        return false;
    }
    Variant done = call(accessibility_bus(), *found, "org.a11y.atspi.Action", "DoAction",
                        g_variant_new("(i)", 0), "(b)");
    gboolean pressed = FALSE;
    if (done) {
        g_variant_get(done.get(), "(b)", &pressed);
    }
    return pressed;
}

}  // namespace orvanel::e2e
