// The owners of GLib, GIO, GTK and WebKit resources (Linux only: GLib is no part of the Windows
// build). Every module that holds one uses these.
//
//   GObjectPtr<GInputStream> stream = adopt(g_memory_input_stream_new());   // transfer full
//   GObjectPtr<WebKitURISchemeRequest> kept = retain(request);               // transfer none
//   GErrorPtr error;  g_input_stream_read(stream.get(), ..., out(error));
//   GCharPtr text(g_strdup_printf(...));
#pragma once

#include <glib-object.h>

#include "system/owner.h"

namespace orvanel::system {

template <class T, auto Release>
using GlibOwner = Owner<T, Release>;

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

}  // namespace orvanel::system
