// SPDX-License-Identifier: LGPL-2.1-or-later
// Qt 5's image-format plug-in for EMF and WMF files: Qt 5 programs read them through
// QImageReader, recognised by their extension, their MIME type or their first bytes, as Qt 6
// programs do through the Qt 6 plug-in (the same keys and types: imageformats/metafile.json).
#include "Qt5MetafileImageHandler.h"

#include <QImageIOPlugin>

class Qt5MetafileImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "metafile.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "emf" || format == "wmf")
            return CanRead;
        // Without a format, QImageReader asks every plug-in whether the contents are its own.
        if (format.isEmpty() && device && device->isReadable() &&
            !Qt5MetafileImageHandler::formatOf(device).isEmpty())
            return CanRead;
        return {};
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new Qt5MetafileImageHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

#include "Qt5MetafileImagePlugin.moc"
