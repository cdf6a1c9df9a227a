#!/usr/bin/env python3
"""Writes the layout of a Designer form as a C++ header, for the faces that
do not read the form file themselves (the simulated controls, native ones).

    form_layout.py FORM.ui OUTPUT.h NAMESPACE

Every widget becomes one entry of `kControls`, in the order of the file
(parents before their children): its object name, Designer class, parent,
geometry, caption (text or title), tooltip, font, numeric properties, list
items, fixed size, background and alignment; `kTabOrder` is the form's tab order. Only what the form file says
is written: a property it leaves out keeps the entry's default."""

import sys
import xml.etree.ElementTree as ET


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append('\\' + ch)
        elif ch == '\n':
            out.append('\\n')
        elif ord(ch) < 0x20:
            out.append('\\x%02x' % ord(ch))
        else:
            out.append(ch)
    return '"' + ''.join(out) + '"'


def prop(widget, name):
    for p in widget.findall('property'):
        if p.get('name') == name:
            return p
    return None


def string_prop(widget, name):
    p = prop(widget, name)
    if p is None or p.find('string') is None:
        return None
    return p.find('string').text or ''


def number_prop(widget, name, kind):
    p = prop(widget, name)
    if p is None or p.find(kind) is None:
        return None
    return p.find(kind).text


def entry(widget, parent):
    name = widget.get('name')
    fields = ['.name = %s' % cpp_string(name), '.className = %s' % cpp_string(widget.get('class'))]
    if parent is not None:
        fields.append('.parent = %s' % cpp_string(parent))
    geometry = prop(widget, 'geometry')
    if geometry is not None:
        rect = geometry.find('rect')
        fields.append('.x = %s, .y = %s, .width = %s, .height = %s' %
                      tuple(rect.find(k).text for k in ('x', 'y', 'width', 'height')))
    caption = string_prop(widget, 'text')
    if caption is None:
        caption = string_prop(widget, 'title')
    if caption is None:
        caption = string_prop(widget, 'windowTitle')
    if caption is not None:
        fields.append('.caption = %s' % cpp_string(caption))
    tip = string_prop(widget, 'toolTip')
    if tip is not None:
        fields.append('.toolTip = %s' % cpp_string(tip))
    suffix = string_prop(widget, 'suffix')
    if suffix is not None:
        fields.append('.suffix = %s' % cpp_string(suffix))
    font = prop(widget, 'font')
    if font is not None:
        f = font.find('font')
        if f.find('family') is not None:
            fields.append('.fontFamily = %s' % cpp_string(f.find('family').text))
        # A form file holds whole points; a fractional size is the
        # control's dynamic property "pointSizeF".
        fraction = number_prop(widget, 'pointSizeF', 'double')
        if fraction is not None:
            fields.append('.fontPoints = %s' % repr(float(fraction)))
        elif f.find('pointsize') is not None:
            fields.append('.fontPoints = %s' % repr(float(f.find('pointsize').text)))
        if f.find('bold') is not None:
            fields.append('.fontBold = %s' % f.find('bold').text)
    for key, kind in (('minimum', 'number'), ('maximum', 'number'), ('value', 'number'), ('singleStep', 'number'),
                      ('pageStep', 'number'), ('decimals', 'number')):
        value = number_prop(widget, key, kind)
        if value is not None:
            fields.append('.%s = %s' % (key, value))
    for key in ('minimum', 'maximum', 'singleStep', 'value'):
        value = number_prop(widget, key, 'double')
        if value is not None:
            fields.append('.%sNumber = %s' % (key, repr(float(value))))
    # What a native face must do itself: a fixed size, the window's own
    # background, where a label's text stands.
    for key, field in (('minimumSize', 'minimum'), ('maximumSize', 'maximum')):
        p = prop(widget, key)
        if p is not None and p.find('size') is not None:
            size = p.find('size')
            fields.append('.%sWidth = %s, .%sHeight = %s' % (field, size.find('width').text, field,
                                                              size.find('height').text))
    palette = prop(widget, 'palette')
    if palette is not None:
        for role in palette.findall('palette/active/colorrole'):
            color = role.find('brush/color')
            if role.get('role') == 'Window' and color is not None:
                fields.append('.background = 0x%02x%02x%02x' % tuple(int(color.find(c).text)
                                                                    for c in ('red', 'green', 'blue')))
    p = prop(widget, 'autoFillBackground')
    if p is not None and p.find('bool') is not None:
        fields.append('.fillsBackground = %s' % p.find('bool').text)
    p = prop(widget, 'alignment')
    if p is not None and p.find('set') is not None:
        flags = p.find('set').text
        horizontal = 'Right' if 'AlignRight' in flags else 'Center' if 'AlignHCenter' in flags else 'Left'
        fields.append('.alignment = form::Alignment::%s' % horizontal)
    items = [string_prop(i, 'text') or '' for i in widget.findall('item')]
    if items:
        fields.append('.items = {%s}' % ', '.join(cpp_string(i) for i in items))
    return '    {' + ', '.join(fields) + '},'


def walk(widget, parent, out):
    out.append(entry(widget, parent))
    for child in widget.findall('widget'):
        walk(child, widget.get('name'), out)


def main():
    source, target, namespace = sys.argv[1:4]
    root = ET.parse(source).getroot()
    entries = []
    walk(root.find('widget'), None, entries)
    tabs = [t.text for t in root.findall('tabstops/tabstop')]
    header = '''// Generated from %(source)s by form_layout.py: edit the form, not this file.
#pragma once

#include "form/FormLayout.h"

namespace %(ns)s {

// Each entry names only what the form file says.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
inline const std::array<form::LayoutControl, %(count)d> kControls = {{
%(entries)s
}};
#pragma GCC diagnostic pop

inline const std::array<std::string_view, %(tabcount)d> kTabOrder = {%(tabs)s};

}  // namespace %(ns)s
''' % {'source': source.split('/')[-1], 'ns': namespace, 'count': len(entries), 'entries': '\n'.join(entries),
       'tabcount': len(tabs), 'tabs': ', '.join(cpp_string(t) for t in tabs)}
    try:
        with open(target) as f:
            if f.read() == header:
                return
    except OSError:
        pass
    with open(target, 'w') as f:
        f.write(header)


if __name__ == '__main__':
    main()
