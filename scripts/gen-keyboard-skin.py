#!/usr/bin/env python3
"""Writes the keyboards' device pages in resources/skin/XML/DeviceXml/, and the keys of each picture
as a simulated keyboard of that model holds them (sim/fromtables/SimKeyboardPictures.cpp).

"keyboarddevice.xml" is the full-size keyboard's page with six key pictures (US, CZ, DE, each for
the lighting tab and the key tab); every other keyboard model has a page of its own with one
picture (page 0). A picture is drawn as flat key buttons named "key_N" with user data "light_N"
(N = the key's index in the keyboard's default key table). Each page also holds the profile bar,
the function tabs with the lighting, key, macro, system and (compact models) dual-function pages,
and the hidden label the code resolves language keys through. Run it from anywhere after changing
a layout; commit its output.

A simulated keyboard of a model holds exactly the keys of its picture: its positions take them row
by row from the top, each row from the left (its key matrix), and its LEDs are chained row by row,
left to right in the first row, right to left in the next, and so on.
"""
import os
import re
from xml.sax.saxutils import quoteattr

# One key unit in pixels: the tallest picture (six and a half rows) and the lighting page under it
# fit the device page together, so both are seen without scrolling.
U = 36
GAP = 3
PAGE_WIDTH = 980  # the device page's width in the main window, less a margin
MARGIN = 6

# The language key of each key index's default label ("keyboard_key_" + name).
NAMES = {
    0: "Esc", 1: "F1", 2: "F2", 3: "F3", 4: "F4", 5: "F5", 6: "F6", 7: "F7", 8: "F8", 9: "F9",
    10: "F10", 11: "F11", 12: "F12", 13: "Print Scr", 14: "Scroll Lock", 15: "Pause",
    21: "`", 22: "1", 23: "2", 24: "3", 25: "4", 26: "5", 27: "6", 28: "7", 29: "8", 30: "9",
    31: "0", 32: "-", 33: "=", 34: "BackSpace", 35: "Insert", 36: "Home", 37: "Page Up",
    38: "Num Lock", 39: "Num /", 40: "Num *", 41: "Num -", 42: "Tab", 43: "Q", 44: "W", 45: "E",
    46: "R", 47: "T", 48: "Y", 49: "U", 50: "I", 51: "O", 52: "P", 53: "[", 54: "]",
    55: "xiegang", 56: "Delete", 57: "End", 58: "Page Down", 59: "Num 7", 60: "Num 8",
    61: "Num 9", 62: "K42", 63: "Caplk", 64: "A", 65: "S", 66: "D", 67: "F", 68: "G", 69: "H",
    70: "J", 71: "K", 72: "L", 73: ";", 74: "'", 75: "Enter", 76: "Num 4", 77: "Num 5",
    78: "Num 6", 79: "K132", 80: "K131", 83: "K133", 84: "LShift", 85: "Z", 86: "X", 87: "C",
    88: "V", 89: "B", 90: "N", 91: "M", 92: "<", 93: ".", 94: "/", 95: "RShift", 96: "Up",
    97: "Num 1", 98: "Num 2", 99: "Num 3", 100: "K56", 101: "K14", 102: "K45", 105: "LCtrl",
    106: "LWin", 107: "LAlt", 108: "Space", 109: "RAlt", 110: "FN", 111: "App", 112: "RCtrl",
    113: "Left", 114: "Down", 115: "Right", 116: "Num 0", 117: "Decimal", 118: "Num Enter",
    119: "Num +", 120: "Volume Up", 121: "Volume Down", 122: "Volume Mute",
}

# Legends printed on the keycaps of the national layouts, where they differ from the US names.
# They are the keycaps' own text, the same in every language of the program.
LEGENDS = {
    "us": {},
    "jk": {21: "半/全", 33: "^", 34: "BS", 53: "@", 54: "[", 62: "]", 74: ":", 79: "変換",
           80: "無変換", 83: "かな", 100: "\\", 101: "¥"},
    "de": {21: "^", 32: "ß", 33: "´", 48: "Z", 53: "Ü", 54: "+", 62: "#", 73: "Ö", 74: "Ä",
           85: "Y", 92: ",", 94: "-", 102: "<"},
    "cz": {21: ";", 22: "+", 23: "ě", 24: "š", 25: "č", 26: "ř", 27: "ž", 28: "ý", 29: "á",
           30: "í", 31: "é", 32: "=", 33: "´", 48: "Z", 53: "ú", 54: ")", 62: "¨", 73: "ů",
           74: "§", 85: "Y", 92: ",", 94: "-", 102: "\\"},
}

# Legends of the keys whose names are too long for their caps and whose caps carry a symbol, the
# same in every layout and every language of the program: the number pad and the arrows.
SYMBOL_LEGENDS = {
    39: "/", 40: "*", 41: "-", 119: "+", 117: ".", 116: "0", 97: "1", 98: "2", 99: "3", 76: "4",
    77: "5", 78: "6", 59: "7", 60: "8", 61: "9", 96: "\u2191", 113: "\u2190", 114: "\u2193",
    115: "\u2192",
}

# The language key of a cap's label where the key's name does not fit its cap: the short form
# printed on keyboards ("keycap_" keys; the number pad's Enter is the main Enter's word). The key's
# full name still shows in its tool tip and in every list of keys.
KEYCAPS = {
    13: "keycap_PrtSc", 14: "keycap_ScrLk", 35: "keycap_Ins", 37: "keycap_PgUp",
    38: "keycap_NumLk", 56: "keycap_Del", 58: "keycap_PgDn", 84: "keycap_Shift",
    95: "keycap_Shift", 105: "keycap_Ctrl", 106: "keycap_Win", 107: "keycap_Alt",
    109: "keycap_Alt", 111: "keycap_Menu", 112: "keycap_Ctrl", 118: "keyboard_key_Enter",
}

# The LED overlay (tinted with the key's LED colour) and the mark of a re-assigned key keep their
# corners whatever the key's size. A re-assigned key names its new function in place of its
# legend, small and in the mark's warm colour. Legends and functions keep inside the overlay's
# opaque rim (4 pixels of the image, the key's one-pixel frame and 3 of text padding).
KEY_ATTRS = ('textpadding="3,3,3,3" '
             'textcolor="#FFD0D4DB" bkcolor="#FF262A31" hotbkcolor="#FF343A46" '
             'bordercolor="#FF4A5160" bordersize="1" '
             'functionfont="10" functiontextcolor="#FFFFC36B" '
             'lightimage="file=\'common/key_light.png\' corner=\'8,8,8,8\'" '
             'keysetimage="file=\'common/key_set.png\' corner=\'0,12,12,0\'"')
# Names that do not fit one line of a one-unit key wrap in the smallest font; keys under two
# units take a name in a smaller font than the wide keys.
SMALL_KEY_ATTRS = 'font="13" multiline="true"'


# ---- the key blocks; each item is (key index, x, y, width, height) in key units ----

def row(keys, x, y):
    """Keys of (index, width) side by side from x; None is a half-unit gap."""
    out = []
    for item in keys:
        if item is None:
            x += 0.5
            continue
        n, w = item
        out.append((n, x, y, w, 1.0))
        x += w
    return out


def function_row(y, gap=0.5):
    """Esc and F1-F12 in groups of four, gap units apart (twice that after Esc)."""
    x = 1 + 2 * gap
    out = [(0, 0.0, y, 1.0, 1.0)]
    for group in ((1, 2, 3, 4), (5, 6, 7, 8), (9, 10, 11, 12)):
        for n in group:
            out.append((n, x, y, 1.0, 1.0))
            x += 1
        x += gap
    return out


def main_block(variant, y0, escape_row=False, shift_end=15.0, bottom=None, dy=1.0):
    """The alphanumeric block, 15 units wide, rows y0 ... y0 + 4 * dy.

    variant "us" is ANSI, "de" and "cz" ISO, "jk" JIS. escape_row puts Esc where the grave key
    is (compact keyboards without a function row); shift_end is where the right Shift ends;
    bottom replaces the bottom row (index, width) list.
    """
    first = 0 if escape_row else 21
    y1, y2, y3, y4 = (y0 + dy * i for i in range(1, 5))
    out = []
    numbers = [(first, 1)] + [(n, 1) for n in range(22, 34)]
    if variant == "jk":
        out += row(numbers + [(101, 1), (34, 1)], 0, y0)
    else:
        out += row(numbers + [(34, 2)], 0, y0)
    letters_top = [(42, 1.5)] + [(n, 1) for n in range(43, 55)]
    if variant == "us":
        out += row(letters_top + [(55, 1.5)], 0, y1)
        out += row([(63, 1.75)] + [(n, 1) for n in range(64, 75)] + [(75, 2.25)], 0, y2)
        shift = [(84, 2.25)] + [(n, 1) for n in range(85, 95)]
    else:
        # The tall Enter of ISO and JIS keyboards, with the key left of it on the home row.
        out += row(letters_top, 0, y1)
        out.append((75, 13.75, y1, 1.25, 1.0 + dy))
        out += row([(63, 1.75)] + [(n, 1) for n in range(64, 75)] + [(62, 1)], 0, y2)
        if variant == "jk":
            shift = [(84, 2.25)] + [(n, 1) for n in range(85, 95)] + [(100, 1)]
        else:
            shift = [(84, 1.25), (102, 1)] + [(n, 1) for n in range(85, 95)]
    shift_row = row(shift, 0, y3)
    x = shift_row[-1][1] + shift_row[-1][3]
    shift_row.append((95, x, y3, shift_end - x, 1.0))
    out += shift_row
    if bottom is None:
        if variant == "jk":
            bottom = [(105, 1.25), (106, 1.25), (107, 1.25), (80, 1), (108, 4.25), (79, 1),
                      (83, 1), (109, 1), (110, 1), (111, 1), (112, 1)]
        else:
            bottom = [(105, 1.25), (106, 1.25), (107, 1.25), (108, 6.25), (109, 1.25),
                      (110, 1.25), (111, 1.25), (112, 1.25)]
    out += row(bottom, 0, y4)
    return out


def navigation(x, y0, dy=1.0):
    """Print Screen row, the six editing keys and the arrows, at column x."""
    out = [(13, x, y0, 1, 1), (14, x + 1, y0, 1, 1), (15, x + 2, y0, 1, 1)]
    y1 = y0 + 1.5
    grid = [(35, 36, 37), (56, 57, 58)]
    for r, keys in enumerate(grid):
        for c, n in enumerate(keys):
            out.append((n, x + c, y1 + r * dy, 1, 1))
    out.append((96, x + 1, y1 + 3 * dy, 1, 1))
    for c, n in enumerate((113, 114, 115)):
        out.append((n, x + c, y1 + 4 * dy, 1, 1))
    return out


def number_pad(x, y0, volume=True):
    out = []
    if volume:
        # The three volume keys share the pad's width, so their names have room for two lines.
        out += [(n, x + i * 4 / 3, y0, 4 / 3, 1) for i, n in enumerate((122, 121, 120))]
    y = y0 + 1.5
    cells = [(38, 0, 0, 1, 1), (39, 1, 0, 1, 1), (40, 2, 0, 1, 1), (41, 3, 0, 1, 1),
             (59, 0, 1, 1, 1), (60, 1, 1, 1, 1), (61, 2, 1, 1, 1), (119, 3, 1, 1, 2),
             (76, 0, 2, 1, 1), (77, 1, 2, 1, 1), (78, 2, 2, 1, 1),
             (97, 0, 3, 1, 1), (98, 1, 3, 1, 1), (99, 2, 3, 1, 1), (118, 3, 3, 1, 2),
             (116, 0, 4, 2, 1), (117, 2, 4, 1, 1)]
    for n, c, r, w, h in cells:
        out.append((n, x + c, y + r, w, h))
    return out


def full_size(variant):
    return (function_row(0) + main_block(variant, 1.5) + navigation(15.5, 0) +
            number_pad(19, 0))


def tenkeyless(variant):
    return function_row(0) + main_block(variant, 1.5) + navigation(15.5, 0)


def seventy_five(variant):
    """The 75% keyboard: function row, block and a right-hand column, arrows tucked in."""
    dy = 1.0
    keys = function_row(0, gap=0.25)
    keys += [(13, 14.25, 0, 1, 1), (56, 15.25, 0, 1, 1)]
    bottom = [(105, 1.25), (106, 1.25), (107, 1.25), (108, 6.25), (109, 1), (110, 1), (112, 1)]
    keys += main_block(variant, 1.25, shift_end=14.0, bottom=bottom, dy=dy)
    for r, n in enumerate((36, 37, 58, 57)):
        keys.append((n, 15.25, 1.25 + r * dy, 1, 1))
    keys.append((96, 14.25, 1.25 + 3 * dy, 1, 1))
    for c, n in enumerate((113, 114, 115)):
        keys.append((n, 13.25 + c, 1.25 + 4 * dy, 1, 1))
    return keys


def sixty(variant):
    return main_block(variant, 0, escape_row=True)


FORMS = {"full": full_size, "tkl": tenkeyless, "75": seventy_five, "60": sixty}


# ---- the page ----

def extent(keys):
    return (max(x + w for _, x, _, w, _ in keys), max(y + h for _, _, y, _, h in keys))


def px(units):
    return int(round(units * U))


def key(n, x, y, w, h, legend, left):
    x0, y0 = px(x) + left, px(y) + MARGIN
    x1, y1 = px(x + w) + left - GAP, px(y + h) + MARGIN - GAP
    if legend is not None:
        font = "9" if len(legend) <= 2 else "13"
        text = f'text={quoteattr(legend)} font="{font}"'
    else:
        name = NAMES[n]
        fits = w >= 1.5 or re.fullmatch(r"F\d+|Esc|.", name) is not None
        if not fits:
            font = SMALL_KEY_ATTRS
        elif w >= 2 or re.fullmatch(r"F\d+|Esc|Tab|.", name) is not None:
            font = 'font="9"'
        else:
            font = 'font="10"'
        text_key = KEYCAPS.get(n, "keyboard_key_" + name)
        text = f'text={quoteattr(text_key)} resourcetext="true" {font}'
    return (f'<DeviceKeyButton name="key_{n}" userdata="light_{n}" float="true" '
            f'pos="{x0},{y0},{x1},{y1}" {text} {KEY_ATTRS}/>')


def picture(page, form, variant):
    keys = FORMS[form](variant)
    width, _ = extent(keys)
    left = max(MARGIN, (PAGE_WIDTH - px(width)) // 2)
    legends = LEGENDS[variant]
    buttons = [key(n, x, y, w, h, legends.get(n, SYMBOL_LEGENDS.get(n)), left)
               for n, x, y, w, h in keys]
    # The page's sixth child is not a key: the code disables it in the key function mode.
    buttons.insert(5, '<Control name="keyboard_picture_mark" float="true" pos="0,0,1,1" '
                      'mouse="false"/>')
    body = "\n          ".join(buttons)
    return (f'        <SelectPanel name="keyboard_device_key_light_{page}" '
            f'bkcolor="#FF14161A">\n          {body}\n        </SelectPanel>')


def picture_height(form):
    # The margin above the top row and the same below the bottom row's gap.
    return px(extent(FORMS[form]("us"))[1]) + 2 * MARGIN - GAP


def option(name, text, group, width=110):
    return (f'<Option name="{name}" group="{group}" text="{text}" resourcetext="true" '
            f'style="keyset_check_style" width="{width}"/>')


def check(name, text, width=240):
    return (f'<Option name="{name}" text="{text}" resourcetext="true" width="{width}" height="28" '
            f'font="7" textcolor="#FFD0D4DB" selectedtextcolor="#FFFFFFFF" bkcolor="#FF2A2F38" '
            f'selectedbkcolor="#FFE0462F" bordercolor="#FF4A5160" bordersize="1" '
            f'textpadding="10,0,10,0"/>')


def system_page():
    delays = "\n            ".join(
        option(f"repeat_delay_check_{i}", f"kb_sys_delay_{i}", "kb_repeat_delay") for i in range(4))
    rates = "\n            ".join(
        option(f"polling_rate_option_{i}", f"kb_sys_polling_{i}", "kb_polling_rate")
        for i in range(4))
    return f'''        <VerticalLayout name="keyboard_system_page" inset="20,16,20,16" childpadding="10" bkcolor="#FF1A1D22">
          <Label height="24" text="kb_sys_repeat_title" resourcetext="true" style="keyset_caption_style"/>
          <HorizontalLayout height="28" childpadding="8">
            {delays}
          </HorizontalLayout>
          <Label name="repeat_delay_time_label1" height="22" font="7" textcolor="#FFD0D4DB"/>
          <HorizontalLayout height="22" childpadding="10">
            <Label width="160" text="kb_sys_repeat_rate" resourcetext="true" style="keyset_caption_style"/>
            <Slider name="repeat_rate_slider" width="260" height="16" padding="0,3,0,0" min="0" max="4" value="2" bkcolor="#FF2A2F38" forecolor="#FFE0462F" thumbimage="common/slider_thumb.png" thumbsize="10,16"/>
          </HorizontalLayout>
          <HorizontalLayout height="28" childpadding="8">
            <RichEdit name="repeat_input_richedit" width="360" style="edit_style"/>
            <Button name="reset_repeat_btn" width="90" text="kb_sys_reset_repeat" resourcetext="true" style="tool_btn_style"/>
          </HorizontalLayout>
          <Label height="24" text="kb_sys_polling_title" resourcetext="true" style="keyset_caption_style"/>
          <HorizontalLayout height="28" childpadding="8">
            {rates}
          </HorizontalLayout>
          <Label height="24" text="kb_sys_keys_title" resourcetext="true" style="keyset_caption_style"/>
          <HorizontalLayout height="28" childpadding="8">
            {check("winlockflag_option", "kb_sys_winlock")}
            {check("wflag_option", "kb_sys_wflag")}
            {check("6flag_option", "kb_sys_6key")}
          </HorizontalLayout>
          <HorizontalLayout height="28">
            <Button name="windowdeviceset_0" width="240" text="kb_sys_os_settings" resourcetext="true" style="tool_btn_style"/>
          </HorizontalLayout>
        </VerticalLayout>'''


def dual_page():
    checks = "\n            ".join(
        check(f"DualFunction_{i}", f"kb_dual_{i}", width=300) for i in range(4))
    return f'''        <HorizontalLayout name="keyboard_dual_page" inset="20,16,20,16" childpadding="20" bkcolor="#FF1A1D22">
          <VerticalLayout width="300" childpadding="10">
            <Label height="24" text="kb_dual_title" resourcetext="true" style="keyset_caption_style"/>
            {checks}
          </VerticalLayout>
          <Control name="Dualfunction_View" width="{DUAL_PICTURE[0]}" height="{DUAL_PICTURE[1]}"/>
        </HorizontalLayout>'''


# The dual-function picture's size; scripts/draw-dual-function-pictures.py draws it this size.
DUAL_PICTURE = (560, 200)


def page_xml(title, pictures, form, dual):
    body = "\n".join(picture(p, form, variant) for p, variant in enumerate(pictures))
    last = dual_page() if dual else "      <Control/>"
    return f'''<?xml version="1.0" encoding="UTF-8"?>
<!-- {title}, written by scripts/gen-keyboard-skin.py (edit the
     script, not this file). The profile bar with the page's tabs, the function pages (0: the
     key picture{"s" if len(pictures) > 1 else ""} above the lighting and key pages, seen together; 1: macros, with the side
     panel as the list; 3: system; 4: dual function) and the hidden label the code resolves
     language keys through. Key buttons are "key_N" with user data "light_N", N the key's index
     in the keyboard's default key table. -->
<QuenmarkKeyboardDevice name="keyboard_device" bkcolor="#FF101216">
  <VerticalLayout>
    <DeviceProfileUI/>
    <TabLayout name="device_function_switch">
      <VerticalLayout vscrollbar="true">
      <TabLayout name="keyboard_device_key_layout" height="{picture_height(form)}">
{body}
      </TabLayout>
      <TabLayout name="device_key_function_switch">
        <LightSetControlUI/>
        <KeySetControlUI/>
        <Control/>
        <Control/>
        <Control/>
      </TabLayout>
      </VerticalLayout>
      <HorizontalLayout>
        <MacroSetControlLeftUI/>
        <MacroSetControlUI/>
      </HorizontalLayout>
      <Control/>
{system_page()}
{last}
    </TabLayout>
    <Label name="text_test" visible="false" resourcetext="true"/>
  </VerticalLayout>
</QuenmarkKeyboardDevice>
'''


# Page file, title, pictures (national variant per layout page), form, dual-function page.
PAGES = [
    ("keyboarddevice.xml", "The full-size keyboard's device page (US, CZ and DE for the lighting "
     "and the key tab)", ["us", "cz", "de", "us", "cz", "de"], "full", False),
    ("keyboarddevice_T52_US.xml", "The tenkeyless wireless keyboard's page (US)", ["us"], "tkl",
     False),
    ("keyboarddevice_T52_CZ.xml", "The tenkeyless wireless keyboard's page (CZ)", ["cz"], "tkl",
     False),
    ("keyboarddevice_T60_US.xml", "The 75% wireless keyboard's page (US)", ["us"], "75", False),
    ("keyboarddevice_T60_CZ.xml", "The 75% wireless keyboard's page (CZ)", ["cz"], "75", False),
    ("keyboarddevice_T60_GER.xml", "The 75% wireless keyboard's page (DE)", ["de"], "75", False),
    ("keyboarddevice_T52_US_wired.xml", "The tenkeyless wired keyboard's page (US)", ["us"],
     "tkl", False),
    ("keyboarddevice_T52_CZ_wired.xml", "The tenkeyless wired keyboard's page (CZ)", ["cz"],
     "tkl", False),
    ("keyboarddevice_T52_GER_wired.xml", "The tenkeyless wired keyboard's page (DE)", ["de"],
     "tkl", False),
    ("keyboarddevice_T60_US_wired.xml", "The 75% wired keyboard's page (US)", ["us"], "75",
     False),
    ("keyboarddevice_T60_CZ_wired.xml", "The 75% wired keyboard's page (CZ)", ["cz"], "75",
     False),
    ("keyboarddevice_T59_jk.xml", "The compact wireless keyboard's page (JIS)", ["jk"], "60",
     True),
    ("keyboarddevice_T59_us.xml", "The compact wireless keyboard's page (US)", ["us"], "60",
     True),
    ("keyboarddevice_T57_us.xml", "The full-size wireless keyboard's page (US)", ["us"], "full",
     False),
    ("keyboarddevice_T57_wired_us.xml", "The full-size wired keyboard's page (US)", ["us"],
     "full", False),
    ("keyboarddevice_T57_wired_de.xml", "The full-size wired keyboard's page (DE)", ["de"],
     "full", False),
    ("keyboarddevice_T57_wired_jk.xml", "The full-size wired keyboard's page (JIS)", ["jk"],
     "full", False),
    ("keyboarddevice_T59_wired_us.xml", "The compact wired keyboard's page (US)", ["us"], "60",
     True),
]


# ---- the simulated keyboards ----

def device_order(form, variant):
    """The picture's keys as a keyboard of the model holds them: (keys by position, LED of each)."""
    keys = FORMS[form](variant)
    rows = sorted({y for _, _, y, _, _ in keys})
    by_position = sorted(keys, key=lambda k: (rows.index(k[2]), k[1]))
    chain = []
    for r, y in enumerate(rows):
        row_keys = sorted((k for k in keys if k[2] == y), key=lambda k: k[1], reverse=r % 2 == 1)
        chain += [k[0] for k in row_keys]
    led_of = {n: i for i, n in enumerate(chain)}
    return [k[0] for k in by_position], [led_of[k[0]] for k in by_position]


def numbers(values):
    text = ", ".join(str(v) for v in values)
    lines, line = [], ""
    for part in text.split(" "):
        if len(line) + len(part) + 1 > 92:
            lines.append(line.rstrip())
            line = ""
        line += part + " "
    lines.append(line.rstrip())
    return "\n".join("    " + l for l in lines)


def sim_pictures():
    arrays, rows = [], []
    for name, _, pictures, form, _ in PAGES:
        for p, variant in enumerate(pictures):
            keys, leds = device_order(form, variant)
            tag = f"{len(rows)}"
            arrays.append(f"// {name}, picture {p}: {len(keys)} keys\n"
                          f"constexpr std::uint8_t kKeys{tag}[] = {{\n{numbers(keys)}\n}};\n"
                          f"constexpr std::uint8_t kLeds{tag}[] = {{\n{numbers(leds)}\n}};\n")
            rows.append(f'    {{L"XML\\\\DeviceXml\\\\{name}", {p}, kKeys{tag}, kLeds{tag}}},')
    return f"""// The keys of each keyboard picture of the skin as a simulated keyboard of that model holds them,
// written by scripts/gen-keyboard-skin.py (edit the script, not this file).
#include "sim/fromtables/SimKeyboardPictures.h"

// clang-format off
namespace simtables {{

namespace {{

{chr(10).join(arrays)}
}}  // namespace

const SimKeyboardPicture g_SimKeyboardPictures[g_SimKeyboardPictureCount] = {{
{chr(10).join(rows)}
}};

}}  // namespace simtables
""", len(rows)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    folder = os.path.join(root, "resources", "skin", "XML", "DeviceXml")
    os.makedirs(folder, exist_ok=True)
    for name, title, pictures, form, dual in PAGES:
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(page_xml(title, pictures, form, dual))
    text, count = sim_pictures()
    with open(os.path.join(root, "sim", "fromtables", "SimKeyboardPictures.cpp"), "w",
              encoding="utf-8") as f:
        f.write(text)
    header = os.path.join(root, "sim", "fromtables", "SimKeyboardPictures.h")
    with open(header, encoding="utf-8") as f:
        declared = re.search(r"g_SimKeyboardPictureCount = (\d+);", f.read())
    if declared is None or int(declared.group(1)) != count:
        raise SystemExit(f"{header}: g_SimKeyboardPictureCount must be {count}")


if __name__ == "__main__":
    main()
