#!/usr/bin/python3
"""Prints what python-docx reads from a DOCX: one line per paragraph (style, list level, bold
runs, text), the table cells row by row, and the embedded pictures with their size in EMU."""
import sys
import docx
import docx.table
import docx.text.paragraph
from docx.oxml.ns import qn

d = docx.Document(sys.argv[1])
body = d.element.body
for child in body.iterchildren():
    if child.tag == qn('w:p'):
        p = docx.text.paragraph.Paragraph(child, d)
        num = child.find('.//' + qn('w:numPr'))
        level = num.find(qn('w:ilvl')).get(qn('w:val')) if num is not None else '-'
        bold = [r.text for r in p.runs if r.bold]
        pics = len(child.findall('.//' + qn('pic:pic')))
        if p.text.strip() or pics:
            print(f"P {p.style.name} | lvl {level} | bold {bold} | pics {pics} | {p.text}")
    elif child.tag == qn('w:tbl'):
        t = docx.table.Table(child, d)
        for row in t.rows:
            # A cell whose runs are all bold is marked with "*".
            cells = []
            for c in row.cells:
                runs = [r for p in c.paragraphs for r in p.runs if r.text.strip()]
                cells.append(("*" if runs and all(r.bold for r in runs) else "") + c.text)
            print("T " + " | ".join(cells))
for shape in d.inline_shapes:
    print(f"IMG {shape.width} x {shape.height}")
sec = d.sections[0]
print(f"PAGE {sec.page_width} x {sec.page_height} margins {sec.left_margin} {sec.right_margin}")
