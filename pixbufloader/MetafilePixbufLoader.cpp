// SPDX-License-Identifier: LGPL-2.1-or-later
// gdk-pixbuf's loader for EMF and WMF files (libpixbufloader-quillo-metafile.so): GTK programs
// open them as they open any picture. The player is a Qt program and no GTK program should have
// to host Qt, so the loader gathers the file's bytes and plays them in quillo-metafile-pixels,
// which a crash or a hang leaves behind: the host sees a failed load. Vectors are drawn at the
// size the host asks for (gdk_pixbuf_new_from_file_at_size), not scaled from a bitmap.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "pixelhelper/PixelHelperClient.h"

#include <memory>
#include <new>
#include <vector>

namespace {

struct Context {
    GdkPixbufModuleSizeFunc sizeFunc = nullptr;
    GdkPixbufModulePreparedFunc preparedFunc = nullptr;
    GdkPixbufModuleUpdatedFunc updatedFunc = nullptr;
    gpointer userData = nullptr;
    std::vector<unsigned char> bytes;
    // A failed increment: gdk-pixbuf still stops the load, which then plays nothing.
    bool failed = false;
};

gboolean fail(GError** error, const PixelHelper::Result& result) {
    GdkPixbufError code = GDK_PIXBUF_ERROR_FAILED;
    if (result.failure == PixelHelper::Failure::Unreadable)
        code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    else if (result.failure == PixelHelper::Failure::Refused)
        code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, result.error.c_str());
    return FALSE;
}

gpointer beginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
    auto* context = new (std::nothrow) Context;
    if (!context) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "Out of memory");
        return nullptr;
    }
    context->sizeFunc = sizeFunc;
    context->preparedFunc = preparedFunc;
    context->updatedFunc = updatedFunc;
    context->userData = userData;
    return context;
}

gboolean loadIncrement(gpointer data, const guchar* buffer, guint size, GError** error) {
    auto* context = static_cast<Context*>(data);
    // Refused as soon as the file passes the limit, before it is all read.
    if (context->bytes.size() + size > size_t(PixelHelper::MaxMetafileBytes)) {
        context->failed = true;
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "The metafile is too large");
        return FALSE;
    }
    try {
        context->bytes.insert(context->bytes.end(), buffer, buffer + size);
    } catch (const std::bad_alloc&) {
        context->failed = true;
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "Out of memory");
        return FALSE;
    }
    return TRUE;
}

gboolean stopLoad(gpointer data, GError** error) {
    const std::unique_ptr<Context> context(static_cast<Context*>(data));
    if (context->failed)
        return FALSE;
    const PixelHelper::Options options;
    // The size first, without drawing: the host's size callback may choose another.
    PixelHelper::Request sizeRequest;
    sizeRequest.sizeOnly = true;
    const PixelHelper::Result size =
        PixelHelper::run(options, context->bytes.data(), context->bytes.size(), sizeRequest);
    if (!size.ok())
        return fail(error, size);
    // The size drawn when none is asked: the natural size, or the largest within the limits.
    int width = size.width, height = size.height;
    if (context->sizeFunc)
        context->sizeFunc(&width, &height, context->userData);
    // No size: the host wanted only to know it (gdk_pixbuf_get_file_info).
    if (width <= 0 || height <= 0)
        return TRUE;

    PixelHelper::Request request;
    request.scaledWidth = width;
    request.scaledHeight = height;
    GdkPixbuf* pixbuf = nullptr;
    const auto allocate = [&](int w, int h) -> PixelHelper::Destination {
        pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
        if (!pixbuf)
            return {};
        return {gdk_pixbuf_get_pixels(pixbuf), size_t(gdk_pixbuf_get_rowstride(pixbuf))};
    };
    const PixelHelper::Result drawn =
        PixelHelper::run(options, context->bytes.data(), context->bytes.size(), request, allocate);
    if (!drawn.ok()) {
        if (pixbuf)
            g_object_unref(pixbuf);
        return fail(error, drawn);
    }
    if (context->preparedFunc)
        context->preparedFunc(pixbuf, nullptr, context->userData);
    if (context->updatedFunc)
        context->updatedFunc(pixbuf, 0, 0, drawn.width, drawn.height, context->userData);
    // The host holds its own reference.
    g_object_unref(pixbuf);
    return TRUE;
}

// gdk-pixbuf keeps pointers to these for as long as the module is loaded. The first bytes of
// each kind, as PixelHelper::formatOf tells them: ' ' a byte as given, 'z' a zero byte, 'x' any.
GdkPixbufModulePattern signature[] = {
    // EMF: record type 1, " EMF" at 40.
    {const_cast<char*>("\x01zzzxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx EMF"),
     const_cast<char*>(" zzzxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx    "), 100},
    // A placeable WMF's key.
    {const_cast<char*>("\xd7\xcd\xc6\x9a"), const_cast<char*>("    "), 100},
    // A plain WMF header: memory or disk metafile, nine words, version 1 or 3.
    {const_cast<char*>("\x01z\x09zz\x01"), const_cast<char*>(" z zz "), 80},
    {const_cast<char*>("\x01z\x09zz\x03"), const_cast<char*>(" z zz "), 80},
    {const_cast<char*>("\x02z\x09zz\x01"), const_cast<char*>(" z zz "), 80},
    {const_cast<char*>("\x02z\x09zz\x03"), const_cast<char*>(" z zz "), 80},
    {nullptr, nullptr, 0},
};
const gchar* mimeTypes[] = {"image/emf", "image/x-emf", "image/wmf", "image/x-wmf", nullptr};
const gchar* extensions[] = {"emf", "wmf", nullptr};

} // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = beginLoad;
    module->load_increment = loadIncrement;
    module->stop_load = stopLoad;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    info->name = const_cast<gchar*>("quillo-metafile");
    info->signature = signature;
    info->description = const_cast<gchar*>("EMF and WMF metafiles");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    // Vectors, drawn at any size; no shared state, so gdk-pixbuf needs no lock around it.
    info->flags = GDK_PIXBUF_FORMAT_SCALABLE | GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("LGPL");
}

} // extern "C"
