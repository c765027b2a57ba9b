// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every harness shares: a QGuiApplication on the offscreen platform, made once, with a few
// fonts (fuzz/fonts.conf, unless FONTCONFIG_FILE names another), and Qt's messages dropped. Hostile
// inputs make Qt warn on nearly every run (out-of-range pens, bad PNG filters, refused headers);
// writing each warning to stderr would cost more than some decodes, and fill the log the run is
// judged by. QUILLO_FUZZ_MESSAGES=1 keeps them, to read while reproducing a finding.

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace FuzzHarness {

// A fatal message still says why the run aborts (Qt aborts after the handler returns).
inline void dropMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

inline void start(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("FONTCONFIG_FILE", QUILLO_FUZZ_FONTS_CONF, 0);
    static QGuiApplication app(*argc, *argv);
    const char* keep = std::getenv("QUILLO_FUZZ_MESSAGES");
    if (!keep || *keep != '1')
        qInstallMessageHandler(dropMessage);
}

// Coverage of our own making, for decoders libFuzzer cannot see into (libjpeg, Qt's icon and PNG
// readers are not instrumented): without it a progressive and a baseline JPEG, or a 1-bit and a
// 32-bit icon, are the same input to libFuzzer, which keeps one of them and never learns that a
// change of marker or depth reaches new code. libFuzzer reads this section as more counters
// and clears it before each input.
__attribute__((section("__libfuzzer_extra_counters"))) inline uint8_t hintCounters[1024];

// Marks what the input holds: value within its kind (both small numbers).
inline void hint(unsigned kind, unsigned value) {
    uint8_t& counter = hintCounters[(kind * 256 + value) % sizeof hintCounters];
    if (counter < 255)
        ++counter;
}

} // namespace FuzzHarness
