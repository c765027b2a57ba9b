// SPDX-License-Identifier: LGPL-2.1-or-later
// Qt's image-format plug-in for EMF and WMF files: any Qt program reads them through
// QImageReader, recognised by their extension, their MIME type or their first bytes.
#include "imageformats/MetafileImageHandler.h"

#include <QImageIOPlugin>

class MetafileImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "metafile.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "emf" || format == "wmf")
            return CanRead;
        // Without a format, QImageReader asks every plug-in whether the contents are its own.
        if (format.isEmpty() && device && device->isReadable() &&
            !MetafileImageHandler::formatOf(device).isEmpty())
            return CanRead;
        return {};
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new MetafileImageHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

#include "MetafileImagePlugin.moc"
