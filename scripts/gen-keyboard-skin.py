#!/usr/bin/env python3
"""Writes resources/skin/XML/DeviceXml/keyboarddevice.xml: the full-size keyboard's device page.

Six key pictures (US, CZ, DE, each for the lighting tab and the key tab) drawn as flat key buttons
named "key_N" with user data "light_N" (N = the key's index in the keyboard's default key table),
the function tabs with the lighting, key, macro, system and dual-function pages, and the hidden
label the code resolves language keys through. Run it from the top of the tree after changing the
layout; commit its output.
"""
import os
from xml.sax.saxutils import quoteattr

U = 40  # one key unit in pixels
GAP = 3

# (key index, width in units) per row; None is a gap of that many units.
ROWS = [
    [(0, 1), None, (1, 1), (2, 1), (3, 1), (4, 1), None, (5, 1), (6, 1), (7, 1), (8, 1), None,
     (9, 1), (10, 1), (11, 1), (12, 1)],
    [(21, 1), (22, 1), (23, 1), (24, 1), (25, 1), (26, 1), (27, 1), (28, 1), (29, 1), (30, 1),
     (31, 1), (32, 1), (33, 1), (34, 2)],
    [(42, 1.5), (43, 1), (44, 1), (45, 1), (46, 1), (47, 1), (48, 1), (49, 1), (50, 1), (51, 1),
     (52, 1), (53, 1), (54, 1), (55, 1.5)],
    [(63, 1.75), (64, 1), (65, 1), (66, 1), (67, 1), (68, 1), (69, 1), (70, 1), (71, 1), (72, 1),
     (73, 1), (74, 1), (75, 2.25)],
    [(84, 2.25), (85, 1), (86, 1), (87, 1), (88, 1), (89, 1), (90, 1), (91, 1), (92, 1), (93, 1),
     (94, 1), (95, 2.75)],
    [(105, 1.25), (106, 1.25), (107, 1.25), (108, 6.25), (109, 1.25), (110, 1.25), (111, 1.25),
     (112, 1.25)],
]
# The navigation block and the number pad: (key index, column, row, width, height) in units from
# the block's corner.
NAV_X = 15.5
NAV = [(13, 0, 0), (14, 1, 0), (15, 2, 0), (35, 0, 1), (36, 1, 1), (37, 2, 1),
       (56, 0, 2), (57, 1, 2), (58, 2, 2), (96, 1, 4), (113, 0, 5), (114, 1, 5), (115, 2, 5)]
PAD_X = 19
PAD = [(122, 1, 0, 1, 1), (121, 2, 0, 1, 1), (120, 3, 0, 1, 1),
       (38, 0, 1, 1, 1), (39, 1, 1, 1, 1), (40, 2, 1, 1, 1), (41, 3, 1, 1, 1),
       (59, 0, 2, 1, 1), (60, 1, 2, 1, 1), (61, 2, 2, 1, 1), (119, 3, 2, 1, 2),
       (76, 0, 3, 1, 1), (77, 1, 3, 1, 1), (78, 2, 3, 1, 1),
       (97, 0, 4, 1, 1), (98, 1, 4, 1, 1), (99, 2, 4, 1, 1), (118, 3, 4, 1, 2),
       (116, 0, 5, 2, 1), (117, 2, 5, 1, 1)]

# The default label of each key index (language keys of the key names).
NAMES = {
    0: "Esc", 1: "F1", 2: "F2", 3: "F3", 4: "F4", 5: "F5", 6: "F6", 7: "F7", 8: "F8", 9: "F9",
    10: "F10", 11: "F11", 12: "F12", 13: "Print Scr", 14: "Scroll Lock", 15: "Pause",
    21: "`", 22: "1", 23: "2", 24: "3", 25: "4", 26: "5", 27: "6", 28: "7", 29: "8", 30: "9",
    31: "0", 32: "-", 33: "=", 34: "BackSpace", 35: "Insert", 36: "Home", 37: "Page Up",
    38: "Num Lock", 39: "Num /", 40: "Num *", 41: "Num -", 42: "Tab", 43: "Q", 44: "W", 45: "E",
    46: "R", 47: "T", 48: "Y", 49: "U", 50: "I", 51: "O", 52: "P", 53: "[", 54: "]",
    55: "xiegang", 56: "Delete", 57: "End", 58: "Page Down", 59: "Num 7", 60: "Num 8",
    61: "Num 9", 63: "Caplk", 64: "A", 65: "S", 66: "D", 67: "F", 68: "G", 69: "H", 70: "J",
    71: "K", 72: "L", 73: ";", 74: "'", 75: "Enter", 76: "Num 4", 77: "Num 5", 78: "Num 6",
    84: "LShift", 85: "Z", 86: "X", 87: "C", 88: "V", 89: "B", 90: "N", 91: "M", 92: "<",
    93: ".", 94: "/", 95: "RShift", 96: "Up", 97: "Num 1", 98: "Num 2", 99: "Num 3",
    105: "LCtrl", 106: "LWin", 107: "LAlt", 108: "Space", 109: "RAlt", 110: "FN", 111: "App",
    112: "RCtrl", 113: "Left", 114: "Down", 115: "Right", 116: "Num 0", 117: "Decimal",
    118: "Num Enter", 119: "Num +", 120: "Volume Up", 121: "Volume Down", 122: "Volume Mute",
}

KEY_ATTRS = ('textcolor="#FFD0D4DB" bkcolor="#FF262A31" hotbkcolor="#FF343A46" '
             'bordercolor="#FF4A5160" bordersize="1" resourcetext="true"')
# Names that do not fit one line of a one-unit key wrap in a smaller font.
SMALL_KEY_ATTRS = 'font="10" multiline="true" textpadding="2,0,2,0"'



def px(units):
    return int(round(units * U))


def key(n, x, y, w, h=1.0):
    left, top = px(x) + 10, px(y) + 10
    right, bottom = left + px(w) - GAP, top + px(h) - GAP
    text = "keyboard_key_" + NAMES[n]
    fits = w >= 1.5 or (len(NAMES[n]) <= 4 and NAMES[n] not in ("Up", "Left", "Down"))
    font = 'font="9"' if fits else SMALL_KEY_ATTRS
    return (f'<DeviceKeyButton name="key_{n}" userdata="light_{n}" float="true" '
            f'pos="{left},{top},{right},{bottom}" text={quoteattr(text)} {font} {KEY_ATTRS}/>')


def picture(page):
    keys = []
    for r, row in enumerate(ROWS):
        y = r + (0.5 if r > 0 else 0)
        x = 0.0
        for item in row:
            if item is None:
                x += 0.5
                continue
            n, w = item
            keys.append(key(n, x, y, w))
            x += w
    for n, c, r in NAV:
        keys.append(key(n, NAV_X + c, r + (0.5 if r > 0 else 0), 1))
    for n, c, r, w, h in PAD:
        keys.append(key(n, PAD_X + c, r + (0.5 if r > 0 else 0), w, h))
    # The page's sixth child is not a key: the code disables it in the key function mode.
    keys.insert(5, '<Control name="keyboard_picture_mark" float="true" pos="0,0,1,1" '
                   'mouse="false"/>')
    body = "\n          ".join(keys)
    return (f'        <SelectPanel name="keyboard_device_key_light_{page}" '
            f'bkcolor="#FF14161A">\n          {body}\n        </SelectPanel>')


def option(name, text, group, width=110):
    return (f'<Option name="{name}" group="{group}" text="{text}" resourcetext="true" '
            f'style="keyset_check_style" width="{width}"/>')


def check(name, text):
    return (f'<Option name="{name}" text="{text}" resourcetext="true" width="220" height="28" font="7" '
            f'textcolor="#FFD0D4DB" selectedtextcolor="#FFFFFFFF" bkcolor="#FF2A2F38" '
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
            <Button name="windowdeviceset_0" width="220" text="kb_sys_os_settings" resourcetext="true" style="tool_btn_style"/>
          </HorizontalLayout>
        </VerticalLayout>'''


def dual_page():
    checks = "\n            ".join(
        check(f"DualFunction_{i}", f"kb_dual_{i}") for i in range(4))
    return f'''        <HorizontalLayout name="keyboard_dual_page" inset="20,16,20,16" childpadding="20" bkcolor="#FF1A1D22">
          <VerticalLayout width="300" childpadding="10">
            {checks}
          </VerticalLayout>
          <Control name="Dualfunction_View" width="420" height="200"/>
        </HorizontalLayout>'''


def main():
    pictures = "\n".join(picture(p) for p in range(6))
    xml = f'''<?xml version="1.0" encoding="UTF-8"?>
<!-- The full-size keyboard's device page, written by scripts/gen-keyboard-skin.py (edit the
     script, not this file). Six key pictures (US, CZ, DE for the lighting and the key tab), the
     profile bar, the function tabs (0: lighting and keys, 1: macros, 3: system, 4: dual function)
     and the hidden label the code resolves language keys through. Key buttons are "key_N" with
     user data "light_N", N the key's index in the keyboard's default key table. -->
<QuenmarkKeyboardDevice name="keyboard_device" bkcolor="#FF101216">
  <VerticalLayout>
    <DeviceProfileUI/>
    <TabLayout name="device_function_switch">
      <VerticalLayout>
      <TabLayout name="keyboard_device_key_layout" height="290">
{pictures}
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
{dual_page()}
    </TabLayout>
    <Label name="text_test" visible="false" resourcetext="true"/>
  </VerticalLayout>
</QuenmarkKeyboardDevice>
'''
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    out = os.path.join(root, "resources", "skin", "XML", "DeviceXml", "keyboarddevice.xml")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write(xml)


if __name__ == "__main__":
    main()
