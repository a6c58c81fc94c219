#!/usr/bin/env python3
"""declared_abi.py OUT HEADER...: lists every COM interface and structure that the platform
layer's HEADERs declare, as the X-macros of OUT (a C++ header), so that the layout test compares
each of them with the SDK's without a list of its own to keep:

  VELMORA_INTERFACE(I, BASE) VELMORA_METHOD(I, SLOT, NAME, RESULT, (PARAMETERS), (ZEROS)) ...
  VELMORA_STRUCT(S) VELMORA_FIELD(S, FIELD) ...
  VELMORA_IID(I) ...

VELMORA_IID lists every IID that the headers give as `constexpr IID IID_I = {...};`.

An interface's methods are listed with those it inherits, in slot order; ZEROS is one `Zero{}` a
parameter. The declarations are read as the platform layer writes them: `struct NAME : BASE {`
with one `virtual ... STDMETHODCALLTYPE Name(...) = 0;` each (over several lines or one), and a
structure's fields as `Type name;` or `Type name[N];`, also inside unions and structs (FIELD is
then `inner.name` when the inner one has a name).

Two kinds of declaration are left out of those lists:
- a structure whose every member is a pointer to a function, `RESULT(CONVENTION* name)(...);`:
  a table that the module fills itself at run time (GetProcAddress), whose layout no platform
  header defines;
- a declaration marked `// Unchecked: WHY` in the comment above its head, and its IID: one that
  the toolchain's headers lack, so the test has nothing to compare it with. The mark says where its method order
  and identifiers come from instead. These are listed as VELMORA_UNCHECKED(NAME, HEADER), so that
  the test reports them and fails once the toolchain's headers declare one of them (the mark is
  then to go)."""
import os
import re
import sys

out, headers = sys.argv[1], sys.argv[2:]
interfaces = {}  # name -> (base, [(result, name, parameters)])
order = []
structs = {}  # name -> [field]
struct_order = []

head = re.compile(r"^(struct|union)\s+(?:CAPABILITY\([^)]*\)\s+)?(\w+)\s*(?::\s*(\w+)\s*)?\{\s*$")
method = re.compile(r"^virtual\s+(\w+\s*\**)\s*STDMETHODCALLTYPE\s+(\w+)\s*\((.*)\)\s*=\s*0\s*;$")
field = re.compile(r"^[\w:<>\s\*&]+?[\s\*&](\w+)\s*(?:\[[^\]]*\])?\s*;$")
function_pointer = re.compile(r"^\w+\s*\(\s*\w+\s*\*\s*\w+\s*\)\s*\(.*\)\s*;$")
unchecked_mark = re.compile(r"^//\s*Unchecked:")

iid = re.compile(r"^constexpr\s+IID\s+IID_(\w+)\s*=")
iids = []  # interface names, in the order of their IIDs
declarations = []  # (path, name, base, [statement])
unchecked = []  # (name, path)
for path in headers:
    raw = [line.strip() for line in open(path, encoding="utf-8")]
    lines = [re.sub(r"//.*", "", line).strip() for line in raw]
    current = None
    depth = 0
    pending = ""
    for number, line in enumerate(lines):
        if not line:
            continue
        if current is None:
            m = iid.match(line)
            if m:
                iids.append(m.group(1))
                continue
            m = head.match(line)
            if m:
                # The comment block right above the head may carry the mark.
                above = number - 1
                marked = False
                while above >= 0 and raw[above].startswith("//"):
                    marked = marked or bool(unchecked_mark.match(raw[above]))
                    above -= 1
                if marked:
                    unchecked.append((m.group(2), path))
                current = (path, m.group(2), m.group(3), [])
                declarations.append(current)
                depth = 1
                opened = []
                pending = ""
            continue
        if line.endswith("{"):  # a union or structure inside
            depth += 1
            opened.append(len(current[3]))
            continue
        if line.startswith("}"):
            depth -= 1
            if depth == 0:
                current = None
                continue
            # The fields of a named inner one are reached through its name.
            inner = re.match(r"^\}\s*(\w+)\s*;$", line)
            first = opened.pop()
            if inner:
                for statement in current[3][first:]:
                    statement[0] = inner.group(1) + "." + statement[0]
            continue
        pending = (pending + " " + line).strip()
        if pending.endswith(";"):
            current[3].append(["", re.sub(r"\s+", " ", pending)])
            pending = ""

# An interface is a declaration of virtual methods; a structure one of fields.
unchecked_names = {name for name, _ in unchecked}
for path, name, base, statements in declarations:
    if statements and all(function_pointer.match(statement) for _, statement in statements):
        continue  # a table of functions bound at run time
    if any(statement.startswith("virtual ") for _, statement in statements):
        interfaces[name] = (base, [])
        order.append(name)
        for _, statement in statements:
            m = method.match(statement)
            if not m:
                sys.exit(f"{path}: {name}: not a method declaration: {statement}")
            interfaces[name][1].append((m.group(1).replace(" ", ""), m.group(2), m.group(3).strip()))
    elif statements:
        structs[name] = []
        struct_order.append(name)
        for prefix, statement in statements:
            m = field.match(statement)
            if not m:
                sys.exit(f"{path}: {name}: not a field declaration: {statement}")
            structs[name].append(prefix + m.group(1))


def chain(name):
    base, methods = interfaces[name]
    inherited = chain(base) if base in interfaces else []
    return inherited + methods


def arity(parameters):
    return 0 if parameters in ("", "void") else parameters.count(",") + 1


text = ["// Generated by tests/platform/declared_abi.py from the platform layer's headers.", "#pragma once", ""]
text.append("#define VELMORA_DECLARED_INTERFACES \\")
for name in order:
    if name in unchecked_names:
        continue
    text.append(f"  VELMORA_INTERFACE({name}, {interfaces[name][0]}) \\")
    for slot, (result, method_name, parameters) in enumerate(chain(name)):
        zeros = ", ".join(["Zero{}"] * arity(parameters))
        text.append(f"  VELMORA_METHOD({name}, {slot}, {method_name}, {result}, ({parameters}), ({zeros})) \\")
text.append("")
text.append("#define VELMORA_DECLARED_STRUCTS \\")
for name in struct_order:
    if not structs[name] or name in unchecked_names:
        continue
    text.append(f"  VELMORA_STRUCT({name}) \\")
    for f in structs[name]:
        text.append(f"  VELMORA_FIELD({name}, {f}) \\")
text.append("")
text.append("#define VELMORA_DECLARED_IIDS \\")
for name in iids:
    if name not in unchecked_names:
        text.append(f"  VELMORA_IID({name}) \\")
text.append("")
text.append("#define VELMORA_UNCHECKED_DECLARATIONS \\")
for name, path in unchecked:
    text.append(f'  VELMORA_UNCHECKED({name}, "{os.path.basename(path)}") \\')
text.append("")
open(out, "w", encoding="utf-8").write("\n".join(text) + "\n")
for name, path in unchecked:
    print(f"{path}: {name}: marked unchecked, not compared with the toolchain's headers")
