#pragma once

// Loading a note into an editor area the way the window does, and waiting until it is all in.
#include "app/ui/editor_area.h"

#include <QSignalSpy>
#include <QString>

namespace editor_fixture {

// Loads `id` (titled `title`, else its id) and waits for the load to end; false when the area
// refused to leave the note it had or the load did not end within `timeout_ms`.
inline bool load(EditorArea &area, const QString &id, const QString &title = QString(), int timeout_ms = 5000)
{
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    if (!area.load_note(id, false, title.isEmpty() ? id : title))
        return false;
    return loaded.wait(timeout_ms) || loaded.count() > 0;
}

} // namespace editor_fixture
