#!/usr/bin/python3
"""Prints the outline of a document as pandoc reads it: one line per block (heading level, paragraph,
list item, quote, code, table row, picture) with its text and inline marks, indented by nesting.

The outline is built from pandoc's document tree, not from its Markdown writer, and leaves out what
is the reader's own choice rather than the document's: generated anchors and identifiers, whether a
list is tight, the wrapping of long lines, figure and division wrappers. So it changes when an
exported document changes, and stays put when pandoc only changes how it prints Markdown.

Usage: pandoc_outline.py FORMAT FILE   (FORMAT as pandoc's -f: odt, docx)"""
import json
import subprocess
import sys


def inlines(items):
    out = []
    for item in items:
        kind, content = item['t'], item.get('c')
        if kind == 'Str':
            out.append(content)
        elif kind in ('Space', 'SoftBreak'):
            out.append(' ')
        elif kind == 'LineBreak':
            out.append(' / ')
        elif kind == 'Emph':
            out.append('*' + inlines(content) + '*')
        elif kind == 'Strong':
            out.append('**' + inlines(content) + '**')
        elif kind == 'Strikeout':
            out.append('~~' + inlines(content) + '~~')
        elif kind == 'Code':
            out.append('`' + content[1] + '`')
        elif kind == 'Link':
            out.append('[' + inlines(content[1]) + '](' + content[2][0] + ')')
        elif kind == 'Image':
            out.append('![' + inlines(content[1]) + '](' + content[2][0] + ')')
        elif kind == 'Quoted':
            out.append('"' + inlines(content[1]) + '"')
        elif kind in ('Span', 'Cite'):
            out.append(inlines(content[-1] if kind == 'Span' else content[1]))
        elif kind == 'Superscript':
            out.append('^' + inlines(content) + '^')
        elif kind == 'Subscript':
            out.append('~' + inlines(content) + '~')
        elif kind in ('Underline', 'SmallCaps'):
            out.append(inlines(content))
        elif kind in ('Math', 'RawInline'):
            out.append(content[1])
        elif kind == 'Note':
            out.append('[^' + ' '.join(line.strip() for line in outline(content, 0)) + ']')
    return ''.join(out)


def text(items):
    return ' '.join(inlines(items).split())


def cell_text(cell):
    # A cell: [attr, alignment, row span, column span, blocks]; its blocks' lines without their kinds.
    return ' '.join(line.split(' ', 1)[1] for line in outline(cell[4], 0) if ' ' in line.strip())


def table_rows(rows, pad):
    # Head, body and foot rows alike: which rows count as the head is the reader's guess for some
    # formats. A row without text is the reader's filler.
    lines = []
    for row in rows:
        cells = [cell_text(cell) for cell in row[1]]
        if any(cells):
            lines.append(pad + 'ROW ' + ' | '.join(cells))
    return lines


def outline(blocks, depth):
    pad = '  ' * depth
    lines = []
    for block in blocks:
        kind, content = block['t'], block.get('c')
        if kind == 'Header':
            lines.append(f"{pad}H{content[0]} {text(content[2])}")
        elif kind in ('Para', 'Plain'):
            if text(content):  # an empty paragraph shows nothing, and readers differ on keeping it
                lines.append(f"{pad}P {text(content)}")
        elif kind == 'LineBlock':
            lines.extend(f"{pad}P {text(line)}" for line in content)
        elif kind == 'CodeBlock':
            lines.append(f"{pad}CODE " + ' / '.join(content[1].split('\n')))
        elif kind == 'BlockQuote':
            lines.append(f"{pad}QUOTE")
            lines.extend(outline(content, depth + 1))
        elif kind in ('BulletList', 'OrderedList'):
            items = content if kind == 'BulletList' else content[1]
            marker = '-' if kind == 'BulletList' else f"{content[0][0]}."
            lines.append(f"{pad}LIST {marker}")
            for item in items:
                lines.append(f"{pad}  ITEM")
                lines.extend(outline(item, depth + 2))
        elif kind == 'Table':
            # [attr, caption, column specs, head, bodies, foot]; a body is
            # [attr, row-head columns, head rows, rows].
            lines.append(f"{pad}TABLE {len(content[2])} columns")
            rows = content[3][1] + [row for body in content[4] for row in body[2] + body[3]] + content[5][1]
            lines.extend(table_rows(rows, pad + '  '))
        elif kind in ('Div', 'Figure'):
            lines.extend(outline(content[-1], depth))
        elif kind == 'HorizontalRule':
            lines.append(f"{pad}RULE")
        elif kind == 'RawBlock':
            lines.append(f"{pad}RAW {content[0]}")
    return lines


tree = json.loads(subprocess.run(['pandoc', '-f', sys.argv[1], '-t', 'json', sys.argv[2]],
                                 check=True, capture_output=True).stdout)
for line in outline(tree['blocks'], 0):
    print(line.rstrip())
