#pragma once

#include <QString>
#include <optional>

// One entry of the vault's tree as the file store lists it. `parent_id` is filled by the flat
// listing only: the folder's id, or no value for entries directly in the vault root.
struct NodeRecord {
    QString id;
    QString title;
    bool is_folder = false;
    std::optional<QString> parent_id;

    bool operator==(const NodeRecord &) const = default;
};
