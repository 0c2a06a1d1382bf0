/*
 * Derives each block's reading direction from its text and stores it in the block's format.
 * apply() walks the document, asks of() about each block that is not code, and merges a change
 * only where the direction differs.
 */
#include "app/exporters/common/text_direction.h"

#include "app/exporters/common/export_html.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace text_direction {

std::optional<Qt::LayoutDirection> of(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined so that the lookup sees the whole character; ++i then skips
        // its second half.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return std::nullopt;
}

void apply(QTextDocument &doc)
{
    QTextCursor cursor(&doc);
    // Groups the changes into one undo step.
    cursor.beginEditBlock();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        Qt::LayoutDirection direction = Qt::LeftToRight;
        // Text without a strong character, such as "123", falls back to left to right.
        if (!export_html::is_code(block.userState()))
            direction = of(block.text()).value_or(Qt::LeftToRight);
        if (format.layoutDirection() == direction)
            continue;
        // Starts empty so that the merge changes only the properties set here and keeps the
        // block's margins, heading level and the rest.
        QTextBlockFormat changed;
        changed.setLayoutDirection(direction);
        // An alignment written as "left" is the paragraph's start; the start of a right-to-left
        // paragraph is its right side.
        if (direction == Qt::RightToLeft && format.hasProperty(QTextFormat::BlockAlignment) &&
            (format.alignment() & Qt::AlignHorizontal_Mask) == (Qt::AlignLeft | Qt::AlignAbsolute))
            changed.setAlignment(Qt::AlignLeft);
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(changed);
    }
    cursor.endEditBlock();
}

} // namespace text_direction
