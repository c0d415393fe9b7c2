#include "accessibility.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "harness.h"
#include "system/glib_owners.h"

// The AT-SPI protocol is read here over D-Bus itself, with plain calls: the library's own event
// handling re-enters its calls and can lock up a reader that polls. Only its names of the roles
// are taken from it, as screen readers take them: the page's objects do not name their roles.
namespace orvanel::e2e {
namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
// In the first word of the states.
constexpr guint32 kFocused = 1u << ATSPI_STATE_FOCUSED;
constexpr guint32 kShowing = 1u << ATSPI_STATE_SHOWING;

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

Variant property(GDBusConnection* bus, const Object& object, const char* interface,
                 const char* name) {
    Variant reply = call(bus, object, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", interface, name), "(v)");
    if (!reply) {
        return nullptr;
    }
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return Variant(value);
}

// One by one, as screen readers ask: the list of all children at once leaves out what the web
// view embeds, the page the web process shows.
std::vector<Object> children(GDBusConnection* bus, const Object& object) {
    std::vector<Object> found;
    Variant count = property(bus, object, kAccessible, "ChildCount");
    if (!count || !g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32)) {
        return found;
    }
    for (gint32 index = 0; index < g_variant_get_int32(count.get()); ++index) {
        Variant child = call(bus, object, kAccessible, "GetChildAtIndex",
                             g_variant_new("(i)", index), "((so))");
        if (!child) {
            continue;
        }
        const gchar* name = nullptr;
        const gchar* path = nullptr;
        g_variant_get(child.get(), "((&s&o))", &name, &path);
        if (!g_str_equal(path, "/org/a11y/atspi/null")) {
            found.push_back({name, path});
        }
    }
    return found;
}

std::string role_of(GDBusConnection* bus, const Object& object) {
    Variant reply = call(bus, object, kAccessible, "GetRole", nullptr, "(u)");
    if (!reply) {
        return "";
    }
    guint32 role = 0;
    g_variant_get(reply.get(), "(u)", &role);
    const system::GCharPtr name(atspi_role_get_name(static_cast<AtspiRole>(role)));
    return name ? name.get() : "";
}

std::string string_of(const Variant& value) {
    return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)
               ? g_variant_get_string(value.get(), nullptr)
               : "";
}

// What a screen reader says of the object: its name or, for a piece of the page's text that
// has none, that text.
std::string name_of(GDBusConnection* bus, const Object& object) {
    std::string name = string_of(property(bus, object, kAccessible, "Name"));
    if (!name.empty()) {
        return name;
    }
    Variant text =
        call(bus, object, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)");
    const gchar* content = "";
    if (text) {
        g_variant_get(text.get(), "(&s)", &content);
    }
    return content;
}

// The first word of the object's states.
guint32 states_of(GDBusConnection* bus, const Object& object) {
    Variant reply = call(bus, object, kAccessible, "GetState", nullptr, "(au)");
    if (!reply) {
        return 0;
    }
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(au)", &iter);
    guint32 first = 0;
    g_variant_iter_next(iter, "u", &first);
    g_variant_iter_free(iter);
    return first;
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

// Depth first through the window's widgets and, when `reach` says so, the page's own tree
// (what the web view embeds, its document), which is the page's and may be large. The page's
// tree is served by the page's own process, which does not answer while the page waits on the
// window (reading the clipboard waits for the user's answer), so a search of the widgets never
// asks it: it stays with the objects of the window's own connection.
std::optional<Object> find_in(
    GDBusConnection* bus, const Object& object, Reach reach,
    const std::function<bool(const std::string&, const Object&)>& matches) {
    const std::string role = role_of(bus, object);
    if (matches(role, object)) {
        return object;
    }
    if (reach == Reach::widgets && (role == "document web" || role == "document frame")) {
        return std::nullopt;
    }
    for (const Object& child : children(bus, object)) {
        if (reach == Reach::widgets && child.bus != object.bus) {
            continue;
        }
        if (auto found = find_in(bus, child, reach, matches)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<Object> find_widget(pid_t pid, const std::string& role, const std::string& name,
                                  bool exact, Reach reach) {
    GDBusConnection* bus = accessibility_bus();
    if (!bus) {
        return std::nullopt;
    }
    for (const Object& application : children(bus, kRoot)) {
        if (process_of(bus, application.bus) != static_cast<guint32>(pid)) {
            continue;
        }
        auto found =
            find_in(bus, application, reach, [&](const std::string& found_role, const Object& at) {
                if (found_role != role) {
                    return false;
                }
                std::string text = name_of(bus, at);
                return (exact ? text == name : text.starts_with(name)) &&
                       (states_of(bus, at) & kShowing) != 0;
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
            return bus && property(bus, kRoot, kAccessible, "ChildCount");
        },
        3 * kWait);
    if (!ready) {
        throw std::runtime_error("the accessibility registry does not answer");
    }
    return "NO_AT_BRIDGE=0";
}

std::optional<AccessibleWidget> wait_accessible(pid_t pid, const std::string& role,
                                                const std::string& name_prefix,
                                                std::chrono::milliseconds timeout, Reach reach) {
    std::optional<AccessibleWidget> widget;
    wait_until(
        [&] {
            if (auto found = find_widget(pid, role, name_prefix, false, reach)) {
                GDBusConnection* bus = accessibility_bus();
                widget = AccessibleWidget{role, name_of(bus, *found),
                                          (states_of(bus, *found) & kFocused) != 0};
            }
            return widget.has_value();
        },
        timeout);
    return widget;
}

bool accessible_showing(pid_t pid, const std::string& role, const std::string& name_prefix,
                        Reach reach) {
    return find_widget(pid, role, name_prefix, false, reach).has_value();
}

bool press_accessible(pid_t pid, const std::string& role, const std::string& name, Reach reach) {
    auto found = find_widget(pid, role, name, true, reach);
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
