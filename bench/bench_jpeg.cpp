// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/codecs/JpegCodec.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Opening and saving a 6000 x 4000 picture against libjpeg-turbo's own djpeg and cjpeg on the
// same files. The tools run as whole processes: start-up, reading the input file and the codec
// work. Opening reads the JPEG file and decodes it into an image on both sides; djpeg writes to
// /dev/null. Saving does the same output work on both sides: our side encodes the canvas's
// pixels (in the display's format) straight into a QSaveFile in a temporary folder, as the save
// command does, which syncs the new file and renames it over the target; cjpeg writes a new file
// into the same folder, which is then synced and renamed over its target the same way. Both
// sides are timed in wall-clock.

extern char** environ;

namespace {

constexpr int Width = 6000;
constexpr int Height = 4000;

// The folder and the files in it live until the program ends, and go with it.
struct Files {
    Files();
    QTemporaryDir dir;
    QImage canvas;
    QString jpeg;
    QString ppm;
};

// Photo-like content: smooth shapes, some edges and a little grain, so neither the flat case
// nor pure noise decides the result.
QImage makePicture() {
    QImage image(Width, Height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < Height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const double u = x / 300.0, v = y / 200.0;
            const int r = int(128 + 90 * std::sin(u) * std::cos(v * 0.7)) + grain;
            const int g = int(128 + 80 * std::cos(u * 0.6 + v)) + grain;
            const int b = ((x / 250 + y / 250) % 2 ? 190 : 60) + grain;
            row[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    return image;
}

Files::Files()
    : canvas(makePicture()), jpeg(dir.filePath(QStringLiteral("picture.jpg"))),
      ppm(dir.filePath(QStringLiteral("picture.ppm"))) {
    QFile jpegFile(jpeg);
    if (jpegFile.open(QIODevice::WriteOnly))
        jpegFile.write(JpegCodec::encode(canvas));
    QFile ppmFile(ppm);
    if (ppmFile.open(QIODevice::WriteOnly)) {
        ppmFile.write(QByteArrayLiteral("P6\n6000 4000\n255\n"));
        const QImage rgb = canvas.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < Height; ++y)
            ppmFile.write(reinterpret_cast<const char*>(rgb.constScanLine(y)), Width * 3);
    }
}

Files& files() {
    static Files f;
    return f;
}

bool runProcess(const QString& program, const QStringList& arguments) {
    QList<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& a : arguments)
        storage.append(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_JpegDecode(benchmark::State& state) {
    const QString path = files().jpeg;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the JPEG file");
            return;
        }
        const QImage image = JpegCodec::decode(file.readAll());
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_JpegEncode(benchmark::State& state) {
    const QImage& canvas = files().canvas;
    const QString path = files().dir.filePath(QStringLiteral("saved.jpg"));
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the JPEG file");
            return;
        }
        JpegCodec::encode(canvas, file);
        if (!file.commit()) {
            state.SkipWithError("cannot write the JPEG file");
            return;
        }
    }
}

// The tool's path, or empty after reporting it missing.
QString findTool(benchmark::State& state, const char* name) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (program.isEmpty())
        state.SkipWithError("tool not installed (libjpeg-turbo-progs)");
    return program;
}

void BM_Djpeg(benchmark::State& state) {
    const QString program = findTool(state, "djpeg");
    if (program.isEmpty())
        return;
    const QStringList arguments{QStringLiteral("-outfile"), QStringLiteral("/dev/null"),
                                files().jpeg};
    for (auto _ : state) {
        if (!runProcess(program, arguments)) {
            state.SkipWithError("djpeg failed");
            return;
        }
    }
}

// What QSaveFile's commit does with a complete new file: its data reaches the disk, then it
// takes the target's name.
bool syncAndRename(const QString& written, const QString& target) {
    const int fd = ::open(QFile::encodeName(written).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    return synced && ::rename(QFile::encodeName(written).constData(),
                              QFile::encodeName(target).constData()) == 0;
}

void BM_Cjpeg(benchmark::State& state) {
    const QString program = findTool(state, "cjpeg");
    if (program.isEmpty())
        return;
    const QString written = files().dir.filePath(QStringLiteral("cjpeg.jpg.new"));
    const QString target = files().dir.filePath(QStringLiteral("cjpeg.jpg"));
    const QStringList arguments{QStringLiteral("-quality"), QStringLiteral("90"),
                                QStringLiteral("-outfile"), written, files().ppm};
    for (auto _ : state) {
        if (!runProcess(program, arguments) || !syncAndRename(written, target)) {
            state.SkipWithError("cjpeg failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
