// Every text the user can read in the program's widgets is Spanish: the window, its menus and
// toolbars, the tabs, the title bar's tooltips, the sidebar's and the editor's context menus, and
// every dialog. Texts are split into words and each is looked up in a list of English words that
// are not also Spanish ("error", "color", "menu" or "no" are both, and pass).
#include "window_fixture.h"

#include "app/models/note_item.h"
#include "app/storage/config_manager.h"
#include "app/ui/custom_title_bar.h"
#include "app/ui/dialogs/backup_dialog.h"
#include "app/ui/dialogs/create_vault_dialog.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/dialogs/options_dialog.h"
#include "app/ui/dialogs/setup_dialog.h"
#include "app/ui/dialogs/theme_settings_dialog.h"
#include "app/ui/editors/table_handler.h"
#include "app/ui/sidebar.h"
#include "app/ui/startup.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>

using namespace window_fixture;

namespace {

// English words a Spanish interface has no business showing. Words shared by both languages
// ("error", "normal", "total", "color", "editor", "menu", "zoom", "no", "global") are left out.
const QSet<QString> &english_words()
{
    // Built once, on the first call, by the lambda, and then returned by reference. The set is
    // looked up for each word of each text.
    static const QSet<QString> words = [] {
        // Entries must be lower case, because add() lower-cases a word before looking it up. The
        // literals are joined into one string, so each line needs its trailing space: without it
        // "but" and "change" style neighbours across a line break would merge into one word that
        // matches nothing.
        const QString list = QStringLiteral(
            "about add all an and apply are as at back backup backups bar be bold browse but by can cancel "
            "change choose clear click close code copied copy could create custom cut default delete directory "
            "document documents done down edit enter exit export failed file files find folder folders for "
            "format from help hide highlight image images import in insert into is it italic item items "
            "left link load loading make maximize minimize more move name new next not note notes of off on "
            "only open options or page paste please preview previous print quit read redo reload remove rename "
            "replace reset restore right save search select selected settings show sidebar size success table "
            "tab tabs text the theme this to toggle toolbar tools try underline undo up view warning was window "
            "with yes you your");
        const QStringList split = list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return QSet<QString>(split.begin(), split.end());
    }();
    return words;
}

// where is the path the collector built on its way to the text; text is the string as the widget
// holds it, before any stripping, so it can be searched for in the sources.
struct Finding {
    QString where;
    QString text;
};

// Gathers texts from widgets, menus and actions. The add_ methods only walk and build the path;
// each text ends in add(), which alone judges and counts. One collector can take several walks,
// and the test reads findings and seen at the end.
class TextCollector {
public:
    void add(const QString &where, const QString &text)
    {
        // Blank texts, such as unset tooltips, leave before the counter, so callers may pass
        // anything without checking and seen still counts real texts only.
        if (text.trimmed().isEmpty())
            return;
        // "&Archivo" keeps its mnemonic marker; file filters and folder names ("images/") are
        // names, not words of the interface.
        QString plain = text;
        // Must come before the split into words: "Co&py" would otherwise become "co" and "py", and
        // neither is in the list.
        plain.remove(QLatin1Char('&'));
        // "JSON Files (*.json)" becomes "JSON Files ()", so the pattern is dropped while "Files"
        // is still caught.
        plain.remove(QRegularExpression(QStringLiteral("\\*\\.[a-z0-9]+")));
        // The slash must be followed by a space, the end or a closing bracket. "images/" is
        // removed, but "copy/paste" stays and is split into two words that are both found.
        plain.remove(QRegularExpression(QStringLiteral("\\b[\\p{L}0-9_]+/(?=\\s|$|\\))")));
        // \p{L} takes accented letters too, so "Código" is one word; with a plain a-z range it
        // would break at the accent. Digits and signs separate words: "Ctrl+B" gives "ctrl" and
        // "b".
        static const QRegularExpression word(QStringLiteral("[\\p{L}]+"));
        for (auto it = word.globalMatch(plain); it.hasNext();) {
            const QString w = it.next().captured().toLower();
            // One name for backups everywhere: "copia de seguridad".
            if (english_words().contains(w) || w == QLatin1String("respaldo") || w == QLatin1String("respaldos")) {
                // One finding for each text is enough, as the whole text is reported; the loop
                // stops at the first hit.
                findings.append({where, text});
                break;
            }
        }
        // Counts flagged and clean texts alike. The tests compare it with a minimum, so a walk
        // that reached nothing cannot pass for lack of findings.
        ++seen;
    }

    void add_action(const QString &where, QAction *action)
    {
        if (action->isSeparator())
            return;
        add(where + " action", action->text());
        // With no tooltip set, Qt derives one from the action's text without the marker: "&Editar"
        // gives "Editar". Both forms are skipped, so that one text is not reported twice.
        if (action->toolTip() != action->text() && action->toolTip() != QString(action->text()).remove('&'))
            add(where + " tooltip", action->toolTip());
        add(where + " status tip", action->statusTip());
        // Submenus are followed to any depth through add_menu(), with the path growing at each
        // level, as in "window > &Archivo".
        if (QMenu *sub = action->menu())
            add_menu(where + " > " + action->text(), sub);
    }

    void add_menu(const QString &where, QMenu *menu)
    {
        add(where + " title", menu->title());
        for (QAction *action : menu->actions())
            add_action(where, action);
    }

    void add_widget_tree(const QString &where, QWidget *root)
    {
        // findChildren() searches all levels but leaves out the root itself, hence the prepend.
        // Visibility is not asked, so hidden widgets are read as well.
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *w : widgets) {
            const QString name = where + "/" + w->metaObject()->className()
                                 + (w->objectName().isEmpty() ? QString() : "#" + w->objectName());
            // Only a top-level widget shows its title to the user.
            if (w->isWindow())
                add(name + " window title", w->windowTitle());
            add(name + " tooltip", w->toolTip());
            add(name + " whats this", w->whatsThis());
            if (auto *label = qobject_cast<QLabel *>(w))
                add(name + " text", label->text());
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                add(name + " text", button->text());
            // Only the placeholder belongs to the interface; the line's content may be the user's
            // own.
            if (auto *line = qobject_cast<QLineEdit *>(w))
                add(name + " placeholder", line->placeholderText());
            if (auto *group = qobject_cast<QGroupBox *>(w))
                add(name + " title", group->title());
            // The whole item is compared with the theme names: "Dark" is skipped, while a longer
            // item containing that word still goes to add().
            if (auto *combo = qobject_cast<QComboBox *>(w))
                for (int i = 0; i < combo->count(); ++i)
                    if (!theme_names().contains(combo->itemText(i)))
                        add(name + " item", combo->itemText(i));
            if (auto *tabs = qobject_cast<QTabBar *>(w))
                for (int i = 0; i < tabs->count(); ++i) {
                    add(name + " tab", tabs->tabText(i));
                    add(name + " tab tooltip", tabs->tabToolTip(i));
                }
            if (auto *menu = qobject_cast<QMenu *>(w))
                add_menu(name, menu);
            // Also reaches actions attached directly to a widget, such as those of a toolbar. A
            // menu's actions come by here a second time, so seen counts visits, not distinct
            // texts.
            for (QAction *action : w->actions())
                add_action(name, action);
        }
    }

    // One line for each finding, in the order of the walk; empty when there are none. Used as the
    // failure message.
    QString report() const
    {
        QStringList lines;
        for (const Finding &f : findings)
            lines << f.where + ": \"" + f.text + "\"";
        return lines.join('\n');
    }

    // The theme names are names, the same in every language.
    static QStringList theme_names() { return {"Light", "Dark", "Dracula", "AnuPpuccin", "Midnight Gold"}; }

    QList<Finding> findings;
    int seen = 0;
};

} // namespace

// Qt Test runs initTestCase() once before the rest and cleanup() after each test, failed ones
// included.
class TestSpanishTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The tests create and destroy windows within one application, and closing the last of
        // them must not make it quit.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // As the program starts: Qt's own texts (standard context menus, file dialogs) in Spanish.
        QVERIFY(install_qt_translations(*qApp));
    }
    // The responder set in every_dialog_speaks_spanish() captures that function's locals by
    // reference, so it must not outlive the test.
    void cleanup() { ModernDialog::set_test_responder({}); }

    // The checker itself finds the words it is meant to find.
    void english_words_are_found_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("english");
        QTest::newRow("Copy") << "Copy" << true;
        QTest::newRow("tooltip with an English gloss") << "Negrita (Bold)" << true;
        QTest::newRow("file filter") << "JSON Files (*.json)" << true;
        QTest::newRow("Backup") << "Backup Completado" << true;
        QTest::newRow("Spanish") << "Archivos JSON (*.json)" << false;
        QTest::newRow("Spanish with a shortcut") << "Negrita (Ctrl+B)" << false;
        QTest::newRow("shared words") << "Error: color no válido en el editor" << false;
        // Caught by the separate comparison in add(), since "respaldo" is Spanish and not in the
        // list.
        QTest::newRow("the other name for backups") << "Crear Respaldo..." << true;
    }
    void english_words_are_found()
    {
        QFETCH(QString, text);
        QFETCH(bool, english);
        // A fresh collector for each row, so that a hit in one does not carry over to the next.
        TextCollector c;
        c.add("row", text);
        QCOMPARE(!c.findings.isEmpty(), english);
    }

    void the_window_speaks_spanish()
    {
        // Set before the window is opened, so the answer does not depend on the desktop the test
        // runs on.
        MainWindow::tray_available = [] { return true; };
        Vault v;
        // The code block and the table are both needed below: one for the copy buttons, the other
        // for the table's context menu.
        v.write("Docs/Código.md", "# Código\n\n```python\nprint('hola')\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
        v.write("Docs/Otra.md", "otra nota");
        v.write("config.json", "{\"last_opened_note\": \"Docs/Código.md\"}");
        auto w = open_window(v.path());
        open_in_new_tab(*w, "Docs/Otra.md"); // two tabs: the tab bar shows
        MainWindowTestAccess p = parts(*w);
        // Back to the first tab, the note with the code block and the table.
        p.tabbed_editor()->tab_widget->setCurrentIndex(0);
        EditorArea *area = p.tabbed_editor()->get_current_editor();
        QVERIFY(wait_loaded(area));
        // The copy buttons over code blocks come a moment after the note is in.
        QTRY_VERIFY(!area->text_editor->findChildren<QToolButton *>().isEmpty());

        TextCollector c;
        c.add_widget_tree("window", w.get());
        c.add_menu("title bar menus", [&] {
            // Gathers the menu bar's top-level actions in a temporary menu, so add_menu() can
            // follow each into its submenu. The window owns it; the actions are shared, not moved.
            // It is made after the widget walk, which therefore does not meet it.
            auto *all = new QMenu(w.get());
            all->addActions(p.title_bar()->menu_bar->actions());
            return all;
        }());
        if (QSystemTrayIcon *tray = p.tray_icon())
            c.add_menu("tray", tray->contextMenu());
        // The editor's context menu: Qt's standard part, then the table's entries.
        std::unique_ptr<QMenu> standard(area->text_editor->createStandardContextMenu());
        c.add_menu("editor menu", standard.get());
        QTextCursor in_table(area->text_editor->document());
        // Looks for the first block that starts inside a table; a cursor anywhere else has no
        // current table.
        for (QTextBlock b = area->text_editor->document()->begin(); b.isValid(); b = b.next()) {
            QTextCursor at(b);
            if (at.currentTable()) {
                in_table = at;
                break;
            }
        }
        QVERIFY(in_table.currentTable());
        QMenu table_menu;
        TableHandler::handle_context_menu(area->text_editor, &table_menu, in_table);
        c.add_menu("table menu", &table_menu);

        // The sidebar's menus over a folder, a note and empty space.
        Sidebar *sidebar = p.sidebar();
        QTreeView *view = sidebar->tree_view;
        // Comes before the loop, which needs the note's row to be in the model and visible:
        // visualRect() is empty for a row in a collapsed folder.
        sidebar->select_note("Docs/Otra.md");
        for (const QString &id : {QString("Docs"), QString("Docs/Otra.md"), QString()}) {
            // The point for the empty id: just above the bottom edge of the viewport, below the
            // few rows of this small vault.
            QPoint at(5, view->viewport()->height() - 5);
            if (!id.isEmpty()) {
                const QModelIndexList found = view->model()->match(view->model()->index(0, 0), NOTE_ID_ROLE, id, 1,
                                                                  Qt::MatchRecursive | Qt::MatchExactly);
                QVERIFY2(!found.isEmpty(), qPrintable(id));
                at = view->visualRect(found.first()).center();
            }
            std::unique_ptr<QMenu> menu(sidebar->build_context_menu(at));
            c.add_menu("sidebar menu " + id, menu.get());
        }
        // Rows of the tree that are no entries (the placeholder of a folder not read yet).
        std::function<void(const QModelIndex &)> rows = [&](const QModelIndex &parent) {
            QAbstractItemModel *m = view->model();
            for (int r = 0; r < m->rowCount(parent); ++r) {
                const QModelIndex index = m->index(r, 0, parent);
                // Rows with an id carry the names of the user's folders and notes, which may be in
                // any language, so only rows without one are checked.
                if (index.data(NOTE_ID_ROLE).toString().isEmpty())
                    c.add("tree row", index.data().toString());
                rows(index);
            }
        };
        rows(QModelIndex());
        QVERIFY2(c.seen > 80, qPrintable(QString::number(c.seen))); // the walk reached the window's parts
        QVERIFY2(c.findings.isEmpty(), qPrintable("\n" + c.report()));
    }

    void every_dialog_speaks_spanish()
    {
        Vault v;
        ConfigManager config(v.path());
        TextCollector c;
        // The dialogs are built but not shown; the walk reads the texts they hold after
        // construction.
        OptionsDialog options(nullptr, v.path());
        c.add_widget_tree("options", &options);
        BackupDialog backup;
        c.add_widget_tree("backup", &backup);
        ThemeSettingsDialog theme(&config);
        c.add_widget_tree("theme", &theme);
        SetupDialog setup;
        c.add_widget_tree("setup", &setup);
        CreateVaultDialog create;
        c.add_widget_tree("create vault", &create);

        // The modern dialogs' own buttons, as each kind builds them.
        ModernDialog::set_test_responder([&](const DialogRequest &request) {
            if (request.dialog)
                c.add_widget_tree("modern " + request.title, request.dialog);
            // Answers in the user's place, so the test does not wait for a click. The dialog's
            // texts have been read by then.
            return DialogAnswer::reject();
        });
        // Titles and messages passed here are Spanish, so a finding points to a text the dialog
        // adds itself.
        ModernInfo::show(nullptr, "Información", "Mensaje");
        ModernAlert::show(nullptr, "Aviso", "Mensaje");
        ModernConfirm::show(nullptr, "Confirmar", "¿Seguro?");
        ModernInput::get_text(nullptr, "Nombre", "Escribe:");
        ModernSelection::get_item(nullptr, "Elegir", "Uno:", {"uno", "dos"});
        QVERIFY2(c.seen > 30, qPrintable(QString::number(c.seen)));
        QVERIFY2(c.findings.isEmpty(), qPrintable("\n" + c.report()));
    }
};

// The .moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
TANDU_TEST_MAIN(TestSpanishTexts)
#include "test_spanish_texts.moc"
