#pragma once

#include <QString>
#include <functional>

// Diagnostic lines ("DEBUG ...", "ERROR: ...", "Error saving file ...: ...") go to standard output,
// one line each, from any thread. Qt's qDebug would write to standard error instead.
void diag(const QString &line);

// Tests observe the lines through a sink; while one is installed, lines still reach standard output.
using DiagSink = std::function<void(const QString &)>;
void set_diag_sink(DiagSink sink);
