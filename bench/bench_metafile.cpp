#include "metafile/MetafileDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <optional>

// Playing the largest corpus metafiles at their natural size onto a white image, parse excluded.
// The corpus lies in shared/ beside the source tree; QUILLO_METAFILE_CORPUS overrides that.

namespace {

QString corpusDir() {
    const QByteArray env = qgetenv("QUILLO_METAFILE_CORPUS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
           QStringLiteral("/../../shared/corpus/metafiles");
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
