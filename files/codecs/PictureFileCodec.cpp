#include "files/codecs/PictureFileCodec.h"

#include "base/QuilloError.h"
#include "document/BitmapGraphic.h"
#include "document/RasterGraphic.h"
#include "files/codecs/JpegCodec.h"
#include "files/codecs/MetafileCodec.h"
#include "files/codecs/RasterFileCodec.h"

#include <QFile>
#include <QFileInfo>

namespace {

enum class FileKind { Bitmap, Icon, Jpeg, Metafile };

// The kind for an extension; unknown ones are refused here, before the file is touched.
FileKind kindOf(const QString& extension) {
    const QString ext = extension.toLower();
    if (ext == u"bmp")
        return FileKind::Bitmap;
    if (ext == u"ico")
        return FileKind::Icon;
    if (ext == u"jpg" || ext == u"jpeg")
        return FileKind::Jpeg;
    if (ext == u"emf" || ext == u"wmf")
        return FileKind::Metafile;
    throw QuilloError(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
}

std::unique_ptr<Graphic> decodeKind(FileKind kind, const QByteArray& bytes) {
    switch (kind) {
    case FileKind::Bitmap:
        return std::make_unique<BitmapGraphic>(RasterFileCodec::decodeBmp(bytes));
    case FileKind::Icon:
        return std::make_unique<RasterGraphic>(Graphic::Kind::Icon,
                                               RasterFileCodec::decodeIcon(bytes));
    case FileKind::Jpeg:
        return std::make_unique<RasterGraphic>(Graphic::Kind::JpegImage, JpegCodec::decode(bytes));
    case FileKind::Metafile:
        return MetafileCodec::decodeBytes(bytes);
    }
    throw QuilloError(QStringLiteral("Unknown picture kind"));
}

std::unique_ptr<Graphic> readFile(const QString& path) {
    const FileKind kind = kindOf(QFileInfo(path).suffix());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw QuilloError(file.errorString());
    // The metafile reader has its own size limit.
    if (kind == FileKind::Metafile)
        return MetafileCodec::decode(path);
    if (file.size() > PictureFileCodec::MaxFileSize)
        throw QuilloError(QStringLiteral("The file is too large"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw QuilloError(file.errorString());
    return decodeKind(kind, bytes);
}

} // namespace

std::unique_ptr<Graphic> PictureFileCodec::decode(const QString& path) {
    // Whatever the reader finds wrong is told together with the file it was found in.
    try {
        return readFile(path);
    } catch (const QuilloError& error) {
        throw QuilloError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, error.message()));
    } catch (const std::bad_alloc&) {
        throw QuilloError(QStringLiteral("Cannot open file \"%1\". Out of memory").arg(path));
    }
}

std::unique_ptr<Graphic> PictureFileCodec::decodeBytes(const QByteArray& bytes,
                                                       const QString& extension) {
    const QString ext = extension.startsWith(u'.') ? extension.mid(1) : extension;
    return decodeKind(kindOf(ext), bytes);
}
