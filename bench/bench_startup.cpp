// Start-up of the program against a bare Qt window of the same size, both shown the same way on a
// private Xvfb display: the time from starting the process until the X server reports its window
// mapped (MapNotify), and the resident memory once its first frame has had time to paint.
#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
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
    bool ok() const { return m_connection && !xcb_connection_has_error(m_connection); }
    const std::string& name() const { return m_name; }

    // Waits until a window that is not override-redirect is mapped on the root window.
    bool waitForMap(std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool mapped =
                    (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                    !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (mapped)
                    return true;
            }
            pollfd fd = {xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, 5);
        }
        return false;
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
        state.SkipWithError("no private Xvfb display");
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
        const bool mapped = screen.waitForMap(std::chrono::seconds(20));
        const auto shown = Clock::now();
        // The first frame paints right after the map; memory is read once it has.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        residentTotal += double(residentKiB(child));
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        if (!mapped) {
            state.SkipWithError("the window was never mapped");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
    state.counters["rss_kib"] = residentTotal / double(state.iterations());
}

void BM_QuilloStartup(benchmark::State& state) {
    measureStartup(state, QUILLO_PROGRAM);
}

void BM_BareQtStartup(benchmark::State& state) {
    measureStartup(state, BARE_QT_WINDOW);
}

} // namespace

BENCHMARK(BM_QuilloStartup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_BareQtStartup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

BENCHMARK_MAIN();
