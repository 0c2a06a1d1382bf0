#pragma once

#include <QMenu>
#include <QPointer>

class QActionGroup;
class SpellChecker;

// "Herramientas → Ortografía": the check "Revisar ortografía" and the installed dictionaries, one
// of them chosen (the dictionary of notes without a `lang` of their own). Both are application
// settings, kept by the checker. With no dictionary installed the menu holds only the disabled
// line "No hay diccionarios instalados".
class SpellingMenu : public QMenu {
    Q_OBJECT
public:
    explicit SpellingMenu(SpellChecker *checker, QWidget *parent = nullptr);

    QAction *check_action() const { return _check; }             // none without dictionaries
    QList<QAction *> dictionary_actions() const;                  // in the checker's order
    QAction *no_dictionaries_action() const { return _none; }    // only without dictionaries

private:
    // Shows the checker's state: the check, and which dictionary is chosen.
    void _sync();

    QPointer<SpellChecker> _checker;
    QAction *_check = nullptr;
    QAction *_none = nullptr;
    QActionGroup *_dictionaries = nullptr;
};
