// One owner type for every GLib, GIO, GTK and WebKit resource the shell holds: a unique_ptr
// whose deleter is the resource's own release function. No bare unref/free on ordinary paths.
//
//   GObjectPtr<GInputStream> stream = adopt(g_memory_input_stream_new());   // transfer full
//   GObjectPtr<WebKitURISchemeRequest> kept = retain(request);               // transfer none
//   GErrorPtr error;  g_input_stream_read(stream.get(), ..., out(error));
//   GCharPtr text(g_strdup_printf(...));
#pragma once

#include <glib-object.h>

#include <memory>

namespace orvanel::shell {

template <auto Release>
struct ReleaseWith {
    template <class T>
    void operator()(T* resource) const {
        if (resource)
            Release(resource);
    }
};

template <class T, auto Release>
using GlibOwner = std::unique_ptr<T, ReleaseWith<Release>>;

template <class T>
using GObjectPtr = GlibOwner<T, g_object_unref>;
using GCharPtr = GlibOwner<gchar, g_free>;
using GStrvPtr = GlibOwner<gchar*, g_strfreev>;
using GErrorPtr = GlibOwner<GError, g_error_free>;
using GBytesPtr = GlibOwner<GBytes, g_bytes_unref>;

// Owns a reference the caller was given ("transfer full": a *_new result).
template <class T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

// Takes a reference of its own to an object owned elsewhere ("transfer none").
template <class T>
GObjectPtr<T> retain(T* object) {
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// Lets a C out-parameter (GError**, gchar**) fill an owner: the owner holds what the call
// returned once the full expression ends.
template <class Owner>
class OutParam {
  public:
    explicit OutParam(Owner& owner) : owner_(owner) {}
    OutParam(const OutParam&) = delete;
    OutParam& operator=(const OutParam&) = delete;
    ~OutParam() { owner_.reset(raw_); }
    operator typename Owner::pointer *() { return &raw_; }

  private:
    Owner& owner_;
    typename Owner::pointer raw_ = nullptr;
};

template <class Owner>
OutParam<Owner> out(Owner& owner) {
    return OutParam<Owner>(owner);
}

}  // namespace orvanel::shell
