#pragma once

#include <QString>
#include <QStringList>

// The matchers behind test_source_rules, kept apart from the test class so that moc never reads
// their raw-string patterns.
namespace source_rules {

// The text with its comments replaced by blanks, line breaks kept so that line numbers stay right.
// String, character and raw string literals are kept as they are: that is where colours hide.
QString without_comments(const QString &text);

// The colour literals on one line of code (comments already removed), as the texts that matched.
QStringList colour_literals(const QString &line);

// Reads or writes of a settings store that bypass the declarations of app_settings.h: a QSettings of
// one's own, or a config.json key spelt out at the call.
QStringList settings_access(const QString &line);

using Rule = QStringList (*)(const QString &);

// "file:line: matched text" for every finding of the rule in the .h and .cpp files below src_dir,
// skipping the files whose path relative to src_dir starts with one of the exempt prefixes.
QStringList scan(const QString &src_dir, Rule rule, const QStringList &exempt);

} // namespace source_rules
