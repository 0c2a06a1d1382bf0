#pragma once

#include <QMetaType>
#include <QString>

// Where a deleted entry went, so that it can be put back: absolute paths throughout.
struct TrashedItem {
    QString original_path; // where it was
    QString trashed_path;  // where it is now
    QString info_path;     // the ".trashinfo" file that says where it came from
    bool in_vault_trash = false; // the vault's own ".trash" folder rather than the desktop's trash
};

Q_DECLARE_METATYPE(TrashedItem)

// What a folder holds, as the tree shows it (hidden entries left out, links not followed).
struct TrashContents {
    int notes = 0;
    int folders = 0;
};

// Deleting without losing: an entry goes to the desktop's trash (the freedesktop.org trash, where the
// file manager can put it back too) or, where that cannot take it (no trash on that disk, a trash
// that cannot be written), to a ".trash" folder at the vault's root laid out the same way. A link
// goes as the link itself, never what it points to. Nothing is ever removed for good: when neither
// trash takes the entry, it stays where it is and the failure is thrown.
class VaultTrash {
public:
    static inline const QString folder_name = QStringLiteral(".trash");

    explicit VaultTrash(const QString &vault_root);

    // Throws VaultError with the reason, nothing moved, when the entry cannot go to either trash.
    TrashedItem move_to_trash(const QString &abs_path) const;
    // Puts an entry back where it was (its folder made again if that went meanwhile). Throws
    // VaultError when it is no longer in the trash or something else took its place.
    void restore(const TrashedItem &item) const;

    static TrashContents contents_of(const QString &abs_path);

private:
    bool _to_desktop_trash(const QString &path, TrashedItem &item) const;
    void _to_vault_trash(const QString &path, TrashedItem &item, const QString &desktop_failure) const;

    QString _root;
};
