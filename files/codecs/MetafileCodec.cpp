#include "files/codecs/MetafileCodec.h"

#include "base/QuilloError.h"
#include "files/codecs/MetafileDocument.h"
#include "files/codecs/MetafileGraphic.h"

#include <QFile>

std::unique_ptr<Graphic> MetafileCodec::decode(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw QuilloError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    if (file.size() > MaxFileSize)
        throw QuilloError(QStringLiteral("The metafile is too large"));
    return decodeBytes(file.readAll());
}

std::unique_ptr<Graphic> MetafileCodec::decodeBytes(const QByteArray& bytes) {
    return std::make_unique<MetafileGraphic>(std::make_shared<const MetafileDocument>(bytes));
}
