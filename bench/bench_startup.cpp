// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the program against a plain Qt window of the same size that shows Korean text in
// common controls with the program's fonts (korean_qt_window.cpp), both shown the same way on a
// private Xvfb display: the time from starting the process until its first frame is painted, and
// the resident memory once it has been. The first frame ends with the last drawing on the mapped
// window (the X server's DAMAGE reports) before a quiet period; the quiet period is not counted.
#include <benchmark/benchmark.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Drawing that stops for this long has finished the first frame. Shorter than the 150 ms step of
// the program's spinning About button, whose animation would otherwise never let it fall quiet.
constexpr std::chrono::milliseconds QuietAfterFirstFrame(50);

// One Xvfb for the whole run, watched for windows mapped on its root.
class PrivateDisplay {
public:
    PrivateDisplay() {
        // Xvfb writes its display number into this file once it accepts connections.
        char path[] = "/tmp/quillo-bench-display-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            return;
        unlink(path);
        const std::string fdText = std::to_string(fd);
        std::vector<const char*> args = {"Xvfb",     "-displayfd",  fdText.c_str(), "-screen",
                                         "0",        "1280x800x24", "-nolisten",    "tcp",
                                         "-noreset", nullptr};
        if (posix_spawnp(&m_server, "Xvfb", nullptr, nullptr, const_cast<char**>(args.data()),
                         environ) != 0)
            m_server = 0;
        char number[16] = {};
        for (int tries = 0; tries < 200 && pread(fd, number, sizeof number - 1, 0) <= 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        close(fd);
        if (number[0] == '\0')
            return;
        m_name = std::string(":").append(std::to_string(std::atoi(number)));
        m_connection = xcb_connect(m_name.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(m_connection,
                                            xcb_damage_query_version(m_connection, 1, 1), nullptr));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~PrivateDisplay() {
        if (m_connection)
            xcb_disconnect(m_connection);
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
    }
    bool ok() const {
        return m_connection && !xcb_connection_has_error(m_connection) && m_damageEvent != 0;
    }
    const std::string& name() const { return m_name; }

    // Waits until a window that is not override-redirect is mapped on the root window, then
    // until drawing on it has been quiet for the quiet period; returns when the last drawing
    // before that was, or nothing when the window was never mapped.
    std::optional<Clock::time_point> waitForFirstFrame(std::chrono::milliseconds timeout,
                                                       std::chrono::milliseconds quiet) {
        const auto end = Clock::now() + timeout;
        xcb_window_t mapped = 0;
        std::optional<Clock::time_point> lastDrawn;
        std::vector<xcb_damage_damage_t> damages;
        while (Clock::now() < end) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const auto now = Clock::now();
                const int type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    // Watched from its creation, so that no drawing after the map is missed.
                    const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                    if (!created->override_redirect) {
                        damages.push_back(xcb_generate_id(m_connection));
                        xcb_damage_create(m_connection, damages.back(), created->window,
                                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                        xcb_flush(m_connection);
                    }
                } else if (type == XCB_MAP_NOTIFY && !mapped) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (!map->override_redirect)
                        mapped = map->window;
                } else if (type == m_damageEvent && mapped) {
                    if (reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable == mapped)
                        lastDrawn = now;
                }
                std::free(event);
            }
            const auto since = lastDrawn ? *lastDrawn : Clock::now();
            if (lastDrawn && Clock::now() - since >= quiet)
                break;
            pollfd fd = {xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, 2);
        }
        for (xcb_damage_damage_t damage : damages)
            xcb_damage_destroy(m_connection, damage);
        xcb_flush(m_connection);
        return mapped ? lastDrawn : std::nullopt;
    }
    void drain() {
        xcb_flush(m_connection);
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

private:
    pid_t m_server = 0;
    std::string m_name;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_damageEvent = 0;
};

PrivateDisplay& display() {
    static PrivateDisplay instance;
    return instance;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void measureStartup(benchmark::State& state, const char* program) {
    PrivateDisplay& screen = display();
    if (!screen.ok()) {
        state.SkipWithError("no private Xvfb display with the DAMAGE extension");
        return;
    }
    const std::string displayVariable = "DISPLAY=" + screen.name();
    std::vector<std::string> environment = {displayVariable, "QT_QPA_PLATFORM=xcb"};
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
            entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
            environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};

    double residentTotal = 0;
    for (auto _ : state) {
        screen.drain();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const auto start = Clock::now();
        const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            state.SkipWithError("cannot start the program");
            return;
        }
        const auto painted =
            screen.waitForFirstFrame(std::chrono::seconds(20), QuietAfterFirstFrame);
        residentTotal += double(residentKiB(child));
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        if (!painted) {
            state.SkipWithError("the window was never mapped and painted");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*painted - start).count());
    }
    state.counters["rss_kib"] = residentTotal / double(state.iterations());
}

void BM_QuilloStartup(benchmark::State& state) {
    measureStartup(state, QUILLO_PROGRAM);
}

void BM_KoreanQtWindowStartup(benchmark::State& state) {
    measureStartup(state, KOREAN_QT_WINDOW);
}

} // namespace

BENCHMARK(BM_QuilloStartup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_KoreanQtWindowStartup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

BENCHMARK_MAIN();
