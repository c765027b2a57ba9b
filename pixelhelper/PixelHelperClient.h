// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include "pixelhelper/PixelHelperProtocol.h"

#include <functional>
#include <optional>
#include <string>

// Runs quillo-metafile-pixels for a reader inside another program: the file's bytes go to the
// helper, the pixels come back straight into the reader's own image. Plain C++ and POSIX, no Qt.
// Whatever the helper does (crash, hang, lie about its size, write too much or too little) the
// host sees only a failed read: the helper is killed at the deadline, its answer is held to what
// was asked before anything is allocated, and no signal of its reaches the host (a broken pipe
// is an error, not SIGPIPE). Safe to call from several threads at once.
namespace PixelHelper {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// As MetafileImage::Request: nothing set asks for the whole picture at its default size.
struct Request {
    bool sizeOnly = false;
    std::optional<int> scaledWidth, scaledHeight; // both or neither
    std::optional<Rect> clip;
    std::optional<Rect> scaledClip;
};

// Where the pixels go: the first row and the distance between rows in bytes (at least
// width * BytesPerPixel). A null first row refuses the image.
struct Destination {
    unsigned char* pixels = nullptr;
    size_t bytesPerLine = 0;
};
// Called once, with the image's size, before any pixel is read.
using Allocate = std::function<Destination(int width, int height)>;

enum class Failure {
    None,
    Unreadable, // the file is no metafile the player can show
    Refused,    // beyond the limits, or the pixels could not be allocated
    Helper,     // the helper could not run, failed, timed out or answered nonsense
};

struct Result {
    Failure failure = Failure::None;
    std::string error; // why, for the host's log or its error message
    int naturalWidth = 0;
    int naturalHeight = 0;
    int width = 0;
    int height = 0;
    bool ok() const { return failure == Failure::None; }
};

// A file that takes longer than this is given up, helper and all; the helper gives itself less.
inline constexpr int DefaultTimeoutMs = 25000;

struct Options {
    std::string helper = helperPath();
    int timeoutMs = DefaultTimeoutMs;
    // The most bytes of pixels the caller takes (the helper refuses more before drawing).
    int64_t maxImageBytes = MaxImageBytes;

    // The helper installed with the reader, unless QUILLO_METAFILE_PIXELS names another (the
    // tests run the one in the build).
    static std::string helperPath();
};

// Plays bytes (at most MaxMetafileBytes) as the request says. For a drawing, allocate is asked
// for the destination and the pixels are in it when the result is ok().
Result run(const Options& options, const void* bytes, size_t size, const Request& request,
           const Allocate& allocate = {});

} // namespace PixelHelper
