#pragma once

// A main window on a small vault made in a temporary folder, built as start-up builds it and
// waited for until its first note is in the editor.
#include "main_window_test_access.h"
#include "test_support.h"
#include "vault_fixture.h"

#include "app/storage/file_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/tabbed_editor_area.h"
#include "app/ui/views/main_window.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <memory>

namespace window_fixture {

using vault_fixture::Vault;

// Builds the window and runs its first load; the window is shown so that shortcuts reach it.
inline std::unique_ptr<MainWindow> open_window(const QString &vault, bool show = true, bool draft = false)
{
    auto window = std::make_unique<MainWindow>(vault, draft);
    QSignalSpy ready(window.get(), &MainWindow::ready);
    window->preload_initial_state();
    if (ready.isEmpty() && !ready.wait(5000))
        qWarning("the window never became ready");
    if (show) {
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the window could not be activated");
    }
    return window;
}

inline bool wait_loaded(EditorArea *area)
{
    if (!area->text_editor->is_loading && !area->current_note_id.isEmpty())
        return true;
    QSignalSpy loaded(area, &EditorArea::note_loaded);
    return loaded.wait(5000);
}

// Opens a note in the current tab as a click in the tree does, and waits for it.
inline EditorArea *select(MainWindow &w, const QString &id)
{
    w.on_sidebar_note_selected(id, false);
    EditorArea *area = parts(w).tabbed_editor()->get_current_editor();
    wait_loaded(area);
    return area;
}

inline EditorArea *open_in_new_tab(MainWindow &w, const QString &id)
{
    w.on_open_in_new_tab(id, false, QString());
    EditorArea *area = parts(w).tabbed_editor()->get_current_editor();
    wait_loaded(area);
    return area;
}

// Types at the end of the area's note.
inline void type_into(EditorArea *area, const QString &text)
{
    area->text_editor->setFocus();
    area->text_editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(area->text_editor, text);
}

} // namespace window_fixture
