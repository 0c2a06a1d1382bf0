/*
 * Builds a menu that mirrors the state of a SpellChecker and passes the user's choices back to it.
 * Choices go to the checker, whose changed signal runs _sync to bring the marks in line. Without a
 * checker or dictionaries the constructor stops early, leaving _check and _dictionaries null.
 */
#include "app/ui/features/spelling_menu.h"

#include "app/spelling/spell_checker.h"

#include <QActionGroup>

SpellingMenu::SpellingMenu(SpellChecker *checker, QWidget *parent)
    : QMenu(QStringLiteral("Ortografía"), parent), _checker(checker)
{
    if (!checker || !checker->has_dictionaries()) {
        _none = addAction(QStringLiteral("No hay diccionarios instalados"));
        _none->setEnabled(false);
        return;
    }
    _check = addAction(QStringLiteral("Revisar ortografía"));
    _check->setCheckable(true);
    connect(_check, &QAction::toggled, this, [this](bool on) {
        if (_checker)
            _checker->set_enabled(on);
    });
    addSeparator();
    _dictionaries = new QActionGroup(this);
    _dictionaries->setExclusive(true);
    for (const DictionaryInfo &info : checker->dictionaries()) {
        QAction *action = addAction(info.display_name());
        action->setCheckable(true);
        // The name identifies the dictionary to the checker and in _sync; the display name is just
        // the label.
        action->setData(info.name);
        _dictionaries->addAction(action);
    }
    // Unlike toggled, triggered is not emitted by setChecked, so _sync can move the mark without
    // calling back into the checker.
    connect(_dictionaries, &QActionGroup::triggered, this, [this](QAction *action) {
        if (_checker)
            _checker->set_current_dictionary(action->data().toString());
    });
    // The checker is shared with every window's menu and changed from the editors as well.
    connect(checker, &SpellChecker::changed, this, &SpellingMenu::_sync);
    _sync();
}

QList<QAction *> SpellingMenu::dictionary_actions() const
{
    return _dictionaries ? _dictionaries->actions() : QList<QAction *>();
}

void SpellingMenu::_sync()
{
    if (!_checker || !_check)
        return;
    {
        // Without the blocker, setChecked would emit toggled and send the state straight back
        // through set_enabled.
        const QSignalBlocker quiet(_check);
        _check->setChecked(_checker->enabled());
    }
    const QString current = _checker->current_dictionary();
    for (QAction *action : _dictionaries->actions()) {
        if (action->data().toString() == current && !action->isChecked())
            action->setChecked(true);
    }
}
