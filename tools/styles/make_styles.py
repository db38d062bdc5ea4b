#!/usr/bin/env python3
"""Writes resources/QDStyles.json, the 40 factory styles embedded in the application.

Run once after changing the table below and commit the output:
    python3 tools/styles/make_styles.py
"""
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIELDS_HEADER = os.path.join(HERE, "..", "..", "DSP", "chain", "StyleFields.h")


def setting_keys():
    # A style's settings, in the order every style object lists them: the unit
    # and control entries of the one field list beside the chain's style
    # hand-over.
    with open(FIELDS_HEADER, encoding="utf-8") as f:
        return re.findall(r"^\s+(?:UNIT|CONTROL)\((\w+),", f.read(), re.M)


SETTING_KEYS = setting_keys()

# Settings that every factory style shares: unit switches and unit levels.
COMMON = {
    "BassPush": 1, "HeronOn": 1, "OspreyInput": -3, "OspreyOutput": -5.7, "OspreyThreshold": 2.65,
    "Gain10kHz": 8, "Gain60Hz": 8, "GainHeron2Osprey": -1.5, "GainOsprey2Plover": 0,
    "GainPlover2Wren": 0, "GainPre": 0, "GainWren2Tern": 0, "TernOn": 1, "PloverOn": 1, "WrenOn": 1,
}

VARYING_KEYS = ["RobinMakeUp", "RobinThreshold", "OspreyTimeConstant", "Flow",
                "Gain120Hz", "Gain3kHz", "Gain6kHz", "PloverThreshold"]

# In menu order (alphabetical by genre); identifiers follow their own order.
STYLES = [
    (1003, "Americana Loose", 4.35, 9.6, 0, 0, 10, 10, 10, -21),
    (1007, "Americana Loose (More Glue)", 4.85, 10.1, 0, 0, 10, 10, 10, -21),
    (1011, "Americana Loose (Less Glue)", 3.85, 9.1, 0, 0, 10, 10, 10, -21),
    (1015, "Americana Loose (Brighter)", 4.35, 9.6, 0, 0, 10, 12, 12, -21),
    (1019, "Americana Loose (Warmer)", 4.35, 9.6, 0, 0, 12, 12, 10, -21),
    (1004, "Americana Tight", 4.35, 9.6, 1, 0, 10, 10, 10, -21),
    (1008, "Americana Tight (More Glue)", 4.85, 10.1, 1, 0, 10, 10, 10, -21),
    (1012, "Americana Tight (Less Glue)", 3.85, 9.1, 1, 0, 10, 10, 10, -21),
    (1016, "Americana Tight (Brighter)", 4.35, 9.6, 1, 0, 10, 12, 12, -21),
    (1020, "Americana Tight (Warmer)", 4.35, 9.6, 1, 0, 12, 12, 10, -21),
    (1050, "Classical", 4.4, 9.6, 0, 2, 10, 10, 10, -20.7),
    (1051, "Classical (More Glue)", 4.9, 10.1, 0, 2, 10, 10, 10, -20.7),
    (1052, "Classical (Less Glue)", 3.9, 9.1, 0, 2, 10, 10, 10, -20.7),
    (1053, "Classical (Brighter)", 4.4, 9.6, 0, 2, 10, 12, 12, -20.7),
    (1054, "Classical (Warmer)", 4.4, 9.6, 0, 2, 12, 12, 10, -20.7),
    (1021, "EDM", 4, 9.1, 0, 2, 10, 10, 10, -20.2),
    (1024, "EDM (More Glue)", 5, 10.1, 0, 2, 10, 10, 10, -19.4),
    (1025, "EDM (Less Glue)", 4, 9.1, 0, 2, 10, 10, 10, -19.4),
    (1022, "EDM (Brighter)", 4, 9.1, 0, 2, 10, 12, 12, -19.4),
    (1023, "EDM (Warmer)", 4, 9.1, 0, 2, 12, 12, 10, -19.4),
    (1026, "Hard Rock - Metal", 4.1, 9.3, 0, 2, 10, 10, 10, -20.7),
    (1027, "Hard Rock - Metal (More Glue)", 4.6, 9.8, 0, 2, 10, 10, 10, -20.7),
    (1028, "Hard Rock - Metal (Less Glue)", 3.6, 8.8, 0, 2, 10, 10, 10, -20.7),
    (1029, "Hard Rock - Metal (Brighter)", 4.1, 9.3, 0, 2, 10, 12, 12, -20.7),
    (1030, "Hard Rock - Metal (Warmer)", 4.1, 9.3, 0, 2, 12, 12, 10, -20.7),
    (1002, "Hip Hop", 4.35, 9.6, 0, 2, 10, 10, 10, -21),
    (1006, "Hip Hop (More Glue)", 4.85, 10.1, 0, 2, 10, 10, 10, -21),
    (1010, "Hip Hop (Less Glue)", 3.85, 9.1, 0, 2, 10, 10, 10, -21),
    (1014, "Hip Hop (Brighter)", 4.35, 9.6, 0, 2, 10, 12, 12, -21),
    (1018, "Hip Hop (Warmer)", 4.35, 9.6, 0, 2, 12, 12, 10, -21),
    (1040, "Jazz", 4.4, 9.3, 1, 0, 10, 10, 10, -21),
    (1041, "Jazz (More Glue)", 4.9, 9.8, 1, 0, 10, 10, 10, -21),
    (1042, "Jazz (Less Glue)", 3.9, 8.8, 1, 0, 10, 10, 10, -21),
    (1043, "Jazz (Brighter)", 4.4, 9.3, 1, 0, 10, 12, 12, -21),
    (1044, "Jazz (Warmer)", 4.4, 9.3, 1, 0, 12, 12, 10, -21),
    (1001, "Pop Rock", 4.35, 9.6, 0, 1, 10, 10, 10, -21),
    (1005, "Pop Rock (More Glue)", 4.85, 10.1, 0, 1, 10, 10, 10, -21),
    (1009, "Pop Rock (Less Glue)", 3.85, 9.1, 0, 1, 10, 10, 10, -21),
    (1013, "Pop Rock (Brighter)", 4.35, 9.6, 0, 1, 10, 12, 12, -21),
    (1017, "Pop Rock (Warmer)", 4.35, 9.6, 0, 1, 12, 12, 10, -21),
]


def number(x):
    # Whole values are written as JSON integers, the rest as the shortest decimal.
    return int(x) if float(x).is_integer() else x


def build():
    styles = []
    for row in STYLES:
        identifier, name, varying = row[0], row[1], row[2:]
        settings = dict(COMMON)
        settings.update(zip(VARYING_KEYS, varying))
        styles.append({
            "description": "",
            "identifier": identifier,
            "name": name,
            "settings": {key: number(settings[key]) for key in SETTING_KEYS},
        })
    return {"styles": styles}


def main():
    if len(STYLES) != 40 or len({row[0] for row in STYLES}) != 40:
        sys.exit("the style table must hold 40 styles with distinct identifiers")
    if sorted(SETTING_KEYS) != sorted(set(COMMON) | set(VARYING_KEYS)) or len(SETTING_KEYS) != 23:
        sys.exit("the common and varying settings must be the field list's 23 style settings")
    target = os.path.join(HERE, "..", "..", "resources", "QDStyles.json")
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        json.dump(build(), f, indent=2, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
