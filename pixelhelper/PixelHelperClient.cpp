// SPDX-License-Identifier: LGPL-2.1-or-later
#include "pixelhelper/PixelHelperClient.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef QUILLO_METAFILE_PIXELS_PATH
#error "QUILLO_METAFILE_PIXELS_PATH names the installed helper"
#endif

// Runs the metafile player as a child process, feeds it the file on standard input and gathers a
// header and pixels from its standard output. run refuses oversized input, then a Session starts
// the child, moves its three streams in one poll loop and finally reaps it and judges the answer.
// The header is checked against the request before the caller is asked for memory, and the pixels
// are then read straight into that memory. One deadline covers the whole exchange, and the first
// failure recorded is the one the caller gets.
extern char** environ;

namespace PixelHelper {

std::string Options::helperPath() {
    // Read once per call, not cached: getenv is safe beside other readers.
    const char* chosen = std::getenv("QUILLO_METAFILE_PIXELS");
    // A variable that is set but empty counts as unset.
    return chosen && *chosen ? chosen : QUILLO_METAFILE_PIXELS_PATH;
}

namespace {

// What the helper writes on standard error that is kept for the message.
constexpr size_t MaxErrorBytes = 1024;

// A file descriptor closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    // Closes what is held before taking the new descriptor. A negative get() means closed, which
    // is how Session::run knows that a stream has ended.
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// The monotonic clock keeps a deadline right when the system's time of day is changed. 5 s and
// 250000000 ns give 5250.
int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A clip at 10,20 of 300 x 200 becomes "--clip=10,20,300,200", the form MetafilePixels::parse
// splits again.
std::string rectArgument(const char* name, const Rect& rect) {
    return std::string("--") + name + '=' + std::to_string(rect.x) + ',' + std::to_string(rect.y) +
           ',' + std::to_string(rect.width) + ',' + std::to_string(rect.height);
}

// The first entry is the program's own name, as argv expects. A scaled width without a height, or
// the reverse, is left out.
std::vector<std::string> arguments(const Options& options, const Request& request) {
    std::vector<std::string> list{options.helper,
                                  "--max-bytes=" + std::to_string(options.maxImageBytes)};
    if (request.sizeOnly)
        list.push_back("--size-only");
    if (request.scaledWidth && request.scaledHeight)
        list.push_back("--scaled-size=" + std::to_string(*request.scaledWidth) + 'x' +
                       std::to_string(*request.scaledHeight));
    if (request.clip)
        list.push_back(rectArgument("clip", *request.clip));
    if (request.scaledClip)
        list.push_back(rectArgument("scaled-clip", *request.scaledClip));
    return list;
}

// The largest image the request can make: what the helper's answer is held to.
void bound(const Request& request, int64_t* width, int64_t* height) {
    *width = *height = MaxDimension;
    if (request.scaledWidth && request.scaledHeight) {
        *width = std::min<int64_t>(*width, *request.scaledWidth);
        *height = std::min<int64_t>(*height, *request.scaledHeight);
    }
    // The smaller side wins: a scaled size of 800 x 600 with a scaled clip of 200 x 900 allows 200
    // x 600. The plain clip is not counted, which only leaves the bound looser.
    if (request.scaledClip) {
        *width = std::min<int64_t>(*width, request.scaledClip->width);
        *height = std::min<int64_t>(*height, request.scaledClip->height);
    }
}

// The helper's first line on standard error without its name, or what its end says.
std::string helperMessage(const std::string& stderrText, int status) {
    std::string line = stderrText.substr(0, stderrText.find('\n'));
    const std::string prefix = "quillo-metafile-pixels: ";
    if (line.compare(0, prefix.size(), prefix) == 0)
        line.erase(0, prefix.size());
    // The helper's own words come before its exit status, which serves only when the first line is
    // empty.
    if (!line.empty())
        return line;
    if (WIFSIGNALED(status))
        return "The metafile helper ended on signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status))
        return "The metafile helper failed with status " + std::to_string(WEXITSTATUS(status));
    return "The metafile helper failed";
}

// Serves a single run, since its counters and result are not set back. It keeps references to the
// options, the request and the allocator, so these must outlive it.
class Session {
public:
    Session(const Options& options, const Request& request, const Allocate& allocate)
        : m_options(options), m_request(request), m_allocate(allocate) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Should the caller's allocation throw, the helper does not outlive it.
    ~Session() {
        // m_pid goes back to -1 once the child is reaped, so no signal is sent to a process number
        // the system may have given to another process.
        if (m_pid >= 0) {
            kill(m_pid, SIGKILL);
            while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    Result run(const unsigned char* bytes, size_t size);

private:
    bool spawn();
    // Reads what the helper has written; false when its answer is no longer acceptable.
    bool readOutput();
    bool acceptHeader();
    void readErrors();
    // Keeps the first failure, since later ones tend to follow from it: a helper killed after a
    // refused header must not be reported for its end.
    void fail(Failure failure, std::string message) {
        if (m_result.ok()) {
            m_result.failure = failure;
            m_result.error = std::move(message);
        }
    }
    // Waits for the helper's end until the deadline, then kills it; a killed helper's answer
    // counts for nothing.
    void finish(int64_t deadline, bool killNow);
    void timedOut();

    const Options& m_options;
    const Request& m_request;
    const Allocate& m_allocate;
    Result m_result;
    pid_t m_pid = -1;
    Fd m_input, m_output, m_errors;

    Header m_header{};
    size_t m_headerBytes = 0;
    bool m_headerDone = false;
    Destination m_destination;
    size_t m_rowBytes = 0;
    // Stays 0 for a size-only request, so that any byte after the header counts as too much.
    uint64_t m_pixelBytes = 0;
    uint64_t m_pixelsRead = 0;
    bool m_outputDone = false;
    std::string m_stderr;
};

// On failure the reason is in m_result and false is returned. The child's ends are held by local
// Fds that close on every return; if the host kept a write end open, it would never see the end of
// the helper's output.
bool Session::spawn() {
    // The input is a socket pair and not a pipe because send can then suppress SIGPIPE, which
    // could otherwise end the host when the helper stops reading.
    int input[2], output[2], errors[2];
    // Our ends never reach another child the host starts meanwhile, or the helper would not see
    // its input end and ours would not see its output end.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
        fail(Failure::Helper, std::string("Cannot start the metafile helper: ") + strerror(errno));
        return false;
    }
    m_input.reset(input[0]);
    Fd childInput(input[1]);
    if (pipe2(output, O_CLOEXEC) != 0) {
        fail(Failure::Helper, std::string("Cannot start the metafile helper: ") + strerror(errno));
        return false;
    }
    m_output.reset(output[0]);
    Fd childOutput(output[1]);
    if (pipe2(errors, O_CLOEXEC) != 0) {
        fail(Failure::Helper, std::string("Cannot start the metafile helper: ") + strerror(errno));
        return false;
    }
    m_errors.reset(errors[0]);
    Fd childErrors(errors[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made here do not inherit close-on-exec, so the helper keeps its three standard
    // streams while the originals close.
    posix_spawn_file_actions_adddup2(&actions, childInput.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childOutput.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childErrors.get(), STDERR_FILENO);
    // Nothing else the host has open reaches the helper.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Nor the host's signal mask and handling (a host that ignores SIGPIPE or SIGALRM).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // argv points into these strings, so the list has to live until posix_spawn has returned.
    const std::vector<std::string> list = arguments(m_options, m_request);
    std::vector<char*> argv;
    for (const std::string& argument : list)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int error =
        posix_spawn(&m_pid, m_options.helper.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number and does not report it through errno. After a failure
    // m_pid has no defined value and is cleared, or the destructor might signal a stranger.
    if (error != 0) {
        m_pid = -1;
        fail(Failure::Helper,
             "Cannot run the metafile helper " + m_options.helper + ": " + strerror(error));
        return false;
    }
    // Only the host's ends are made non-blocking; the helper's ends are separate and still block
    // as a plain program expects.
    for (const Fd* fd : {&m_input, &m_output, &m_errors})
        fcntl(fd->get(), F_SETFL, fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
    return true;
}

bool Session::acceptHeader() {
    const Header& h = m_header;
    // Natural sizes are kept as int in the result, so anything above INT32_MAX is refused before
    // it is narrowed.
    if (std::memcmp(h.magic, Magic, sizeof Magic) != 0 || h.naturalWidth > INT32_MAX ||
        h.naturalHeight > INT32_MAX) {
        fail(Failure::Helper, "The metafile helper's answer is not a picture");
        return false;
    }
    int64_t maxWidth = 0, maxHeight = 0;
    bound(m_request, &maxWidth, &maxHeight);
    const int64_t pixels = int64_t(h.width) * h.height;
    // For a size, the image that would be drawn; for a drawing, only as much as was asked for.
    if (h.width < 1 || h.height < 1 ||
        (!m_request.sizeOnly && (h.width > maxWidth || h.height > maxHeight)) ||
        h.width > uint32_t(MaxDimension) || h.height > uint32_t(MaxDimension) ||
        pixels > MaxPixels) {
        fail(Failure::Helper, "The metafile helper answered with another size than asked for");
        return false;
    }
    // Filled in before the last checks, so a failed result may carry sizes too; ok() is what tells
    // them apart.
    m_result.naturalWidth = int(h.naturalWidth);
    m_result.naturalHeight = int(h.naturalHeight);
    m_result.width = int(h.width);
    m_result.height = int(h.height);
    m_headerDone = true;
    // A size-only answer ends with the header: no memory is asked for.
    if (m_request.sizeOnly)
        return true;
    m_pixelBytes = uint64_t(pixels) * BytesPerPixel;
    // The helper is given the same limit, but its answer is still held to it here. With a limit of
    // 1000000 bytes, 500 x 500 just fits and 501 x 500 takes 1002000 and does not.
    if (int64_t(m_pixelBytes) > m_options.maxImageBytes) {
        fail(Failure::Helper, "The metafile helper answered with more pixels than asked for");
        return false;
    }
    m_rowBytes = size_t(h.width) * BytesPerPixel;
    if (m_allocate)
        m_destination = m_allocate(int(h.width), int(h.height));
    // A line shorter than a row is refused like missing memory, since each row would run over the
    // start of the next.
    if (!m_destination.pixels || m_destination.bytesPerLine < m_rowBytes) {
        fail(Failure::Refused, "Not enough memory for " + std::to_string(h.width) + " x " +
                                   std::to_string(h.height) + " pixels");
        return false;
    }
    return true;
}

// Reads until the pipe is empty for now, so true means either wait for poll or, with m_outputDone
// set, finished.
bool Session::readOutput() {
    for (;;) {
        unsigned char spare[4096];
        // The spare buffer serves once everything expected has arrived. Reading has to go on then,
        // both to see the end of the stream and to catch surplus bytes.
        unsigned char* into = spare;
        size_t room = sizeof spare;
        if (!m_headerDone) {
            into = reinterpret_cast<unsigned char*>(&m_header) + m_headerBytes;
            room = sizeof m_header - m_headerBytes;
        } else if (m_pixelsRead < m_pixelBytes) {
            // Rows are packed in the stream but may be padded in the destination. For 12 bytes a
            // row, 16 bytes a line and 30 bytes read, this gives row 2, column 6 and offset 38,
            // with room for 6, so a read stops at the row's end and leaves the padding alone.
            const uint64_t row = m_pixelsRead / m_rowBytes, column = m_pixelsRead % m_rowBytes;
            into = m_destination.pixels + row * m_destination.bytesPerLine + column;
            room = m_rowBytes - column;
        }
        const ssize_t got = ::read(m_output.get(), into, room);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // The end of the stream and a read error are treated alike; finish decides from the counts
        // whether the answer was whole.
        if (got <= 0) {
            m_output.reset();
            m_outputDone = true;
            return true;
        }
        if (!m_headerDone) {
            m_headerBytes += size_t(got);
            // The header may come in pieces. Each read asks only for what is missing, so no pixel
            // byte lands in it and it is judged once, when complete.
            if (m_headerBytes == sizeof m_header && !acceptHeader())
                return false;
        } else if (m_pixelsRead < m_pixelBytes) {
            m_pixelsRead += uint64_t(got);
        } else {
            fail(Failure::Helper, "The metafile helper wrote more than the picture");
            return false;
        }
    }
}

// Keeps the first MaxErrorBytes only: with 1000 bytes held and 500 more read, 24 are added.
void Session::readErrors() {
    for (;;) {
        char buffer[1024];
        const ssize_t got = ::read(m_errors.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            m_errors.reset();
            return;
        }
        // The rest is read and dropped, so that the helper never waits on it.
        m_stderr.append(buffer, std::min(size_t(got),
                                         MaxErrorBytes - std::min(MaxErrorBytes, m_stderr.size())));
    }
}

void Session::timedOut() {
    char seconds[32];
    // %g drops needless zeros: 30000 ms reads "30" and 2500 ms reads "2.5".
    snprintf(seconds, sizeof seconds, "%g", m_options.timeoutMs / 1000.0);
    fail(Failure::Helper, std::string("The metafile took longer than ") + seconds + " s to draw");
}

// Reaps the child and, unless it was killed, turns its exit status and the state of the answer
// into the result. Callers that pass killNow have already recorded their failure.
void Session::finish(int64_t deadline, bool killNow) {
    if (m_pid < 0)
        return;
    int status = 0;
    pid_t waited = 0;
    // Its streams are closed: a helper that goes on all the same is given until the deadline.
    while (!killNow) {
        // 0 means the helper still runs, its number that it has ended, and -1 that there is no
        // such child to wait for.
        waited = waitpid(m_pid, &status, WNOHANG);
        if (waited != 0 && !(waited < 0 && errno == EINTR))
            break;
        if (nowMs() >= deadline) {
            timedOut();
            killNow = true;
            break;
        }
        // waitpid takes no time limit, so the end is looked for every 2 ms.
        const timespec pause{0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (killNow) {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return;
    }
    m_pid = -1;
    // For a size-only request both pixel counts are 0, so the header alone makes the answer
    // complete.
    const bool complete = m_outputDone && m_headerDone && m_pixelsRead == m_pixelBytes;
    // A host that ignores SIGCHLD has its children reaped for it: then the answer alone counts.
    const bool exitedWell =
        waited < 0 ? m_stderr.empty() : WIFEXITED(status) && WEXITSTATUS(status) == Drawn;
    // Both are needed: a good exit after a cut-off picture fails, and so does a whole picture
    // followed by a bad exit.
    if (exitedWell && complete)
        return;
    // status says something only when waitpid returned the child, hence the test on waited.
    if (waited >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == Unreadable)
        fail(Failure::Unreadable, helperMessage(m_stderr, status));
    else if (waited >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == Refused)
        fail(Failure::Refused, helperMessage(m_stderr, status));
    else if (exitedWell)
        fail(Failure::Helper, "The metafile helper's answer ended early");
    else
        fail(Failure::Helper, helperMessage(m_stderr, status));
}

Result Session::run(const unsigned char* bytes, size_t size) {
    if (!spawn())
        return m_result;
    // Counted from the start of the helper, and covers sending, drawing and the wait for its exit.
    const int64_t deadline = nowMs() + m_options.timeoutMs;
    size_t written = 0;
    bool broken = false;
    // The input is not part of the condition, so a helper that ends without reading the whole file
    // does not hold the loop. Sending and receiving in one loop keeps the two processes from each
    // waiting for the other to read.
    while (m_output.get() >= 0 || m_errors.get() >= 0) {
        pollfd fds[3];
        nfds_t count = 0;
        // -1 marks a stream that is not in this round. Once the errors are closed, output is at 0
        // and input at 1.
        int outputAt = -1, errorsAt = -1, inputAt = -1;
        if (m_output.get() >= 0) {
            outputAt = int(count);
            fds[count++] = {m_output.get(), POLLIN, 0};
        }
        if (m_errors.get() >= 0) {
            errorsAt = int(count);
            fds[count++] = {m_errors.get(), POLLIN, 0};
        }
        if (m_input.get() >= 0) {
            inputAt = int(count);
            fds[count++] = {m_input.get(), POLLOUT, 0};
        }
        const int64_t left = deadline - nowMs();
        if (left <= 0) {
            timedOut();
            finish(deadline, true);
            return m_result;
        }
        // Waits a second at most before the deadline is looked at again; the cap also makes the
        // value fit an int.
        const int ready = poll(fds, count, int(std::min<int64_t>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            fail(Failure::Helper,
                 std::string("Cannot wait for the metafile helper: ") + strerror(errno));
            finish(deadline, true);
            return m_result;
        }
        // A timeout or an interrupted wait only leads back to the deadline check.
        if (ready <= 0)
            continue;
        // Any event counts, errors and hang-ups included, since send then reports what is wrong.
        if (inputAt >= 0 && fds[inputAt].revents) {
            const ssize_t sent = written < size ? send(m_input.get(), bytes + written,
                                                       size - written, MSG_NOSIGNAL | MSG_DONTWAIT)
                                                : 0;
            if (sent > 0)
                written += size_t(sent);
            else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                broken = true; // the helper stopped reading; its answer says why
            // Closing is what marks the end, as no length is passed to the helper. An empty file
            // sends nothing and closes in the first round that finds the socket ready.
            if (written == size || broken)
                m_input.reset(); // the end of the file
        }
        if (errorsAt >= 0 && fds[errorsAt].revents)
            readErrors();
        if (outputAt >= 0 && fds[outputAt].revents && !readOutput()) {
            finish(deadline, true);
            return m_result;
        }
    }
    // Still open if the helper closed its outputs early; closing it lets a helper that is still
    // reading come to an end before the deadline.
    m_input.reset();
    finish(deadline, false);
    return m_result;
}

} // namespace

// The bytes are borrowed for the length of the call, which blocks until the helper is gone. An
// allocator that throws passes its exception on to the caller, after the Session's destructor has
// ended the helper.
Result run(const Options& options, const void* bytes, size_t size, const Request& request,
           const Allocate& allocate) {
    // Refused before any process is started.
    if (size > uint64_t(MaxMetafileBytes)) {
        Result result;
        result.failure = Failure::Refused;
        result.error = "The metafile is too large";
        return result;
    }
    Session session(options, request, allocate);
    return session.run(static_cast<const unsigned char*>(bytes), size);
}

} // namespace PixelHelper
