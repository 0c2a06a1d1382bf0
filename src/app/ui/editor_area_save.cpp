// EditorArea: saving, and the comparison with the file on disk that keeps a save from overwriting
// anything the user did not have in front of them.
#include "app/ui/editor_area.h"

#include "app/storage/file_manager.h"
#include "app/storage/vault_error.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/title_editor.h"
#include "app/ui/notice_bar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>

EditorArea::FileStamp EditorArea::_stamp_of(const QString &abs_path)
{
    namespace fs = std::filesystem;
    const fs::path path(QFile::encodeName(abs_path).toStdString());
    std::error_code ec;
    FileStamp stamp;
    if (!fs::is_regular_file(path, ec))
        return stamp;
    stamp.exists = true;
    stamp.size = fs::file_size(path, ec);
    stamp.mtime = fs::last_write_time(path, ec);
    return stamp;
}

bool EditorArea::has_unsaved_changes() const
{
    // A write-protected note takes no edits, so nothing of the user's is waiting to be written.
    if (current_note_id.isEmpty() || !_disk || text_editor->is_loading || text_editor->is_write_protected())
        return false;
    // The modified flag is cheap and turns false again when undo comes back to the saved text; when it
    // is set, the text itself decides (an edit may have been typed and then removed by hand).
    return text_editor->document()->isModified() && text_editor->get_markdown_text() != _disk->text;
}

// Compares the file with what this area last read or wrote. The stamp answers most calls without
// reading; when it differs, the contents decide, so a file merely touched counts as unchanged.
EditorArea::DiskCheck EditorArea::_check_disk(std::optional<QString> &disk_text)
{
    const QString abs = fm->get_abs_path(current_note_id);
    const FileStamp now = _stamp_of(abs);
    if (!now.exists)
        return DiskCheck::missing;
    if (now == _disk->stamp)
        return DiskCheck::unchanged;
    disk_text = fm->read_note(current_note_id);
    if (disk_text && *disk_text == _disk->text) {
        _disk->stamp = now;
        return DiskCheck::unchanged;
    }
    return DiskCheck::changed;
}

SaveResult EditorArea::save_current_note(bool silent)
{
    SaveResult result;
    if (current_note_id.isEmpty())
        return result;
    result.title = title_edit->toPlainText();
    // While loading, only part of the note (or the loading page) is in the editor; a note that was
    // not read as text is never written. Neither holds anything the user could have typed.
    if (text_editor->is_loading || !_disk || !fm)
        return result;
    // Never written: a link out of the vault, a read-only file. The notice above says why.
    if (text_editor->is_write_protected())
        return result;

    const bool modified = text_editor->document()->isModified();
    const QString text = modified ? text_editor->get_markdown_text() : _disk->text;
    const bool edited = modified && text != _disk->text;

    std::optional<QString> disk_text;
    const DiskCheck disk = _check_disk(disk_text);
    if (!edited) {
        if (disk == DiskCheck::changed && disk_text) {
            // Nothing of the user's would be lost: show what the file holds now (the reload's
            // end says so).
            _reload_from_disk();
        } else if (!silent) {
            emit status_message(QStringLiteral("Guardado."), 2000);
        }
        return result;
    }
    if (disk == DiskCheck::changed)
        return _write_conflict_copy(result, text);
    // Unchanged, or deleted behind the editor: writing back loses nothing that is on disk.
    return _write(result, text, silent);
}

SaveResult EditorArea::_write(SaveResult result, const QString &text, bool silent)
{
    const QString abs = fm->get_abs_path(current_note_id);
    QString store_error;
    if (!fm->save_note(current_note_id, text, &store_error)) {
        result.ok = false;
        result.error = _describe_write_failure(abs);
        if (store_error == read_only_note_message())
            result.error = QStringLiteral("la nota es de solo lectura");
        // Also for a silent save: the user must learn that the text is not on disk, and go on
        // knowing it until a save succeeds.
        emit status_message(QStringLiteral("Error al guardar."), 2000);
        _show_save_failure(store_error, result.error);
        return result;
    }
    notice_bar->clear_notice(QLatin1String(save_failed_notice));
    _disk = DiskCopy{text, _stamp_of(abs)};
    text_editor->document()->setModified(false);
    if (!silent)
        emit status_message(QStringLiteral("Guardado."), 2000);
    return result;
}

// Both the file and the editor changed: the file stays as the other side left it, and the editor's
// text goes to a new note beside it, which the area keeps editing from now on.
SaveResult EditorArea::_write_conflict_copy(SaveResult result, const QString &text)
{
    const QString copy_id = _free_conflict_id(current_note_id);
    const QString abs = fm->get_abs_path(copy_id);
    QString store_error;
    if (!fm->save_note(copy_id, text, &store_error)) {
        result.ok = false;
        result.error = _describe_write_failure(abs);
        emit status_message(QStringLiteral("Error al guardar."), 2000);
        _show_save_failure(store_error, result.error);
        return result;
    }
    notice_bar->clear_notice(QLatin1String(save_failed_notice));
    const QString old_id = current_note_id;
    current_note_id = copy_id;
    text_editor->current_note_path = copy_id;
    const QString title = QFileInfo(copy_id).completeBaseName();
    title_edit->setPlainText(title);
    result.title = title;
    _disk = DiskCopy{text, _stamp_of(abs)};
    text_editor->document()->setModified(false);
    emit note_id_changed(old_id, copy_id);
    emit status_message(QStringLiteral("La nota cambió en el disco; tus cambios se guardaron en «%1».")
                            .arg(QFileInfo(copy_id).fileName()),
                        8000);
    return result;
}

QString EditorArea::_free_conflict_id(const QString &note_id) const
{
    const qsizetype slash = std::max(note_id.lastIndexOf(QLatin1Char('/')), note_id.lastIndexOf(QDir::separator()));
    const QString folder = note_id.left(slash + 1);
    QString name = note_id.mid(slash + 1);
    if (name.endsWith(QLatin1String(".md")))
        name.chop(3);
    // A conflict on a conflict copy numbers the copies of the original rather than piling suffixes.
    static const QRegularExpression earlier_copy(QStringLiteral(" \\(conflicto( \\d+)?\\)$"));
    name.remove(earlier_copy);
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? QStringLiteral(" (conflicto)") : QStringLiteral(" (conflicto %1)").arg(n);
        const QString candidate = folder + name + suffix + QStringLiteral(".md");
        if (!QFileInfo::exists(fm->get_abs_path(candidate)))
            return candidate;
    }
}

QString EditorArea::_describe_write_failure(const QString &abs_path)
{
    const QFileInfo file(abs_path);
    const QFileInfo folder(file.absolutePath());
    const QString native_file = QDir::toNativeSeparators(abs_path);
    const QString native_folder = QDir::toNativeSeparators(folder.filePath());
    if (!folder.exists())
        return QStringLiteral("la carpeta «%1» ya no existe").arg(native_folder);
    if (file.isDir())
        return QStringLiteral("«%1» es una carpeta").arg(native_file);
    if (file.exists() && !file.isWritable())
        return QStringLiteral("el archivo «%1» es de solo lectura").arg(native_file);
    if (!file.exists() && !folder.isWritable())
        return QStringLiteral("no hay permiso para escribir en «%1»").arg(native_folder);
    return QStringLiteral("no se pudo escribir «%1» (¿disco lleno?)").arg(native_file);
}

// Stays above the text until a save succeeds: a status message that is gone after two seconds is
// easily missed, and every autosave meanwhile fails again silently.
void EditorArea::_show_save_failure(const QString &store_error, const QString &described)
{
    const QString why = store_error == read_only_note_message()
                            ? store_error
                            : QStringLiteral("No se pudo guardar la nota: %1.").arg(described);
    notice_bar->set_notice(QLatin1String(save_failed_notice),
                           why + QStringLiteral(" Los cambios siguen en el editor, pero no en el disco."),
                           NoticeBar::Kind::error, {{QStringLiteral("Reintentar"), [this] { save_current_note(false); }}});
}

void EditorArea::_reload_from_disk()
{
    const ViewPosition view{text_editor->textCursor().position(), text_editor->verticalScrollBar()->value()};
    const QString id = current_note_id;
    const QString title = title_edit->toPlainText();
    if (load_note(id, false, title))
        _restore_view = view;
}

bool EditorArea::save_before_leaving()
{
    if (!has_unsaved_changes())
        return true;
    const SaveResult result = save_current_note(false);
    if (result.ok)
        return true;
    alert_save_failure(result);
    return false;
}

void EditorArea::alert_save_failure(const SaveResult &result)
{
    ModernAlert::show(this, QStringLiteral("Error al guardar"),
                      QStringLiteral("No se pudo guardar la nota: %1").arg(result.error));
}
