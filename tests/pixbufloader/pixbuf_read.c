/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A gdk-pixbuf program that reads an image as GTK viewers do, for tst_pixbufloader:
 *   pixbuf_read --formats
 *   pixbuf_read --info INPUT                      gdk_pixbuf_get_file_info
 *   pixbuf_read [MODE] INPUT [OUTPUT.png]         gdk_pixbuf_new_from_file, or MODE:
 *     --size W H    gdk_pixbuf_new_from_file_at_size (the proportions kept)
 *     --scale W H   gdk_pixbuf_new_from_file_at_scale without keeping them
 *     --chunk N     a GdkPixbufLoader fed N bytes at a time
 * It prints "format NAME WxH" or "image WxH", or "error CODE: MESSAGE" and exits 1. Exits 3 if
 * Qt found its way into the process. */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int qt_loaded(void) {
    gchar* maps = NULL;
    int loaded =
        g_file_get_contents("/proc/self/maps", &maps, NULL, NULL) && strstr(maps, "libQt") != NULL;
    g_free(maps);
    return loaded;
}

static int finish(int status) {
    if (qt_loaded()) {
        printf("qt loaded\n");
        return 3;
    }
    return status;
}

static int failed(GError* error) {
    printf("error %d: %s\n", error ? error->code : -1, error ? error->message : "no error set");
    g_clear_error(&error);
    return finish(1);
}

static void print_list(gchar** items) {
    for (gchar** item = items; *item; ++item)
        printf("%s%s", item == items ? "" : ",", *item);
    g_strfreev(items);
}

/* One line a format: NAME MIME,... EXTENSION,... scalable|fixed */
static int formats(void) {
    GSList* list = gdk_pixbuf_get_formats();
    for (GSList* l = list; l; l = l->next) {
        GdkPixbufFormat* format = l->data;
        gchar* name = gdk_pixbuf_format_get_name(format);
        printf("format %s ", name);
        print_list(gdk_pixbuf_format_get_mime_types(format));
        printf(" ");
        print_list(gdk_pixbuf_format_get_extensions(format));
        printf(" %s\n", gdk_pixbuf_format_is_scalable(format) ? "scalable" : "fixed");
        g_free(name);
    }
    g_slist_free(list);
    return finish(0);
}

static GdkPixbuf* load_in_chunks(const char* path, gsize chunk, GError** error) {
    gchar* bytes = NULL;
    gsize size = 0;
    if (!g_file_get_contents(path, &bytes, &size, error))
        return NULL;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gboolean ok = TRUE;
    for (gsize at = 0; ok && at < size; at += chunk)
        ok = gdk_pixbuf_loader_write(loader, (const guchar*)bytes + at, MIN(chunk, size - at),
                                     error);
    g_free(bytes);
    /* A failed write has closed the loader already. */
    if (ok)
        ok = gdk_pixbuf_loader_close(loader, error);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : NULL;
    if (pixbuf)
        g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "--formats") == 0)
        return formats();
    GError* error = NULL;
    if (argc >= 3 && strcmp(argv[1], "--info") == 0) {
        int width = 0, height = 0;
        GdkPixbufFormat* format = gdk_pixbuf_get_file_info(argv[2], &width, &height);
        if (!format) {
            printf("error -1: not recognised\n");
            return finish(1);
        }
        gchar* name = gdk_pixbuf_format_get_name(format);
        printf("format %s %dx%d\n", name, width, height);
        g_free(name);
        return finish(0);
    }
    GdkPixbuf* pixbuf = NULL;
    int next = 1;
    if (argc >= 5 && strcmp(argv[1], "--size") == 0) {
        pixbuf = gdk_pixbuf_new_from_file_at_size(argv[4], atoi(argv[2]), atoi(argv[3]), &error);
        next = 5;
    } else if (argc >= 5 && strcmp(argv[1], "--scale") == 0) {
        pixbuf =
            gdk_pixbuf_new_from_file_at_scale(argv[4], atoi(argv[2]), atoi(argv[3]), FALSE, &error);
        next = 5;
    } else if (argc >= 4 && strcmp(argv[1], "--chunk") == 0) {
        pixbuf = load_in_chunks(argv[3], (gsize)atoi(argv[2]), &error);
        next = 4;
    } else if (argc >= 2) {
        pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
        next = 2;
    } else {
        return 2;
    }
    if (!pixbuf)
        return failed(error);
    printf("image %dx%d\n", gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
    if (next < argc && !gdk_pixbuf_save(pixbuf, argv[next], "png", &error, NULL))
        return failed(error);
    g_object_unref(pixbuf);
    return finish(0);
}
