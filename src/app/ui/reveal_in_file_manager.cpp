/*
 * Hands the request to show_in_explorer with a callback that reports a failure in an alert, worded
 * by whether the entry is missing or nothing could open it.
 */
#include "app/ui/reveal_in_file_manager.h"

#include "app/ui/dialogs/modern_dialog.h"
#include "app/utils/system_utils.h"

#include <QDir>
#include <QPointer>
#include <QWidget>

void reveal_in_file_manager(QWidget *parent, const QString &path_or_url)
{
    // The answer may come after the widget that asked is gone.
    const QPointer<QWidget> owner(parent);
    show_in_explorer(path_or_url, [owner](RevealFailure why, const QString &path) {
        const QString shown = QDir::toNativeSeparators(path);
        const QString message =
            why == RevealFailure::missing
                ? QStringLiteral("Ya no existe «%1» ni la carpeta que lo contenía.").arg(shown)
                : QStringLiteral("No hay ningún explorador de archivos que pueda abrir «%1». Instala uno "
                                 "o abre la carpeta a mano.")
                      .arg(shown);
        // owner.data() is null once the widget has been destroyed, so the alert then gets no
        // parent instead of a dangling pointer.
        ModernAlert::show(owner.data(), QStringLiteral("No se pudo mostrar en el explorador"), message);
    });
}
