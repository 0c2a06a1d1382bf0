#pragma once

#include "app/ui/dialogs/modern_dialog.h"

#include <QList>
#include <QString>

class QPlainTextEdit;

// Two versions of a note side by side, line against line: what is on disk on the left, the user's
// copy on the right. Lines only one side has, or that differ, are tinted; long runs of equal lines
// are folded to a few lines of context around each difference.
class NoteCompareDialog : public ModernDialog {
    Q_OBJECT
public:
    struct Row {
        enum Kind { same, removed, added, changed, folded };
        Kind kind = same;
        QString left;  // the left side's line (empty where only the right has one)
        QString right; // the right side's line
        int folded_lines = 0; // for a folded row: how many equal lines it stands for
        friend bool operator==(const Row &, const Row &) = default;
    };

    // Lines of context kept around a difference when equal lines are folded.
    static constexpr int context_lines = 3;

    NoteCompareDialog(const QString &left_title, const QString &left_text, const QString &right_title,
                      const QString &right_text, QWidget *parent = nullptr);

    static void show_comparison(QWidget *parent, const QString &left_title, const QString &left_text,
                                const QString &right_title, const QString &right_text);

    // The rows of the comparison of two texts, split at "\n".
    static QList<Row> compare(const QString &left, const QString &right);

    QPlainTextEdit *left_view = nullptr;
    QPlainTextEdit *right_view = nullptr;
};
