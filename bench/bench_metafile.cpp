// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/MetafileConverter.h"
#include "metafile/MetafileDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <jpeglib.h>
#include <optional>
#include <vector>

// Playing the largest corpus metafiles at their natural size onto a white image, parse excluded;
// the whole corpus at its reference renderings' sizes, parse included, against libjpeg-turbo
// decoding JPEGs of the same total pixel count: a yardstick that grows with the output, as
// playback does; and converting the corpus to SVG against converting it to PNG. The corpus lies in
// shared/ beside the source tree; QUILLO_METAFILE_CORPUS overrides that.

namespace {

QString corpusDir() {
    const QByteArray env = qgetenv("QUILLO_METAFILE_CORPUS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral(QUILLO_DEFAULT_CORPUS);
}

void playFile(benchmark::State& state, const QString& path) {
    std::optional<MetafileDocument> document;
    try {
        document.emplace(MetafileDocument::fromFile(path));
    } catch (...) {
        state.SkipWithError("cannot load the file");
        return;
    }
    QImage image(document->naturalSize(), QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        document->play(painter, image.rect());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
}

struct CorpusFile {
    QByteArray bytes;
    QSize size;
};

// Every corpus file that has a reference rendering and opens, with the reference's size.
const std::vector<CorpusFile>& corpus() {
    static const std::vector<CorpusFile> files = [] {
        std::vector<CorpusFile> found;
        const QDir dir(corpusDir());
        for (const QFileInfo& info :
             dir.entryInfoList({QStringLiteral("*.emf"), QStringLiteral("*.wmf")}, QDir::Files)) {
            const QSize size =
                QImageReader(dir.filePath(QStringLiteral("refs/") + info.completeBaseName() +
                                          QStringLiteral(".png")))
                    .size();
            QFile file(info.filePath());
            if (!size.isValid() || !file.open(QIODevice::ReadOnly))
                continue;
            CorpusFile entry{file.readAll(), size};
            try {
                MetafileDocument{entry.bytes};
            } catch (...) {
                continue; // refused files are the corpus test's business
            }
            found.push_back(std::move(entry));
        }
        return found;
    }();
    return files;
}

void BM_MetafileCorpus(benchmark::State& state) {
    if (corpus().empty()) {
        state.SkipWithError("no corpus with reference renderings");
        return;
    }
    for (auto _ : state) {
        for (const CorpusFile& file : corpus()) {
            const MetafileDocument document(file.bytes);
            QImage image(file.size, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            document.play(painter, image.rect());
            painter.end();
            benchmark::DoNotOptimize(image.constBits());
        }
    }
}

// JPEGs (quality 90, a picture with detail) whose pixels add up to the corpus's.
const std::vector<QByteArray>& sameSizeJpegs() {
    static const std::vector<QByteArray> jpegs = [] {
        std::vector<QByteArray> made;
        QRandomGenerator random(7);
        for (const CorpusFile& file : corpus()) {
            QImage image(file.size, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = qRgb((x * 255) / std::max(1, image.width()), (y * 7) & 0xff,
                                   int(random.bounded(64)) + 96);
            }
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", 90);
            made.push_back(bytes);
        }
        return made;
    }();
    return jpegs;
}

void decodeJpeg(const QByteArray& bytes, std::vector<unsigned char>& pixels) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX; // the display's 32-bit layout, as a decoder for us would
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 4;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

void BM_JpegSamePixels(benchmark::State& state) {
    if (sameSizeJpegs().empty()) {
        state.SkipWithError("no corpus with reference renderings");
        return;
    }
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        for (const QByteArray& jpeg : sameSizeJpegs()) {
            decodeJpeg(jpeg, pixels);
            benchmark::DoNotOptimize(pixels.data());
        }
    }
}

// The whole corpus converted at its reference renderings' sizes into memory, parse included:
// to SVG (vectors, with images only where pixels are needed) against to PNG.
void convertCorpus(benchmark::State& state, MetafileConverter::Format format) {
    if (corpus().empty()) {
        state.SkipWithError("no corpus with reference renderings");
        return;
    }
    for (auto _ : state) {
        for (const CorpusFile& file : corpus()) {
            QByteArray bytes;
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            MetafileConverter::write(MetafileDocument(file.bytes), format, file.size, 96, out);
            benchmark::DoNotOptimize(bytes.constData());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = corpusDir();
    for (const char* name :
         {"e2s-test-031.emf", "e2s-test-105.emf", "lo-wmf-image1.wmf", "e2s-test-150.emf",
          "e2s-test-069.emf", "uemf-test_libuemf_ref.emf", "uemf-wmf-test_libuemf_ref.wmf"}) {
        const QString path = dir + u'/' + QString::fromLatin1(name);
        if (!QFile::exists(path))
            continue;
        benchmark::RegisterBenchmark((std::string("BM_MetafilePlay/") + name).c_str(),
                                     [path](benchmark::State& s) { playFile(s, path); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_MetafileCorpus", BM_MetafileCorpus)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_JpegSamePixels", BM_JpegSamePixels)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MetafileToSvg", convertCorpus, MetafileConverter::Format::Svg)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MetafileToPng", convertCorpus, MetafileConverter::Format::Png)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
