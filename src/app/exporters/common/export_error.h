#pragma once

#include <QString>
#include <stdexcept>

// A failure of an export, carrying the text the export commands show to the user.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
