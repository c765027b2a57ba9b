// SPDX-License-Identifier: GPL-3.0-or-later
// A Weston module for the end-to-end tests: a seat with a pointer and a keyboard that a test
// drives through a Unix socket, because a headless Weston has no input devices of its own. The
// events go through the compositor as a user's would (focus, activation, enter and leave), so
// the program under test sees nothing but ordinary Wayland input.
//
// The socket's path is $QUILLO_TEST_SEAT_SOCKET. A client sends one command line and reads the
// answer up to the end of the stream:
//   windows                  one line per mapped window, top first: "x y width height title"
//   focus                    the title of the window with the keyboard focus (empty: none)
//   grab                     "grabbed" while the compositor holds the pointer for a move or a
//                            resize a client asked for, "none" otherwise
//   pointer X Y              moves the pointer to (X, Y) in the compositor's space
//   button CODE 1|0          presses or releases a pointer button (evdev code, 272 is the left)
//   key CODE 1|0             presses or releases a key (evdev code)
// Every answer ends with "ok" or "error: ..." on a line of its own.
#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
#include <weston/weston.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

// Exported by libweston 10 but declared only in its private backend header.
void weston_seat_init(struct weston_seat* seat, struct weston_compositor* ec,
                      const char* seat_name);
void weston_seat_release(struct weston_seat* seat);
int weston_seat_init_pointer(struct weston_seat* seat);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);
void notify_motion_absolute(struct weston_seat* seat, const struct timespec* time, double x,
                            double y);
void notify_button(struct weston_seat* seat, const struct timespec* time, int32_t button,
                   enum wl_pointer_button_state state);
void notify_key(struct weston_seat* seat, const struct timespec* time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);
void notify_pointer_frame(struct weston_seat* seat);

struct test_seat {
    struct weston_compositor* compositor;
    struct weston_seat seat;
    int listen_fd;
    struct wl_event_source* listen_source;
    struct wl_listener destroy_listener;
    char path[sizeof(((struct sockaddr_un*)0)->sun_path)];
};

static const char* window_title(struct weston_surface* surface) {
    if (!surface || !weston_surface_is_desktop_surface(surface))
        return NULL;
    const char* title =
        weston_desktop_surface_get_title(weston_surface_get_desktop_surface(surface));
    return title ? title : "";
}

static void list_windows(struct test_seat* ts, FILE* out) {
    struct weston_view* view;
    wl_list_for_each(view, &ts->compositor->view_list, link) {
        const char* title = window_title(view->surface);
        if (!title || !weston_surface_is_mapped(view->surface))
            continue;
        struct weston_geometry frame =
            weston_desktop_surface_get_geometry(weston_surface_get_desktop_surface(view->surface));
        fprintf(out, "%d %d %d %d %s\n", (int)view->geometry.x + frame.x,
                (int)view->geometry.y + frame.y, frame.width, frame.height, title);
    }
}

static void show_grab(struct test_seat* ts, FILE* out) {
    struct weston_pointer* pointer = weston_seat_get_pointer(&ts->seat);
    fprintf(out, "%s\n", pointer && pointer->grab != &pointer->default_grab ? "grabbed" : "none");
}

static void show_focus(struct test_seat* ts, FILE* out) {
    struct weston_keyboard* keyboard = weston_seat_get_keyboard(&ts->seat);
    const char* title = keyboard ? window_title(keyboard->focus) : NULL;
    fprintf(out, "%s\n", title ? title : "");
}

// Runs one command line; the answer goes to out.
static void run_command(struct test_seat* ts, char* line, FILE* out) {
    struct timespec now;
    weston_compositor_get_time(&now);
    char command[16] = "";
    double x = 0, y = 0;
    unsigned code = 0;
    int pressed = 0;
    if (sscanf(line, "%15s", command) != 1) {
        fprintf(out, "error: empty command\n");
        return;
    }
    if (strcmp(command, "windows") == 0) {
        list_windows(ts, out);
    } else if (strcmp(command, "focus") == 0) {
        show_focus(ts, out);
    } else if (strcmp(command, "grab") == 0) {
        show_grab(ts, out);
    } else if (strcmp(command, "pointer") == 0 && sscanf(line, "%*s %lf %lf", &x, &y) == 2) {
        notify_motion_absolute(&ts->seat, &now, x, y);
        notify_pointer_frame(&ts->seat);
    } else if (strcmp(command, "button") == 0 && sscanf(line, "%*s %u %d", &code, &pressed) == 2) {
        notify_button(&ts->seat, &now, (int32_t)code,
                      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        notify_pointer_frame(&ts->seat);
    } else if (strcmp(command, "key") == 0 && sscanf(line, "%*s %u %d", &code, &pressed) == 2) {
        notify_key(&ts->seat, &now, code,
                   pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
                   STATE_UPDATE_AUTOMATIC);
    } else {
        fprintf(out, "error: unknown command: %s\n", line);
        return;
    }
    fprintf(out, "ok\n");
}

// One connection carries one short command; it is read, answered and closed at once, so a
// client that stalls holds the compositor for at most the receive timeout.
static int accept_command(int fd, uint32_t mask, void* data) {
    (void)mask;
    struct test_seat* ts = data;
    int client = accept(fd, NULL, NULL);
    if (client < 0)
        return 0;
    struct timeval limit = {2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char line[256];
    size_t used = 0;
    while (used < sizeof line - 1) {
        ssize_t n = read(client, line + used, sizeof line - 1 - used);
        if (n <= 0)
            break;
        used += (size_t)n;
        if (memchr(line, '\n', used))
            break;
    }
    line[used] = '\0';
    line[strcspn(line, "\n")] = '\0';
    FILE* out = fdopen(client, "w");
    if (!out) {
        close(client);
        return 0;
    }
    run_command(ts, line, out);
    fclose(out);
    return 0;
}

static void destroy_test_seat(struct wl_listener* listener, void* data) {
    (void)data;
    struct test_seat* ts = wl_container_of(listener, ts, destroy_listener);
    wl_list_remove(&ts->destroy_listener.link);
    wl_event_source_remove(ts->listen_source);
    close(ts->listen_fd);
    unlink(ts->path);
    weston_seat_release(&ts->seat);
    free(ts);
}

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[]) {
    (void)argc;
    (void)argv;
    const char* path = getenv("QUILLO_TEST_SEAT_SOCKET");
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    if (!path || !*path || strlen(path) >= sizeof address.sun_path) {
        weston_log("test seat: QUILLO_TEST_SEAT_SOCKET must name a socket path\n");
        return -1;
    }
    struct test_seat* ts = calloc(1, sizeof *ts);
    if (!ts)
        return -1;
    ts->compositor = compositor;
    strcpy(ts->path, path);
    strcpy(address.sun_path, path);
    ts->listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ts->listen_fd < 0 || bind(ts->listen_fd, (struct sockaddr*)&address, sizeof address) < 0 ||
        listen(ts->listen_fd, 8) < 0) {
        weston_log("test seat: cannot listen on %s: %s\n", path, strerror(errno));
        if (ts->listen_fd >= 0)
            close(ts->listen_fd);
        free(ts);
        return -1;
    }
    ts->listen_source = wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display),
                                             ts->listen_fd, WL_EVENT_READABLE, accept_command, ts);

    weston_seat_init(&ts->seat, compositor, "test-seat");
    weston_seat_init_pointer(&ts->seat);
    weston_seat_init_keyboard(&ts->seat, NULL);

    ts->destroy_listener.notify = destroy_test_seat;
    wl_signal_add(&compositor->destroy_signal, &ts->destroy_listener);
    weston_log("test seat: listening on %s\n", path);
    return 0;
}
