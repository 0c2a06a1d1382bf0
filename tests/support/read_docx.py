#!/usr/bin/python3
"""Prints what python-docx reads from a DOCX: one line per paragraph (style, list level, bold
runs, text), the table cells row by row, and the embedded pictures with their size in EMU.

The texts are gathered here from the runs' elements rather than taken from python-docx's own
.text, whose idea of a paragraph's text has changed between versions (runs inside a hyperlink
once counted and once did not); the reading should change only when the document does."""
import sys
import docx
import docx.table
import docx.text.paragraph
import docx.text.run
from docx.oxml.ns import qn

TEXT = {qn('w:t'): None, qn('w:tab'): '\t', qn('w:br'): '\n', qn('w:cr'): '\n'}


def run_text(r):
    return ''.join(e.text or '' if TEXT[e.tag] is None else TEXT[e.tag] for e in r.iter() if e.tag in TEXT)


def runs(p_element, parent):
    # Every run of the paragraph in document order, those inside hyperlinks and fields included.
    return [docx.text.run.Run(r, parent) for r in p_element.iter(qn('w:r'))]


def paragraph_text(p_element, parent):
    return ''.join(run_text(r.element) for r in runs(p_element, parent))


d = docx.Document(sys.argv[1])
body = d.element.body
for child in body.iterchildren():
    if child.tag == qn('w:p'):
        p = docx.text.paragraph.Paragraph(child, d)
        num = child.find('.//' + qn('w:numPr'))
        level = num.find(qn('w:ilvl')).get(qn('w:val')) if num is not None else '-'
        bold = [run_text(r.element) for r in runs(child, p) if r.bold]
        pics = len(child.findall('.//' + qn('pic:pic')))
        text = paragraph_text(child, p)
        if text.strip() or pics:
            print(f"P {p.style.name} | lvl {level} | bold {bold} | pics {pics} | {text}")
    elif child.tag == qn('w:tbl'):
        t = docx.table.Table(child, d)
        for row in t.rows:
            # A cell whose runs are all bold is marked with "*".
            cells = []
            for c in row.cells:
                cell_runs = [r for p in c.paragraphs for r in runs(p._p, p) if run_text(r.element).strip()]
                text = '\n'.join(paragraph_text(p._p, p) for p in c.paragraphs)
                cells.append(("*" if cell_runs and all(r.bold for r in cell_runs) else "") + text)
            print("T " + " | ".join(cells))
for shape in d.inline_shapes:
    print(f"IMG {shape.width} x {shape.height}")
sec = d.sections[0]
print(f"PAGE {sec.page_width} x {sec.page_height} margins {sec.left_margin} {sec.right_margin}")
