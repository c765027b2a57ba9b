// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the content type GIO guesses for the bytes on standard input, from the contents alone,
// as gdk-pixbuf guesses it for a file it opens: from the first 4096 bytes.
#include <gio/gio.h>
#include <stdio.h>

int main(void) {
    guchar head[4096];
    const size_t size = fread(head, 1, sizeof head, stdin);
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(NULL, head, size, &uncertain);
    printf("%s%s\n", type, uncertain ? " uncertain" : "");
    g_free(type);
    return 0;
}
