#pragma once

#include <QString>
#include <stdexcept>

// Thrown by the file store's operations whose failures the caller reports itself (deleting,
// renaming, saving an image). The message is the operating system's text for the failure, or a
// short text of ours when the request itself is refused (a name or path that would leave the vault).
class VaultError : public std::runtime_error {
public:
    explicit VaultError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message)
    {
    }
    QString message() const { return _message; }

private:
    QString _message;
};

// Texts of the refusals that come from the file store itself rather than from the system.
inline QString outside_vault_message()
{
    return QStringLiteral("Ruta fuera de la bóveda");
}
inline QString read_only_note_message()
{
    return QStringLiteral("La nota es de solo lectura.");
}
inline QString name_too_long_message()
{
    return QStringLiteral("Nombre demasiado largo");
}
inline QString invalid_name_message(const QString &name)
{
    return QStringLiteral("Nombre no válido: \"%1\"").arg(name);
}
