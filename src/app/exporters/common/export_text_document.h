#pragma once

#include "app/exporters/common/resource_fetcher.h"

#include <QTextDocument>
#include <QUrl>
#include <QVariant>

// The document every export builds: resources it asks for (images, style sheets named by raw HTML)
// come through the exports' fetcher, never straight from the disk or the network.
class ExportTextDocument : public QTextDocument {
public:
    explicit ExportTextDocument(const ResourceFetcher &fetcher) : _fetcher(fetcher) {}

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    const ResourceFetcher &_fetcher; // not owned; outlives the document
};
