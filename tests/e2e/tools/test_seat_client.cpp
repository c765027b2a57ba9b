// SPDX-License-Identifier: GPL-3.0-or-later
// e2e_test_seat COMMAND [ARGUMENT...] [, COMMAND [ARGUMENT...]...]: sends each command to the
// test seat of the Weston the end-to-end tests run (its socket is $QUILLO_TEST_SEAT_SOCKET) and
// prints what the seat answers, without the closing "ok". Exits 1 when the seat refuses a
// command or cannot be reached, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

bool sendCommand(const char* path, const std::string& command) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "e2e_test_seat: cannot reach the seat at %s\n", path);
        if (fd >= 0)
            close(fd);
        return false;
    }
    const std::string line = command + '\n';
    bool ok = write(fd, line.data(), line.size()) == ssize_t(line.size());
    std::string answer;
    char buffer[4096];
    for (ssize_t n; ok && (n = read(fd, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, size_t(n));
    close(fd);
    const std::string done = "ok\n";
    if (!ok || answer.size() < done.size() ||
        answer.compare(answer.size() - done.size(), done.size(), done) != 0) {
        std::fprintf(stderr, "e2e_test_seat: %s: %s\n", command.c_str(),
                     answer.empty() ? "no answer" : answer.c_str());
        return false;
    }
    std::fwrite(answer.data(), 1, answer.size() - done.size(), stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const char* path = std::getenv("QUILLO_TEST_SEAT_SOCKET");
    if (!path || !*path || argc < 2) {
        std::fprintf(stderr, "usage: QUILLO_TEST_SEAT_SOCKET=PATH e2e_test_seat COMMAND "
                             "[ARGUMENT...] [, COMMAND...]\n");
        return 2;
    }
    std::vector<std::string> commands(1);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], ",") == 0) {
            commands.emplace_back();
            continue;
        }
        if (!commands.back().empty())
            commands.back() += ' ';
        commands.back() += argv[i];
    }
    for (const std::string& command : commands) {
        if (!command.empty() && !sendCommand(path, command))
            return 1;
    }
    return 0;
}
