#pragma once

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace test_support {

// Points HOME, the XDG folders and the runtime folder at a fresh temporary folder and selects the
// offscreen platform, so no test ever reads or writes the real user's settings or home.
void isolate_environment();

// Writes bytes to root/relative, creating the parent folders.
void write_file(const QString &root, const QString &relative, const QByteArray &bytes = {});
QByteArray read_file(const QString &path);

// Golden files hold the expected form of a large output (a highlighter dump, an exporter's XML, a
// reader's outline of an exported document) below tests/fixtures. With TANDU_REGENERATE_GOLDENS
// set (scripts/regenerate_goldens.sh runs the suite so), every comparison writes its golden file
// from the output instead: after an intended change, regenerate and review the diff.
bool regenerating_goldens();
// Whether actual matches the golden file at path; a difference prints the first line that differs.
bool matches_golden(const QString &path, const QString &actual);

// Records every diagnostic line printed while it lives.
class DiagCapture {
public:
    DiagCapture();
    ~DiagCapture();
    QStringList lines() const;
    bool contains(const QString &needle) const; // some line contains needle
    void clear();

private:
    struct State;
    State *state;
};

// The contrast ratio of two colours as the accessibility guidelines define it, from 1 (the same
// luminance) to 21 (black on white). 3 is the least asked of lines and icons, 4.5 of body text.
double contrast_ratio(const QColor &a, const QColor &b);

} // namespace test_support

// QTEST_MAIN with the environment isolated before the application object exists.
#define TANDU_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        test_support::isolate_environment();                                                       \
        QApplication app(argc, argv);                                                              \
        app.setOrganizationName("TanduApp");                                                       \
        app.setApplicationName("Tandu");                                                           \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
