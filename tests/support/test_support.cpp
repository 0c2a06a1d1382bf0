/*
 * Gives the tests a throwaway home, fixture files, golden file comparison, captured diagnostics
 * and a colour contrast measure. isolate_environment has to run before anything reads the
 * variables it sets, the Qt application included. DiagCapture takes over the diagnostics sink for
 * as long as it lives, while the other helpers keep nothing between calls.
 */
#include "test_support.h"

#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace test_support {

void isolate_environment()
{
    // Lives for the whole test process; removed at exit.
    static QTemporaryDir home(QDir::tempPath() + "/tandu-test-home-XXXXXX");
    const QByteArray root = home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_RUNTIME_DIR", root);
    QDir(home.path()).mkpath(".config");
    // The home doubles as XDG_RUNTIME_DIR, which Qt expects to be open to its owner alone.
    QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A platform chosen by the caller stays. Otherwise the tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void write_file(const QString &root, const QString &relative, const QByteArray &bytes)
{
    const QString path = QDir(root).filePath(relative);
    // Makes the parents as well, so "A/B/n.md" can be written into an empty root.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fixture %s", qPrintable(path));
    f.write(bytes);
}

// A file that can't be opened and an empty one both give empty bytes.
QByteArray read_file(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool regenerating_goldens()
{
    // Being set is enough, even to an empty value.
    return qEnvironmentVariableIsSet("TANDU_REGENERATE_GOLDENS");
}

bool matches_golden(const QString &path, const QString &actual)
{
    // Nothing is compared in this mode: the actual text becomes the golden file and the check
    // passes.
    if (regenerating_goldens()) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(actual.toUtf8()) < 0) {
            qWarning().noquote() << "cannot write golden file" << path << f.errorString();
            return false;
        }
        return true;
    }
    // Without this check a missing file would read as empty and match an empty result.
    if (!QFileInfo(path).isFile()) {
        qWarning().noquote() << "missing golden file" << path;
        return false;
    }
    const QString expected = QString::fromUtf8(read_file(path));
    if (actual == expected)
        return true;
    const QStringList a = actual.split(u'\n');
    const QStringList e = expected.split(u'\n');
    qsizetype line = 0;
    while (line < a.size() && line < e.size() && a.at(line) == e.at(line))
        ++line;
    qWarning().noquote() << QStringLiteral("differs from golden file %1 at line %2:\n  expected: %3\n  actual:   %4")
                                .arg(path)
                                .arg(line + 1)
                                .arg(e.value(line, QStringLiteral("(end of file)")), a.value(line, QStringLiteral("(end of output)")));
    return false;
}

// The mutex lets diagnostics arrive from other threads while a test reads the lines.
struct DiagCapture::State {
    mutable QMutex mutex;
    QStringList lines;
};

DiagCapture::DiagCapture() : state(new State)
{
    State *s = state;
    set_diag_sink([s](const QString &line) {
        QMutexLocker lock(&s->mutex);
        s->lines << line;
    });
}

DiagCapture::~DiagCapture()
{
    // The sink goes first, as it holds a pointer to the state deleted next. It is cleared, not set
    // back to an earlier one, so captures can't be nested.
    set_diag_sink({});
    delete state;
}

QStringList DiagCapture::lines() const
{
    QMutexLocker lock(&state->mutex);
    return state->lines;
}

bool DiagCapture::contains(const QString &needle) const
{
    // lines() returns a copy, so the lock is free again during the search.
    for (const QString &line : lines())
        if (line.contains(needle))
            return true;
    return false;
}

void DiagCapture::clear()
{
    QMutexLocker lock(&state->mutex);
    state->lines.clear();
}

// The WCAG contrast ratio, the same whichever colour comes first: 1 for equal colours, and (1 +
// 0.05) / (0 + 0.05) = 21 for black and white. Alpha isn't taken into account.
double contrast_ratio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace test_support
