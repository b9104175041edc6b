"""Qt's INI settings format (QSettings::IniFormat, the native format on Linux) for the
top-level string values a test writes and reads back."""

import os
import re

_INI_ESCAPES = {"\a": "\\a", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r", "\t": "\\t",
                "\v": "\\v", '"': '\\"', "\\": "\\\\"}
_INI_UNESCAPES = {"a": "\a", "b": "\b", "f": "\f", "n": "\n", "r": "\r", "t": "\t", "v": "\v",
                  '"': '"', "'": "'", "?": "?", "\\": "\\", ";": ";", ",": ","}


def qt_ini_value(text):
    """Escapes a string value the way QSettings writes it to an INI file."""
    if text.startswith("@"):
        text = "@" + text  # a leading @ marks Qt's typed values
    out = []
    needs_quotes = False
    escape_next_if_hex = False
    for ch in text:
        if ch in ";,=":
            needs_quotes = True
        if escape_next_if_hex and ch in "0123456789abcdefABCDEF":
            out.append(f"\\x{ord(ch):x}")
            continue
        escape_next_if_hex = False
        if ch == "\0":
            out.append("\\0")
            escape_next_if_hex = True
        elif ch in _INI_ESCAPES:
            out.append(_INI_ESCAPES[ch])
        elif ord(ch) <= 0x1F:
            out.append(f"\\x{ord(ch):x}")
            escape_next_if_hex = True
        else:
            out.append(ch)
    value = "".join(out)
    if needs_quotes or value.startswith(" ") or value.endswith(" "):
        value = f'"{value}"'
    return value


def parse_qt_ini_value(raw):
    """Reads a value QSettings wrote; a string, or a list for an unquoted comma list."""
    items = [[]]  # per item: (character, came from inside quotes)
    in_quotes = False
    i = 0
    while i < len(raw):
        ch = raw[i]
        if ch == '"':
            in_quotes = not in_quotes
        elif ch == "\\" and i + 1 < len(raw):
            i += 1
            escaped = raw[i]
            if escaped == "x":
                digits = re.match(r"[0-9a-fA-F]*", raw[i + 1:]).group(0)
                items[-1].append((chr(int(digits or "0", 16)), True))
                i += len(digits)
            elif escaped in "01234567":
                digits = re.match(r"[0-7]+", raw[i:]).group(0)
                items[-1].append((chr(int(digits, 8)), True))
                i += len(digits) - 1
            else:
                items[-1].append((_INI_UNESCAPES.get(escaped, escaped), True))
        elif ch == "," and not in_quotes:
            items.append([])
        elif ch == ";" and not in_quotes:
            break  # a comment
        else:
            items[-1].append((ch, in_quotes))
        i += 1

    def text(item):
        # Blanks outside quotes around an item do not belong to it.
        while item and not item[0][1] and item[0][0].isspace():
            item = item[1:]
        while item and not item[-1][1] and item[-1][0].isspace():
            item = item[:-1]
        return "".join(ch for ch, _ in item)

    values = [text(item) for item in items]
    if len(values) > 1:
        return values
    return values[0][1:] if values[0].startswith("@@") else values[0]


def read_qt_ini(path):
    """The top-level keys ([General]) of a settings file; {} when there is none."""
    if not os.path.exists(path):
        return {}
    values = {}
    section = None
    with open(path, encoding="utf-8") as file:
        for line in file.read().splitlines():
            stripped = line.strip()
            if not stripped or stripped.startswith(";"):
                continue
            if stripped.startswith("[") and stripped.endswith("]"):
                section = stripped[1:-1]
                continue
            if section != "General" or "=" not in line:
                continue
            key, raw = line.split("=", 1)
            values[key.strip()] = parse_qt_ini_value(raw.strip())
    return values


def write_qt_ini(path, values):
    """Writes top-level string values as QSettings does (keys here need no escaping)."""
    for key in values:
        if not re.fullmatch(r"[A-Za-z0-9_.\-]+", key):
            raise ValueError(f"key {key!r} would need Qt's key escaping")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    lines = ["[General]"]
    lines += [f"{key}={qt_ini_value(value)}" for key, value in sorted(values.items())]
    with open(path, "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")
