#!/usr/bin/env python3
"""Reads and writes the structures of a devsim parameter store by the layouts of layouts.json.

  paramstore.py seed   STORE NUMBER [--channels N] [--fill distinct|zero]
  paramstore.py get    STORE NUMBER CHANNEL KEY
  paramstore.py set    STORE NUMBER CHANNEL KEY VALUE
  paramstore.py decode STORE NUMBER [CHANNEL]
  paramstore.py records STORE MAIN/SUB RECORDS

CHANNEL is an element's index (element n is channel n) or "main" for the main structure. seed writes
NUMBER's main structure and one element per channel (N, default the layout's count or 4) with their size
words (and the channel selector where the layout has one) right and every other byte distinct from its
neighbours (--fill distinct, the default; text fields get printable characters) or zero; the store file is
created when missing. get prints a field's value: integers in decimal, texts as they are, arrays and week
grids as compact JSON in the form the parameter pages give them (a text with a count: a list of lines);
f32 fields as the single widened to a Python float (repr), written from any float text.
set takes the value in the same form, or for a number or array "@FILE" to read it from FILE (a table too
long for a command line).
decode prints one compact JSON object {key: value} per element (only CHANNEL's with CHANNEL; the main
structure's for a layout without a list); keys written "a.b" nest as {"a": {"b": value}}.
records writes the raw answer of MAIN/SUB (a temporary query such as the camera search, 310/0) from RECORDS,
a JSON array of objects {key: value} in get's form, one record each by the layout "MAIN/SUB": zero bytes but
the record's own length word and the keys given.
"""
import argparse
import json
import os
import struct
import sys

LAYOUTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layouts.json")
FORMATS = {"u8": "<B", "i8": "<b", "u16": "<H", "u32": "<I", "u64": "<Q", "i16": "<h", "i32": "<i", "f32": "<f"}
DEFAULT_CHANNELS = 4  # devsim's own default


class Failure(Exception):
    pass


def load_layout(number):
    with open(LAYOUTS, encoding="utf-8") as f:
        layouts = json.load(f)
    layout = layouts.get(str(number))
    if layout is None:
        raise Failure(f"no layout for {number} in {LAYOUTS}")
    element = dict(layout["element"])
    if "layout" in element:
        element["fields"] = layouts["layouts"][element["layout"]]
    main = dict(layout["main"])
    main.setdefault("fields", [])
    return main, element


def load_store(path, create=False):
    if not os.path.exists(path):
        if create:
            return {}
        raise Failure(f"no store {path}")
    with open(path, encoding="utf-8") as f:
        try:
            return json.load(f)
        except json.JSONDecodeError as e:
            raise Failure(f"{path} is not a parameter store: {e}") from e


def save_store(path, store):
    # Written aside and renamed, so a full disk leaves the store as it was.
    tmp = path + ".tmp"
    try:
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(store, f, indent=1)
            f.write("\n")
        os.replace(tmp, path)
    except OSError:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise


def cell_offsets(field):
    """(offset of each value of the field) for scalars and arrays, row after row for a table."""
    return [field["offset"] + r * field.get("rowStride", 0) + i * field.get("stride", 0)
            for r in range(field.get("rows", 1)) for i in range(field.get("count", 1))]


def grid_cell(field, day, slot):
    g = field["grid"]
    return field["offset"] + day * g["dayStride"] + slot * g["slotStride"]


def read_int(buf, field, at):
    value = struct.unpack_from(FORMATS[field["type"]], buf, at)[0]
    if "bits" in field:
        first, count = field["bits"]
        raw = struct.unpack_from(FORMATS[field["type"]].upper(), buf, at)[0]
        value = (raw >> first) & ((1 << count) - 1)
    return value


def write_int(buf, field, at, value):
    fmt = FORMATS[field["type"]]
    if fmt == "<f":
        struct.pack_into(fmt, buf, at, float(value))
        return
    bits = 8 * field["width"]
    if "bits" in field:
        first, count = field["bits"]
        mask = ((1 << count) - 1) << first
        raw = struct.unpack_from(fmt.upper(), buf, at)[0]
        struct.pack_into(fmt.upper(), buf, at, (raw & ~mask) | ((int(value) << first) & mask))
        return
    value = int(value) & ((1 << bits) - 1)
    if fmt[1].islower() and value >= 1 << (bits - 1):
        value -= 1 << bits
    struct.pack_into(fmt, buf, at, value)


def read_text(buf, at, width):
    return bytes(buf[at:at + width]).split(b"\0", 1)[0].decode("latin-1")


def write_text(buf, at, width, value):
    buf[at:at + width] = str(value).encode("latin-1")[:width].ljust(width, b"\0")


def read_field(buf, field):
    if field["type"] == "text":
        lines = [read_text(buf, at, field["width"]) for at in cell_offsets(field)]
        return lines[0] if field.get("count", 1) == 1 else lines
    if "grid" in field:
        g, bit, days = field["grid"], field["bit"], []
        for day in range(g["days"]):
            mask = 0
            for slot in range(g["slots"]):
                at = grid_cell(field, day, slot)
                cell = int.from_bytes(buf[at:at + field["width"]], "little")
                mask |= ((cell >> bit) & 1) << slot
            days.append({field["lo"]: mask & 0xFFFFFFFF, field["hi"]: mask >> 32})
        return days
    values = [read_int(buf, field, at) for at in cell_offsets(field)]
    if "rows" in field:
        count = field.get("count", 1)
        return [values[r * count:(r + 1) * count] for r in range(field["rows"])]
    if field.get("count", 1) == 1:
        return values[0]
    return [{"item": v} for v in values] if field.get("items") else values


def write_field(buf, field, value):
    if field["type"] == "text":
        offsets = cell_offsets(field)
        lines = [value] if len(offsets) == 1 else value
        if len(lines) != len(offsets):
            raise Failure(f"{field['key']} takes {len(offsets)} texts")
        for at, line in zip(offsets, lines):
            write_text(buf, at, field["width"], line)
        return
    if "grid" in field:
        g, bit = field["grid"], field["bit"]
        for day in range(g["days"]):
            entry = value[day]
            mask = int(entry[field["lo"]]) & 0xFFFFFFFF | (int(entry[field["hi"]]) << 32)
            for slot in range(g["slots"]):
                at = grid_cell(field, day, slot)
                cell = int.from_bytes(buf[at:at + field["width"]], "little")
                cell = (cell & ~(1 << bit)) | (((mask >> slot) & 1) << bit)
                buf[at:at + field["width"]] = cell.to_bytes(field["width"], "little")
        return
    offsets = cell_offsets(field)
    if "rows" in field:
        if len(value) != field["rows"]:
            raise Failure(f"{field['key']} takes {field['rows']} rows")
        value = [v for row in value for v in row]
    elif len(offsets) == 1:
        write_int(buf, field, offsets[0], value)
        return
    if len(value) != len(offsets):
        raise Failure(f"{field['key']} takes {len(offsets)} values")
    for at, v in zip(offsets, value):
        write_int(buf, field, at, v["item"] if isinstance(v, dict) else v)


def text_bytes(fields):
    spans = set()
    for f in fields:
        if f["type"] == "text":
            for at in cell_offsets(f):
                spans.update(range(at, at + f["width"]))
    return spans


class Counter:
    """Byte values 1..251 in turn: neighbours always differ and no period of 2, 4, 48 or 256 repeats."""

    def __init__(self):
        self.n = 0

    def next(self, printable):
        self.n += 1
        if printable:
            return 0x21 + self.n % 94
        return 1 + self.n % 251


def seeded(size, fields, fill, counter, selector=None):
    buf = bytearray(size)
    texts = text_bytes(fields)
    fixed = 8 if selector is not None else 4
    if fill == "distinct":
        for i in range(fixed, size):
            buf[i] = counter.next(i in texts)
    struct.pack_into("<I", buf, 0, size)
    if selector is not None:
        struct.pack_into("<I", buf, 4, selector)
    return buf


def selector_of(channel):
    return 1 << channel if channel < 32 else 0xFFFF0000 + channel


def cmd_seed(args):
    main, element = load_layout(args.number)
    if not element["size"]:
        channels = 0  # one structure, no list
    else:
        channels = args.channels if args.channels is not None else element.get("count", DEFAULT_CHANNELS)
    counter = Counter()
    main_size = main["size"] or 4
    main_buf = seeded(main_size, main["fields"], args.fill if main["size"] else "zero", counter)
    elements = []
    for ch in range(channels):
        sel = selector_of(ch) if element.get("selector") else None
        elements.append(seeded(element["size"], element["fields"], args.fill, counter, sel).hex())
    store = load_store(args.store, create=True)
    store.setdefault("params", {})[str(args.number)] = {"struct": main_buf.hex(), "elements": elements}
    save_store(args.store, store)


def structure(store, number, channel):
    entry = store.get("params", {}).get(str(number))
    if entry is None:
        raise Failure(f"the store holds no {number}")
    if channel == "main":
        return entry, "struct", None
    index = int(channel)
    if not 0 <= index < len(entry["elements"]):
        raise Failure(f"{number} has no element {index}")
    return entry["elements"], index, None


def fields_of(number, channel):
    main, element = load_layout(number)
    return main["fields"] if channel == "main" else element["fields"]


def find_field(number, channel, key):
    for f in fields_of(number, channel):
        if f["key"] == key:
            return f
    raise Failure(f"{number} {'main' if channel == 'main' else 'element'} has no field {key}")


def bytes_at(store, number, channel):
    holder, index, _ = structure(store, number, channel)
    return holder, index, bytearray.fromhex(holder[index])


def cmd_get(args):
    field = find_field(args.number, args.channel, args.key)
    _, _, buf = bytes_at(load_store(args.store), args.number, args.channel)
    value = read_field(buf, field)
    print(value if isinstance(value, (int, str)) else json.dumps(value, separators=(",", ":")))


def cmd_set(args):
    field = find_field(args.number, args.channel, args.key)
    store = load_store(args.store)
    holder, index, buf = bytes_at(store, args.number, args.channel)
    if field["type"] == "text" and field.get("count", 1) == 1:
        value = args.value
    elif field["type"] == "text":
        try:
            value = json.loads(args.value)
        except ValueError as e:
            raise Failure(f"{args.key}: {args.value} is not a JSON list of texts ({e})")
    else:
        if args.value.startswith("@"):  # a table too long for a command line
            with open(args.value[1:], encoding="utf-8") as f:
                args.value = f.read().strip()
        try:
            if field["type"] == "f32":
                value = float(args.value)
            else:
                value = json.loads(args.value) if args.value[:1] in "[{" else int(args.value, 0)
        except ValueError as e:
            raise Failure(f"{args.key}: {args.value} is not a value of its type ({e})")
    write_field(buf, field, value)
    holder[index] = buf.hex()
    save_store(args.store, store)


def nest(out, key, value):
    *path, last = key.split(".")
    for part in path:
        out = out.setdefault(part, {})
    out[last] = value


def decode(buf, fields):
    out = {}
    for f in fields:
        nest(out, f["key"], read_field(buf, f))
    return out


def cmd_decode(args):
    store = load_store(args.store)
    entry = store.get("params", {}).get(str(args.number))
    if entry is None:
        raise Failure(f"the store holds no {args.number}")
    if args.channel is not None:
        channels = [args.channel]
    elif not load_layout(args.number)[1]["size"]:
        channels = ["main"]  # a structure without a list
    else:
        channels = [str(i) for i in range(len(entry["elements"]))]
    for channel in channels:
        _, _, buf = bytes_at(store, args.number, channel)
        print(json.dumps(decode(buf, fields_of(args.number, channel)), separators=(",", ":")))


def cmd_records(args):
    with open(LAYOUTS, encoding="utf-8") as f:
        layout = json.load(f).get(args.exchange)
    if layout is None or "record" not in layout:
        raise Failure(f"no record layout for {args.exchange} in {LAYOUTS}")
    record = layout["record"]
    fields = {f["key"]: f for f in record["fields"]}
    try:
        entries = json.loads(args.records)
    except json.JSONDecodeError as e:
        raise Failure(f"RECORDS is not JSON: {e}") from e
    if not isinstance(entries, list) or not all(isinstance(e, dict) for e in entries):
        raise Failure("RECORDS must be an array of objects")
    out = bytearray()
    for entry in entries:
        buf = bytearray(record["size"])
        struct.pack_into("<I", buf, 0, record["size"])
        for key, value in entry.items():
            if key not in fields:
                raise Failure(f"{args.exchange} records have no field {key}")
            write_field(buf, fields[key], value)
        out += buf
    store = load_store(args.store, create=True)
    store.setdefault("raw", {})[args.exchange] = out.hex()
    save_store(args.store, store)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    commands = {}
    for name, run, positional in (("seed", cmd_seed, ["store", "number"]),
                                  ("get", cmd_get, ["store", "number", "channel", "key"]),
                                  ("set", cmd_set, ["store", "number", "channel", "key", "value"]),
                                  ("decode", cmd_decode, ["store", "number"]),
                                  ("records", cmd_records, ["store", "exchange", "records"])):
        command = commands[name] = sub.add_parser(name)
        for arg in positional:
            command.add_argument(arg, type=int if arg == "number" else str)
        command.set_defaults(run=run)
    commands["seed"].add_argument("--channels", type=int)
    commands["seed"].add_argument("--fill", choices=["distinct", "zero"], default="distinct")
    commands["decode"].add_argument("channel", nargs="?")
    args = parser.parse_args()
    try:
        args.run(args)
    except (Failure, OSError, json.JSONDecodeError) as e:
        print(f"paramstore.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
