#pragma once

// A small memory file system mounted at a folder of a test's own: a second device inside a vault
// (moves that cannot be renames) or a disk that really fills up. The mounts live in a mount
// namespace private to the test process, so they vanish with it and nothing outside ever sees
// them. Mounting needs the superuser; a test process that gave its privileges away (see
// keep_root_for_mounts) gets them back for the mount alone.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tmpfs_mount {

// Call once, as root, before the process has threads: from here on mounts are private to it.
inline bool isolate_mounts()
{
    static const bool isolated = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
                                 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return isolated;
}

// Runs with the effective user of root for the call, when the saved user is root.
template <typename F>
auto as_root(F f)
{
    const uid_t euid = ::geteuid();
    const bool lent = euid != 0 && ::seteuid(0) == 0;
    auto result = f();
    if (lent)
        ::seteuid(euid);
    return result;
}

class TmpfsMount {
public:
    // path: an existing empty folder. options as for mount -o ("size=64k,uid=65534").
    TmpfsMount(const QString &path, const QByteArray &options = "size=4m")
        : _path(QFile::encodeName(path))
    {
        _mounted = as_root([&] {
            return isolate_mounts()
                   && ::mount("tmpfs", _path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
        });
    }
    ~TmpfsMount()
    {
        if (_mounted)
            as_root([&] { return ::umount2(_path.constData(), MNT_DETACH); });
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool valid() const { return _mounted; }

private:
    QByteArray _path;
    bool _mounted = false;
};

} // namespace tmpfs_mount
