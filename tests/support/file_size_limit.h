#pragma once

// Makes writes beyond a size fail with "File too large", as a full disk fails them, while it lives.
// Unlike permission bits it also binds the superuser, so a failing save can be shown in any test.

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the process
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        struct rlimit limit = _saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &_saved); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit _saved;
};
