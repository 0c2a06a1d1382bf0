// EditorArea: saving, and the comparison with the file on disk that keeps a save from overwriting
// anything the user did not have in front of them; following what other programs do to the file.
#include "app/ui/editor_area.h"

#include "app/storage/file_manager.h"
#include "app/storage/vault_error.h"
#include "app/storage/vault_fs.h"
#include "app/storage/vault_watcher.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/dialogs/note_compare_dialog.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/title_editor.h"
#include "app/ui/notice_bar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>

#include <sys/stat.h>

namespace {

const QString gone_text = QStringLiteral("la nota se movió o se eliminó fuera de Tandu");

} // namespace

EditorArea::FileStamp EditorArea::_stamp_of(const QString &abs_path)
{
    FileStamp stamp;
    struct stat st;
    if (::stat(QFile::encodeName(abs_path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.size = st.st_size;
    stamp.mtime_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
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
    DiskCheck disk = _check_disk(disk_text);
    if (disk == DiskCheck::missing) {
        if (const std::optional<QString> moved = _find_moved_note()) {
            _follow_move(*moved);
            result.title = title_edit->toPlainText();
            disk = _check_disk(disk_text);
        }
    }
    if (disk != DiskCheck::missing)
        notice_bar->clear_notice(missing_notice);
    if (!edited) {
        if (disk == DiskCheck::changed && disk_text) {
            // Nothing of the user's would be lost: show what the file holds now (the reload's
            // end says so).
            _reload_from_disk();
        } else if (disk == DiskCheck::missing) {
            _show_missing_notice();
        } else if (!silent) {
            emit status_message(QStringLiteral("Guardado."), 2000);
        }
        return result;
    }
    if (disk == DiskCheck::missing) {
        // Writing now would bring the note back under its old name behind the user's back; the
        // notice lets them say whether they want that. The text stays in the editor.
        _show_missing_notice();
        result.ok = false;
        result.error = gone_text;
        return result;
    }
    if (disk == DiskCheck::changed)
        return _resolve_conflict(result, text);
    return _write(result, text, silent);
}

void EditorArea::check_outside_change()
{
    if (current_note_id.isEmpty() || !_disk || !fm)
        return;
    if (text_editor->is_loading) {
        _outside_check_timer->start(); // once the load is in
        return;
    }
    _watch_current_file();
    std::optional<QString> disk_text;
    const DiskCheck disk = _check_disk(disk_text);
    if (disk == DiskCheck::missing) {
        if (const std::optional<QString> moved = _find_moved_note())
            _follow_move(*moved);
        else
            _show_missing_notice();
        return;
    }
    notice_bar->clear_notice(missing_notice); // it is back
    if (disk == DiskCheck::unchanged || !disk_text)
        return;
    if (!has_unsaved_changes()) {
        _reload_from_disk();
        return;
    }
    // Edits here and another text there: settled now, while the user looks at it, rather than at
    // the next save.
    _resolve_conflict(SaveResult{}, text_editor->get_markdown_text());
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
    // The save replaced the file: the new one is the one to watch.
    _watch_current_file();
    if (!silent)
        emit status_message(QStringLiteral("Guardado."), 2000);
    return result;
}

// Both the file and the editor changed: the file stays as the other side left it and the tab shows
// it, so the note is not forked away from the user; the editor's text goes to a new note beside it.
SaveResult EditorArea::_resolve_conflict(SaveResult result, const QString &text)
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
    // The edits are safe in the copy: the tab has none left of its own.
    text_editor->document()->setModified(false);
    _reload_from_disk();
    _show_conflict_notice(copy_id);
    return result;
}

void EditorArea::_show_conflict_notice(const QString &copy_id)
{
    const QString name = QFileInfo(copy_id).fileName();
    notice_bar->set_notice(
        conflict_notice,
        QStringLiteral("Esta nota cambió fuera de Tandu. Tus cambios se guardaron en «%1».").arg(name),
        NoticeBar::Kind::warning,
        {{QStringLiteral("Abrir la copia"),
          [this, copy_id] {
              notice_bar->clear_notice(conflict_notice);
              emit open_note_requested(copy_id);
          }},
         {QStringLiteral("Comparar"), [this, copy_id] { _compare_with_copy(copy_id); }}});
}

void EditorArea::_compare_with_copy(const QString &copy_id)
{
    const std::optional<QString> disk = fm->read_note(current_note_id);
    const std::optional<QString> copy = fm->read_note(copy_id);
    if (!disk || !copy) {
        ModernAlert::show(this, QStringLiteral("Comparar"),
                          QStringLiteral("No se pudo leer «%1»: ya no existe o no es texto.")
                              .arg(QFileInfo(disk ? copy_id : current_note_id).fileName()));
        return;
    }
    NoteCompareDialog::show_comparison(this, QFileInfo(current_note_id).fileName(), *disk,
                                       QFileInfo(copy_id).fileName(), *copy);
}

std::optional<QString> EditorArea::_find_moved_note() const
{
    if (!_disk || !_disk->stamp.exists || current_note_id.isEmpty())
        return std::nullopt;
    const QStringList parts = QDir::fromNativeSeparators(current_note_id).split(u'/', Qt::SkipEmptyParts);
    // The note itself renamed in its folder, then each folder above it renamed in its own parent.
    for (qsizetype k = parts.size() - 1; k >= 0; --k) {
        const QString folder = parts.mid(0, k).join(u'/');
        const QString rest = parts.mid(k + 1).join(u'/');
        // A folder still there was not renamed: a note found below a sibling of it was moved away.
        if (!rest.isEmpty() && vault_fs::entry_exists(fm->get_abs_path(parts.mid(0, k + 1).join(u'/'))))
            continue;
        const std::optional<QList<vault_fs::DirEntry>> entries =
            vault_fs::read_dir(folder.isEmpty() ? fm->root_path : fm->get_abs_path(folder));
        if (!entries)
            continue;
        for (const vault_fs::DirEntry &entry : *entries) {
            // A hidden folder is out of the vault's sight: a note moved there (a trash) is gone.
            if (entry.name == parts.at(k) || entry.name.startsWith(u'.'))
                continue;
            if (rest.isEmpty() ? !entry.name.endsWith(QLatin1String(".md")) : !entry.is_dir)
                continue;
            QString candidate = folder.isEmpty() ? entry.name : folder + u'/' + entry.name;
            if (!rest.isEmpty())
                candidate += u'/' + rest;
            const FileStamp stamp = _stamp_of(fm->get_abs_path(candidate));
            if (stamp.exists && stamp.device == _disk->stamp.device && stamp.inode == _disk->stamp.inode)
                return candidate;
        }
    }
    return std::nullopt;
}

void EditorArea::_follow_move(const QString &new_id)
{
    const QString old_id = current_note_id;
    current_note_id = new_id;
    text_editor->current_note_path = new_id;
    title_edit->setPlainText(QFileInfo(new_id).completeBaseName());
    notice_bar->clear_notice(missing_notice);
    _watch_current_file();
    emit note_id_changed(old_id, new_id);
    emit status_message(QStringLiteral("La nota se movió a «%1» fuera de Tandu; sigue abierta aquí.")
                            .arg(QDir::toNativeSeparators(new_id)),
                        4000);
}

void EditorArea::_show_missing_notice()
{
    if (notice_bar->has_notice(missing_notice))
        return;
    notice_bar->set_notice(missing_notice, QStringLiteral("La nota se movió o se eliminó fuera de Tandu."),
                           NoticeBar::Kind::warning,
                           {{QStringLiteral("Guardar aquí de nuevo"), [this] { _save_here_again(); }},
                            {QStringLiteral("Cerrar pestaña"), [this] { emit close_requested(); }}});
}

// The user's answer to a note gone from under the tab: its text is written back where it was,
// the folder it was in made again if that went too.
void EditorArea::_save_here_again()
{
    if (current_note_id.isEmpty() || !_disk || !fm)
        return;
    if (_stamp_of(fm->get_abs_path(current_note_id)).exists) {
        // Something came back there meanwhile: that is compared like any change, never overwritten.
        check_outside_change();
        return;
    }
    const QString abs = fm->get_abs_path(current_note_id);
    const QString folder = QFileInfo(QDir::fromNativeSeparators(current_note_id)).path();
    if (folder != QLatin1String(".") && !QFileInfo(QFileInfo(abs).path()).isDir())
        fm->create_note(folder, true);
    const QString text = text_editor->get_markdown_text();
    if (!fm->save_note(current_note_id, text)) {
        SaveResult failed;
        failed.ok = false;
        failed.error = _describe_write_failure(abs);
        alert_save_failure(failed);
        return;
    }
    _disk = DiskCopy{text, _stamp_of(abs)};
    text_editor->document()->setModified(false);
    notice_bar->clear_notice(missing_notice);
    _watch_current_file();
    emit status_message(QStringLiteral("Guardado."), 2000);
}

void EditorArea::_connect_watcher()
{
    VaultWatcher *watcher = fm ? fm->watcher : nullptr;
    if (watcher == _connected_watcher)
        return;
    if (_connected_watcher)
        disconnect(_connected_watcher, nullptr, this, nullptr);
    _connected_watcher = watcher;
    if (!watcher)
        return;
    connect(watcher, &VaultWatcher::file_changed, this, [this](const QString &path) { _on_watched_change(path, true); });
    connect(watcher, &VaultWatcher::directory_changed, this,
            [this](const QString &path) { _on_watched_change(path, false); });
}

void EditorArea::_on_watched_change(const QString &path, bool is_file)
{
    if (_watched_path.isEmpty())
        return;
    // The note's own file, or a folder on its way from the vault root (a rename there moves it).
    const QString clean = QDir::cleanPath(path);
    if (is_file ? clean == _watched_path : _watched_path.startsWith(clean + u'/'))
        _outside_check_timer->start();
}

void EditorArea::_watch_current_file()
{
    VaultWatcher *watcher = fm ? fm->watcher : nullptr;
    const QString path = current_note_id.isEmpty() || !_disk || !watcher
                             ? QString()
                             : QDir::cleanPath(fm->get_abs_path(current_note_id));
    if (path == _watched_path && watcher == _watcher)
        return;
    if (_watcher && !_watched_path.isEmpty())
        _watcher->unwatch_file(_watched_path);
    _watcher = watcher;
    _watched_path = path;
    if (_watcher && !_watched_path.isEmpty())
        _watcher->watch_file(_watched_path);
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
    const ViewPosition view = view_position();
    const QString id = current_note_id;
    const QString title = title_edit->toPlainText();
    if (load_note(id, false, title)) {
        _restore_view = view;
        _announce_reload = true;
    }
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
