// NoteEditor: the Markdown text that is written back to the note's file.
#include "app/ui/editors/note_editor.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

namespace {

// Characters of the document that stand for something drawn, not typed: the object character of a
// drawn image and the frame markers. They never reach the file.
void strip_drawing_characters(QString &text)
{
    text.remove(QChar::ObjectReplacementCharacter);
    text.remove(QChar(0xFDD0)); // QTextBeginningOfFrame
    text.remove(QChar(0xFDD1)); // QTextEndOfFrame
}

QString block_markdown(const QTextBlock &block)
{
    QString text = block.text();
    if (text.isEmpty()) {
        const QVariant rule = block.blockFormat().property(NoteEditor::rule_text_property);
        if (rule.isValid())
            return rule.toString();
    }
    strip_drawing_characters(text);
    return text;
}

void collect_lines(const QTextFrame *frame, QStringList &lines)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame())
            collect_lines(child, lines);
        else
            lines << block_markdown(it.currentBlock());
    }
}

} // namespace

// toPlainText would turn every no-break space into an ordinary one and every U+2028 into a line
// feed, changing characters the user never touched; the raw text keeps them. (Typing never puts a
// U+2028 into the document: Shift+Enter breaks the line like Enter, see keyPressEvent.)
QString NoteEditor::get_markdown_text() const
{
    const QTextDocument *doc = document();
    if (!_has_rule_blocks && doc->rootFrame()->childFrames().isEmpty()) {
        QString text = doc->toRawText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        strip_drawing_characters(text);
        return text;
    }
    QStringList lines;
    collect_lines(doc->rootFrame(), lines);
    return lines.join(QLatin1Char('\n'));
}
