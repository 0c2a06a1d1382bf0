#pragma once

// Fixture vaults and golden files shared by the exporter tests.
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtTest>

namespace export_fixtures {

inline QString fixtures() { return QStringLiteral(TANDU_FIXTURES_DIR "/exporters"); }

inline QString read_text(const QString &path) { return QString::fromUtf8(test_support::read_file(path)); }

// Copies the fixture vault into `target`.
inline void copy_vault(const QString &target)
{
    const QString source = fixtures() + "/vault";
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = QDir(source).relativeFilePath(file);
        test_support::write_file(target, rel, test_support::read_file(file));
    }
}

// Compares text with the golden file of that name (test_support::matches_golden).
inline bool matches_golden(const QString &name, const QString &text)
{
    return test_support::matches_golden(fixtures() + "/golden/" + name, text);
}

} // namespace export_fixtures
