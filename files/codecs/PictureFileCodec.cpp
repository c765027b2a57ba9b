// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/codecs/PictureFileCodec.h"

#include "base/PictureLimits.h"
#include "base/QuilloError.h"
#include "base/RegularFile.h"
#include "dib/DibHeader.h"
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

// A bitmap file's pixels in a format of the file's own depth where one exists, so that a save
// writes that depth again: 1 bit with its two colours, 4 bits remembered beside the indexed
// image, and 16 bits in the 5-5-5 or 5-6-5 layout (without an alpha channel).
BitmapGraphic inFileDepth(QImage image, const QByteArray& bytes) {
    const std::optional<BmpFileHeader> header = BmpFileHeader::read(ByteCursor(bytes));
    if (!header || header->dib.size < 40)
        return BitmapGraphic(std::move(image));
    const DibHeader& dib = header->dib;
    const int bits = dib.bitCount;
    if (bits == 1 && image.format() == QImage::Format_Indexed8 && image.colorCount() <= 2)
        return BitmapGraphic(image.convertToFormat(QImage::Format_Mono, image.colorTable()));
    if (bits == 4 && image.format() == QImage::Format_Indexed8)
        return BitmapGraphic(std::move(image), 4);
    if (bits == 16) {
        // Uncompressed pixels are 5-5-5; bit fields give their own masks.
        if (dib.compression != DibHeader::Rgb && dib.compression != DibHeader::BitFields)
            return BitmapGraphic(std::move(image));
        const quint32 red = dib.masks[0], green = dib.masks[1], blue = dib.masks[2],
                      alpha = dib.masks[3];
        QImage::Format format = QImage::Format_Invalid;
        if (alpha == 0 && red == 0x7C00 && green == 0x03E0 && blue == 0x001F)
            format = QImage::Format_RGB555;
        else if (alpha == 0 && red == 0xF800 && green == 0x07E0 && blue == 0x001F)
            format = QImage::Format_RGB16;
        if (format != QImage::Format_Invalid) {
            QImage sixteen = image.convertToFormat(format);
            if (!sixteen.isNull())
                return BitmapGraphic(std::move(sixteen));
        }
    }
    return BitmapGraphic(std::move(image));
}

std::unique_ptr<Graphic> decodeKind(FileKind kind, const QByteArray& bytes) {
    switch (kind) {
    case FileKind::Bitmap:
        return std::make_unique<BitmapGraphic>(
            inFileDepth(RasterFileCodec::decodeBmp(bytes), bytes));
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

std::unique_ptr<Graphic> readFile(const QString& path, PictureFileCodec::Drawing drawing) {
    const FileKind kind = kindOf(QFileInfo(path).suffix());
    QFile file(path);
    openRegularFile(file);
    // The metafile reader refuses files beyond its own limit.
    if (kind == FileKind::Metafile)
        return MetafileCodec::decode(path, drawing == PictureFileCodec::Drawing::AtNaturalSize
                                               ? MetafileCodec::Drawing::AtNaturalSize
                                               : MetafileCodec::Drawing::Scaled);
    if (file.size() > PictureLimits::MaxRasterFileBytes)
        throw QuilloError(QStringLiteral("The file is too large"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw QuilloError(file.errorString());
    return decodeKind(kind, bytes);
}

} // namespace

std::unique_ptr<Graphic> PictureFileCodec::decode(const QString& path, Drawing drawing) {
    // Whatever the reader finds wrong is told together with the file it was found in.
    try {
        return readFile(path, drawing);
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
