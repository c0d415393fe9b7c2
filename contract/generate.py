#!/usr/bin/env python3
"""The page contract in one place: contract/ipc.json.

    contract/generate.py --check [--tables PROGRAM]
        fails (exit 1) when docs/orvanel.d.ts, the error texts of docs/orvanel-client.js or the
        tables of docs/ipc.md differ from what the contract gives, or when the program's command tables, sources or permission manifests
        disagree with it
    contract/generate.py --write [--tables PROGRAM]
        rewrites docs/orvanel.d.ts, docs/orvanel-contract.js (the contract's values for the
        stand-in), the error texts written into docs/orvanel-client.js, docs/LICENSE (a copy of
        LICENSE, for the npm package), the tables of
        docs/ipc.md and contract/typecheck/examples.ts (its code examples, for tsc), then
        reports what disagrees as --check does

The command tables come from the program itself: PROGRAM (by default ov_command_tables in the
build folder, $OV_BUILD_DIR or build/; `cmake --build build --target ov_command_tables`) prints
the atelier's rows, the file commands' rows, the path functions, the dialog's command and the
events command as the window registers them. The rest is read where it is declared: the
permission manifests in config/permissions, the limits, and every refusal and error text the
page can meet. A text the sources produce that the contract does not declare fails the check
too, so a new message cannot reach the page undocumented.
"""
import json
import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CONTRACT = ROOT / "contract" / "ipc.json"
DTS = ROOT / "docs" / "orvanel.d.ts"
IPC_MD = ROOT / "docs" / "ipc.md"
EXAMPLES = ROOT / "contract" / "typecheck" / "examples.ts"
CONTRACT_JS = ROOT / "docs" / "orvanel-contract.js"
CLIENT_JS = ROOT / "docs" / "orvanel-client.js"
# npm packs the licence file of the package's own folder only: docs/ carries a copy.
LICENSE = ROOT / "LICENSE"
PACKAGE_LICENSE = ROOT / "docs" / "LICENSE"
PACKAGE_JSON = ROOT / "docs" / "package.json"


def read(relative):
    return (ROOT / relative).read_text(encoding="utf-8")


# ---------------------------------------------------------------- reading the sources

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"|\'((?:[^\'\\\n]|\\.)*)\'')
# Calls whose first argument is a message for the page (C++ and the page script's JavaScript).
MESSAGE_CALL = re.compile(
    r'\b(?:unexpected|failed|refused|error_result|Error)\(\s*(?:std::string\(\s*)?'
    r'(?:"((?:[^"\\\n]|\\.)*)"|\'((?:[^\'\\\n]|\\.)*)\')')


def unescape(text):
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)


def literals(relative):
    return [unescape(a or b) for a, b in LITERAL.findall(read(relative))]


def fragments(template):
    """The literal pieces of a text with {placeholders}."""
    return [piece for piece in re.split(r"\{[^}]*\}", template) if piece]


def array_literal(relative, name):
    """The string elements of `name = { ... }` (a constexpr std::array) in a source file."""
    text = read(relative)
    match = re.search(re.escape(name) + r"\s*=\s*\{\{?(.*?)\}\}?;", text, re.S)
    if not match:
        return None
    return [unescape(value) for value in re.findall(r'"((?:[^"\\]|\\.)*)"', match.group(1))]


def default_tables_program():
    return ROOT / os.environ.get("OV_BUILD_DIR", "build") / "contract" / "ov_command_tables"


def command_tables(program, problems):
    """The command tables as the program prints them, or None (and why, in problems)."""
    try:
        run = subprocess.run([str(program)], capture_output=True, text=True, check=True)
        return json.loads(run.stdout)
    except FileNotFoundError:
        problems.append(f"{program} is missing: build it (cmake --build build --target "
                        "ov_command_tables), or name it with --tables")
    except (subprocess.CalledProcessError, json.JSONDecodeError) as error:
        problems.append(f"{program} gave no command tables: {error}")
    return None


# ---------------------------------------------------------------- the checks

def check_commands(contract, tables, problems):
    commands = contract["commands"]
    by_kind = {}
    for command in commands:
        by_kind.setdefault(command["kind"], []).append(command["name"])

    found = {
        "atelier": [row["name"] for row in tables["atelier"]],
        "fs": [row["name"] for row in tables["fs"]],
        "path": tables["path"],
        "facility": tables["facility"],
    }
    for kind, names in found.items():
        if names != by_kind.get(kind, []):
            problems.append(f"the program's {kind} commands are {names}, "
                            f"the contract says {by_kind.get(kind, [])}")

    # The page script sends these commands' contents apart from their arguments: the argument
    # "data" as bytes, or "text" as UTF-8.
    carrying = sorted((row["name"], row["body"]) for row in tables["fs"] if row["body"] != "none")
    declared = sorted((c["name"], c["body"]) for c in commands if c.get("body", "none") != "none")
    if carrying != declared:
        problems.append(f"the commands carrying contents are {carrying} in the program, "
                        f"{declared} in the contract")

    events = contract["events"]
    if tables["events"] != events["command"]:
        problems.append(f"the program's events call is named {tables['events']}, "
                        f"the contract says {events['command']}")
    found = [row["name"] for row in tables["atelier"] if row["followed"]]
    if found != events["followed"]:
        problems.append(f"the program's followed commands are {found}, "
                        f"the contract says {events['followed']}")


def check_manifests(contract, problems):
    manifests = {}
    for path in sorted((ROOT / "config" / "permissions").glob("*.json")):
        manifests[path.stem] = {p["identifier"]: p["commands"]
                                for p in json.loads(path.read_text())["permissions"]}
    names = {c["name"] for c in contract["commands"]}
    for command in contract["commands"]:
        manifest = manifests.get(command["manifest"], {})
        allowed = manifest.get(command["permission"], {}).get("allow", [])
        if command["name"] not in allowed:
            problems.append(f"config/permissions/{command['manifest']}.json: "
                            f"{command['permission']} does not allow {command['name']}")
    for stem, permissions in manifests.items():
        for identifier, lists in permissions.items():
            for listed in lists.get("allow", []) + lists.get("deny", []):
                if listed not in names:
                    problems.append(f"config/permissions/{stem}.json: {identifier} names "
                                    f"{listed}, which the contract does not declare")
    granted = set(re.findall(r'"([a-z:-]+)"', read("src/shell/ipc/permission_set.cpp")))
    for identifier in {c["permission"] for c in contract["commands"]}:
        if identifier not in granted:
            problems.append(f"src/shell/ipc/permission_set.cpp does not grant {identifier}")


def check_values(contract, problems):
    for limit in contract["limits"]:
        relative, pattern = limit["source"]
        digits = "'?".join(str(limit["value"]))
        regex = re.escape(pattern).replace(re.escape("{}"), digits)
        if not re.search(regex, read(relative)):
            problems.append(f"{relative}: the limit {limit['name']} = {limit['value']} "
                            f"is not there as '{pattern}'")
    convert = contract["convert"]
    for key in ("formats", "source_extensions"):
        relative, name = convert[key + "_source"]
        found = array_literal(relative, name)
        if found != convert[key]:
            problems.append(f"{relative}: {name} is {found}, the contract says {convert[key]}")

    catalogue = contract["catalogue"]
    system = catalogue["system"]
    document = json.loads(read(catalogue["source"]))
    found = []
    for kit in document["kits"]:
        for role in kit["roles"]:
            for candidate in role["candidates"]:
                binary = candidate.get("bin")
                program = binary if isinstance(binary, str) else (binary or {}).get(system)
                run = candidate.get("run")
                install = isinstance(run, dict) and bool(run.get(system))
                found.append({"id": candidate["id"], "label": candidate["label"],
                              "program": program, "install": install})
    if found != catalogue["tools"]:
        problems.append(f"{catalogue['source']}: the tools for {system} are {found}, "
                        f"the contract says {catalogue['tools']}")

    folders = contract["standard_folders"]
    text = read(folders["source"])
    in_source = re.findall(r'\{"(\w+)", ', text)
    if sorted(in_source) != sorted(folders["user"] + folders["app"]):
        problems.append(f"{folders['source']}: the standard folders are {sorted(in_source)}")

    events = contract["events"]
    atelier = [c["name"] for c in contract["commands"] if c["kind"] == "atelier"]
    for command in events["followed"]:
        if command not in atelier:
            problems.append(f"events: {command} is no atelier command")

    shell = contract["shell_object"]
    keys = re.findall(r'\{"(\w+)", ', read(shell["source"]))
    wanted = [m["name"] for m in shell["members"]]
    if keys != wanted:
        problems.append(f"{shell['source']}: the shell object has {keys}, the contract {wanted}")


def check_messages(contract, problems):
    declared = []
    for refusal in contract["refusals"]:
        declared.append((refusal["text"], refusal["files"], refusal.get("forms", []), None))
    for error in contract["atelier_errors"]:
        declared.append((error["words"], error["files"], [], error.get("pieces")))
    for text, files, forms, pieces in declared:
        found = [literal for relative in files for literal in literals(relative)]
        for piece in (pieces or fragments(text)) + [f for f in forms if not f.startswith("(")]:
            if files and not any(piece in literal for literal in found):
                problems.append(f"\"{piece}\" (of \"{text}\") is in none of {files}")

    # Every message the scanned sources hand to the page must be declared.
    templates = [text for text, _, _, _ in declared] + \
                [form for _, _, forms, _ in declared for form in forms]
    scanned = contract["scanned"]["refusals"] + contract["scanned"]["atelier"]
    for relative in scanned:
        for a, b in MESSAGE_CALL.findall(read(relative)):
            message = unescape(a or b)
            if message and not any(message in template for template in templates):
                problems.append(f"{relative}: the message \"{message}\" is not in the contract")

    names = {e["words"] for e in contract["atelier_errors"]}
    for command in contract["commands"]:
        for words in command.get("errors", []):
            if words not in names and not words.startswith("("):
                problems.append(f"{command['name']}: error \"{words}\" is not in atelier_errors")
        for refusal in command.get("refusals", []):
            if refusal not in {r["id"] for r in contract["refusals"]}:
                problems.append(f"{command['name']}: refusal \"{refusal}\" is not declared")


# ---------------------------------------------------------------- error kinds

def literal_length(template):
    return len("".join(fragments(template)))


def error_kinds(contract):
    """[kind, text, where] for every documented text a page can be given: where is "refusal"
    (an invoke's rejection), "atelier" (a job's failure object) or "both". The atelier's error
    words are their own kind; a refusal's kind is its id, or the atelier's words when it reads
    the same. Texts that are all placeholder (a tool's output, a system message) have no kind:
    "other"."""
    words = [e["words"] for e in contract["atelier_errors"]]
    kinds, seen = [], set()
    for refusal in contract["refusals"]:
        text = refusal["text"]
        if text not in seen:
            kinds.append([text, text, "both"] if text in words else [refusal["id"], text, "refusal"])
            seen.add(text)
    for text in words:
        if fragments(text) and text not in seen:
            kinds.append([text, text, "atelier"])
            seen.add(text)
    return kinds


def matching_order(kinds):
    """Most literal text first, so that a specific text wins over a general one ("the argument
    \"path\" must be a string" before "the argument \"{name}\" must be a string")."""
    return sorted(kinds, key=lambda kind: -literal_length(kind[1]))


def check_error_kinds(contract, problems):
    kinds = [kind for kind, _, _ in error_kinds(contract)]
    for kind in sorted({k for k in kinds if kinds.count(k) > 1}):
        problems.append(f"the error kind \"{kind}\" names two texts")
    if "other" in kinds:
        problems.append("the error kind \"other\" is kept for texts without a kind")


def project_version():
    match = re.search(r"project\(orvanel VERSION (\S+)", read("CMakeLists.txt"))
    return match.group(1) if match else None


def contract_module(contract):
    """docs/orvanel-contract.js: what the helper and the stand-in need to know of the contract."""
    values = {
        "version": project_version(),
        "commands": [{"name": c["name"], "kind": c["kind"], "body": c.get("body", "none")}
                     for c in contract["commands"]],
        "events_command": contract["events"]["command"],
        "followed": contract["events"]["followed"],
        "phases": {p["phase"]: p["fields"] for p in contract["events"]["phases"]},
        "catalogue": contract["catalogue"]["tools"],
        "formats": contract["convert"]["formats"],
        "source_extensions": contract["convert"]["source_extensions"],
        "reference_extensions": contract["convert"]["reference_extensions"],
        "standard_folders": contract["standard_folders"]["user"] + contract["standard_folders"]["app"],
        "limits": {limit["name"]: limit["value"] for limit in contract["limits"]},
        "refusals": {refusal["id"]: refusal["text"] for refusal in contract["refusals"]},
        "error_kinds": matching_order(error_kinds(contract)),
    }
    text = "{\n" + ",\n".join(f"  {json.dumps(key)}: {json.dumps(value, ensure_ascii=False)}"
                               for key, value in values.items()) + "\n}"
    return ("// Generated from contract/ipc.json by contract/generate.py --write; do not edit by hand.\n"
            "// The contract's values that the stand-in (orvanel-standin.js) works from; the helper\n"
            "// (orvanel-client.js) has the few it needs written into it.\n"
            f"export const contract = {text};\n")


CLIENT_BLOCK = re.compile(r"(// contract:error-kinds\n).*?(// contract:end\n)", re.S)


def client_with_kinds(client, contract, problems):
    """docs/orvanel-client.js with the contract's error texts written into it: the helper is one
    file a site can copy as it is."""
    kinds = ",\n".join("  " + json.dumps(entry, ensure_ascii=False)
                       for entry in matching_order(error_kinds(contract)))
    block = ("// Generated from contract/ipc.json by contract/generate.py --write; do not edit by hand.\n"
             f"const errorKinds = [\n{kinds},\n];\n")
    if not CLIENT_BLOCK.search(client):
        problems.append("docs/orvanel-client.js has no \"// contract:error-kinds\" ... \"// contract:end\" block")
        return client
    return CLIENT_BLOCK.sub(lambda match: match.group(1) + block + match.group(2), client, count=1)


def check_package(problems):
    package = json.loads(PACKAGE_JSON.read_text(encoding="utf-8"))
    if package.get("version") != project_version():
        problems.append(f"docs/package.json has version {package.get('version')}, "
                        f"CMakeLists.txt {project_version()}")
    def targets(value):
        if isinstance(value, str):
            yield value
        elif isinstance(value, dict):
            for inner in value.values():
                yield from targets(inner)
    for target in list(targets(package.get("exports", {}))) + [package.get("types", "")]:
        if not (ROOT / "docs" / target).is_file():
            problems.append(f"docs/package.json names {target}, which docs/ does not hold")
    for name in package.get("files", []):
        if not (ROOT / "docs" / name).is_file():
            problems.append(f"docs/package.json packs {name}, which docs/ does not hold")


# ---------------------------------------------------------------- docs/orvanel.d.ts

def union(values):
    return " | ".join(json.dumps(v) for v in values)


def union_values(contract, source):
    tools = contract["catalogue"]["tools"]
    return {
        "catalogue.ids": [t["id"] for t in tools],
        "catalogue.installable": [t["id"] for t in tools if t["install"]],
        "catalogue.openable": [t["id"] for t in tools if t["program"]],
        "convert.formats": contract["convert"]["formats"],
        "standard_folders": contract["standard_folders"]["user"] + contract["standard_folders"]["app"],
        "events.followed": contract["events"]["followed"],
        "error_kinds": [kind for kind, _, _ in error_kinds(contract)] + ["other"],
    }[source]


def doc_comment(text, indent=""):
    return f"{indent}/** {text} */\n" if text else ""


def property_key(name):
    return name if re.fullmatch(r"[A-Za-z_]\w*", name) else json.dumps(name)


def declarations(contract):
    out = []
    add = out.append
    add("// Generated from contract/ipc.json by contract/generate.py --write; do not edit by hand.\n")
    add("// Declarations for calling Orvanel from the site: window.__ovIpc and window.__ovShell.\n")
    add("// Both globals exist only in the top-level pages of the Orvanel window: guard for them.\n")
    add("// docs/ipc.md describes every command, its rules and its refusals.\n\n")

    add("/** `window.__ovShell`: tells a page that it runs inside the Orvanel window. Frozen. */\n")
    add("export interface OrvanelShell {\n")
    for member in contract["shell_object"]["members"]:
        add(doc_comment(member["doc"], "  "))
        add(f"  readonly {member['name']}: {member['type']};\n")
    add("}\n\n")

    for declared in contract["types"]:
        add(doc_comment(declared.get("doc", "")))
        if "union_from" in declared:
            add(f"export type {declared['name']} = {union(union_values(contract, declared['union_from']))};\n\n")
        elif "alias" in declared:
            params = f"<{declared['params']}>" if "params" in declared else ""
            add(f"export type {declared['name']}{params} = {declared['alias']};\n\n")
        else:
            add(f"export interface {declared['name']} {{\n")
            for field in declared["fields"]:
                add(doc_comment(field.get("doc", ""), "  "))
                optional = "?" if field.get("optional") else ""
                add(f"  {field['name']}{optional}: {field['type']};\n")
            add("}\n\n")

    atelier = [c for c in contract["commands"] if c["kind"] == "atelier"]
    add("/** The argument of every atelier command: `request` is JSON.stringify of its request. */\n")
    add("export interface AtelierArgs {\n  request: string;\n}\n\n")
    add("/** Each atelier command's request and the answer its JSON text holds on success. */\n")
    add("export interface AtelierCommands {\n")
    for command in atelier:
        add(doc_comment(command["doc"], "  "))
        add(f"  {command['name']}: {{ request: {command['request']}; answer: {command['answer']} }};\n")
    add("}\n")
    add("export type AtelierCommand = keyof AtelierCommands;\n\n")

    add("/** Every command a page may call: its arguments and what the promise resolves with. */\n")
    add("export interface OrvanelCommands {\n")
    for command in contract["commands"]:
        add(doc_comment(command["doc"], "  "))
        if command["kind"] == "atelier":
            args, answer = "AtelierArgs", "string"
        else:
            args, answer = command["args"], command["answer"]
        add(f"  {property_key(command['name'])}: {{ args: {args}; answer: {answer} }};\n")
    add("}\n")
    add("export type OrvanelCommand = keyof OrvanelCommands;\n\n")
    add("/** The arguments of `invoke` after the command: optional when every argument is. */\n")
    add("export type ArgsOf<C extends OrvanelCommand> = {} extends OrvanelCommands[C][\"args\"]\n")
    add("  ? [args?: OrvanelCommands[C][\"args\"]]\n  : [args: OrvanelCommands[C][\"args\"]];\n\n")

    add("/**\n * `window.__ovIpc`. `invoke` resolves with the command's answer, or rejects with an Error\n")
    add(" * whose message says why the call was refused (docs/ipc.md lists every message).\n */\n")
    add("export interface OrvanelIpc {\n")
    add("  invoke(command: \"dialog:open\", args: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;\n")
    add("  invoke(command: \"dialog:open\", args?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;\n")
    add("  /** A followed command with `onEvent`: the events of the job this call starts. */\n")
    add("  invoke<C extends FollowedCommand>(command: C, args: AtelierArgs, options: InvokeOptions<C>): Promise<string>;\n")
    add("  invoke<C extends OrvanelCommand>(command: C, ...args: ArgsOf<C>): Promise<OrvanelCommands[C][\"answer\"]>;\n")
    add("  /**\n   * Calls `handler` with every event of the jobs this page starts with `command` (docs/ipc.md,\n")
    add("   * \"Following long jobs\"); returns the function that stops it.\n   */\n")
    add("  listen<C extends FollowedCommand>(command: C, handler: (event: JobEvent & { command: C }) => void): () => void;\n")
    add("}\n\n")
    add("declare global {\n  interface Window {\n")
    add("    /** Only in the top-level pages of the Orvanel window; absent in a browser tab and in frames. */\n")
    add("    readonly __ovIpc?: OrvanelIpc;\n")
    add("    /** Only in the top-level pages of the Orvanel window. */\n")
    add("    readonly __ovShell?: OrvanelShell;\n  }\n}\n")
    return "".join(out)


# ---------------------------------------------------------------- the tables of docs/ipc.md

def code(text):
    return "`" + text.replace("|", "\\|") + "`"


def cell(text):
    return text.replace("|", "\\|").replace("<", "&lt;")


def commands_named(contract, predicate):
    return ", ".join(code(c["name"]) for c in contract["commands"] if predicate(c)) or "—"


def tables(contract):
    result = {}
    commands = contract["commands"]
    types = {t["name"]: t for t in contract["types"]}

    def fields_of(name):
        declared = types[name]
        if "fields" not in declared:
            return cell(declared.get("doc", ""))
        return ", ".join(code(f["name"] + ("?" if f.get("optional") else "")) for f in declared["fields"])

    rows = ["| command | what it does | request (JSON text in `request`) | answer on success |",
            "|---|---|---|---|"]
    for c in commands:
        if c["kind"] == "atelier":
            rows.append(f"| {code(c['name'])} | {cell(c['doc'])} | {code(c['request'])}: {fields_of(c['request'])} "
                        f"| {code(c['answer'])}: {fields_of(c['answer'])} |")
    result["atelier-commands"] = rows

    rows = ["| error words | commands | cause |", "|---|---|---|"]
    for error in contract["atelier_errors"]:
        users = commands_named(contract, lambda c, w=error["words"]: w in c.get("errors", []))
        relay = next(c for c in commands if c["name"] == "atelier_relay")
        if any(error["words"] in c.get("errors", []) for c in commands if c.get("relayable")) \
                and error["words"] not in relay["errors"]:
            users += ", `atelier_relay`"
        rows.append(f"| {code(error['words'])} | {users} | {cell(error['cause'])} |")
    result["atelier-errors"] = rows

    atelier_words = {e["words"] for e in contract["atelier_errors"]}
    rows = ["| message | kind | commands | cause |", "|---|---|---|---|"]
    for refusal in contract["refusals"]:
        users = commands_named(contract, lambda c, r=refusal["id"]: r in c.get("refusals", []))
        if users == "—":
            users = refusal.get("applies", "every command")
        cause = refusal["cause"]
        if refusal.get("forms"):
            cause += "; " + ", ".join(code(f) if not f.startswith("(") else f for f in refusal["forms"])
        kind = refusal["text"] if refusal["text"] in atelier_words else refusal["id"]
        rows.append(f"| {code(refusal['text'])} | {code(kind)} | {users} | {cell(cause)} |")
    result["refusals"] = rows

    for kind, name in (("fs", "fs-commands"), ("path", "path-commands")):
        rows = ["| command | arguments | answer | what it does |", "|---|---|---|---|"]
        for c in commands:
            if c["kind"] == kind:
                rows.append(f"| {code(c['name'])} | {code(c['args'])} | {code(c['answer'])} | {cell(c['doc'])} |")
        result[name] = rows

    rows = ["| command | permission | manifest |", "|---|---|---|"]
    for c in commands:
        rows.append(f"| {code(c['name'])} | {code(c['permission'])} | `config/permissions/{c['manifest']}.json` |")
    result["permissions"] = rows

    rows = ["| id | tool | program looked for | `atelier_install` | `atelier_open` with `app` |",
            "|---|---|---|---|---|"]
    for t in contract["catalogue"]["tools"]:
        program = code(t["program"]) if t["program"] else "none: never reported"
        install = "yes" if t["install"] else 'no ("no install for this system")'
        opens = "yes, when found" if t["program"] else 'no ("program not found")'
        rows.append(f"| {code(t['id'])} | {t['label']} | {program} | {install} | {opens} |")
    result["catalogue"] = rows

    rows = ["| limit | value | what |", "|---|---|---|"]
    for limit in contract["limits"]:
        value = f"{limit['value']:,}".replace(",", " ")
        rows.append(f"| {limit['name']} | {value} {limit['unit']} | {cell(limit['what'])} |")
    result["limits"] = rows

    rows = ["| member | type | meaning |", "|---|---|---|"]
    for member in contract["shell_object"]["members"]:
        rows.append(f"| {code(member['name'])} | {code(member['type'])} | {cell(member['doc'])} |")
    result["shell-object"] = rows

    convert = contract["convert"]
    result["convert-values"] = [
        "| what | allowed |", "|---|---|",
        f"| `format` | {', '.join(code(v) for v in convert['formats'])} (exactly, lower case) |",
        f"| the output's extension | the format, any letter case (`rapport.DOCX` for `docx`) |",
        f"| each source's extension | {', '.join(code(v) for v in convert['source_extensions'])} (any letter case) |",
        f"| the reference's extension | {', '.join(code(v) for v in convert['reference_extensions'])}, "
        "and the format's own unless the format is `pdf` |",
    ]
    rows = ["| phase | when | fields besides `command`, `job`, `kind`, `subject` |", "|---|---|---|"]
    for phase in contract["events"]["phases"]:
        fields = ", ".join(code(f) for f in phase["fields"]) or "—"
        rows.append(f"| {code(phase['phase'])} | {cell(phase['when'])} | {fields} |")
    result["events"] = rows

    folders = contract["standard_folders"]
    result["standard-folders"] = [
        "| kind | names |", "|---|---|",
        f"| the user's | {', '.join(code(v) for v in folders['user'])} |",
        f"| the application's | {', '.join(code(v) for v in folders['app'])} |",
    ]
    return {name: "\n".join(rows) + "\n" for name, rows in result.items()}


MARKER = re.compile(r"(<!-- contract:([\w-]+) -->\n)(.*?)(<!-- /contract:\2 -->)", re.S)


def with_tables(markdown, contract, problems):
    generated = tables(contract)
    seen = set()

    def replace(match):
        name = match.group(2)
        seen.add(name)
        if name not in generated:
            problems.append(f"docs/ipc.md: no table named {name}")
            return match.group(0)
        return match.group(1) + generated[name] + match.group(4)

    result = MARKER.sub(replace, markdown)
    for name in sorted(set(generated) - seen):
        problems.append(f"docs/ipc.md: the table {name} is missing (<!-- contract:{name} -->)")
    return result


# ---------------------------------------------------------------- docs/ipc.md's examples

CODE_BLOCK = re.compile(r"```(?:js|ts)\n(.*?)```", re.S)
IMPORT = re.compile(r'import \{([^}]*)\} from "([^"]+)";')
# The package's exports, as the examples name them, and the files they are in docs/.
PACKAGE_PATHS = {"@orvanel/site": "./orvanel-client.js", "@orvanel/site/standin": "./orvanel-standin.js"}


def examples(markdown):
    """docs/ipc.md's code examples as a TypeScript file that tsc --strict must accept: each in a
    function of its own, with the names the prose leaves open declared."""
    imported, bodies = {}, []
    for number, block in enumerate(CODE_BLOCK.findall(markdown), start=1):
        lines = []
        for line in block.splitlines():
            match = IMPORT.fullmatch(line.strip())
            if match:
                names = imported.setdefault(PACKAGE_PATHS.get(match.group(2), match.group(2)), [])
                names += [n.strip() for n in match.group(1).split(",") if n.strip() not in names]
            else:
                lines.append(line)
        body = "".join("  " + line + "\n" if line else "\n" for line in lines)
        bodies.append(f"export async function example{number}(): Promise<void> {{\n{body}}}\n")
    head = ("// Generated from the code examples of docs/ipc.md by contract/generate.py --write;\n"
            "// tsc --strict must accept each of them (ctest -L contract).\n")
    declared = ('import type { OrvanelIpc } from "../../docs/orvanel";\n'
                "declare const ipc: OrvanelIpc;\n"
                "declare const folder: string;\n"
                "declare function show(text: string): void;\n")
    imports = [f'import {{ {", ".join(names)} }} from "{module.replace("./", "../../docs/", 1)}";'
               for module, names in imported.items()]
    return head + "\n".join(imports) + ("\n" if imports else "") + declared + "\n" + "\n".join(bodies)


# ---------------------------------------------------------------- main

def main(argv):
    arguments = argv[1:]
    program = default_tables_program()
    if len(arguments) == 3 and arguments[1] == "--tables":
        program = Path(arguments[2])
        arguments = arguments[:1]
    if arguments not in (["--check"], ["--write"]):
        print(__doc__, file=sys.stderr)
        return 2
    contract = json.loads(CONTRACT.read_text(encoding="utf-8"))
    problems = []
    tables = command_tables(program, problems)
    if tables is not None:
        check_commands(contract, tables, problems)
    check_manifests(contract, problems)
    check_values(contract, problems)
    check_messages(contract, problems)
    check_error_kinds(contract, problems)
    check_package(problems)
    dts = declarations(contract)
    module = contract_module(contract)
    client = CLIENT_JS.read_text(encoding="utf-8")
    new_client = client_with_kinds(client, contract, problems)
    markdown = IPC_MD.read_text(encoding="utf-8")
    new_markdown = with_tables(markdown, contract, problems)
    example_text = examples(new_markdown)
    if arguments[0] == "--write":
        DTS.write_text(dts, encoding="utf-8")
        CONTRACT_JS.write_text(module, encoding="utf-8")
        CLIENT_JS.write_text(new_client, encoding="utf-8")
        PACKAGE_LICENSE.write_bytes(LICENSE.read_bytes())
        IPC_MD.write_text(new_markdown, encoding="utf-8")
        EXAMPLES.write_text(example_text, encoding="utf-8")
    else:
        if DTS.read_text(encoding="utf-8") != dts:
            problems.append("docs/orvanel.d.ts differs from the contract: run contract/generate.py --write")
        if not CONTRACT_JS.exists() or CONTRACT_JS.read_text(encoding="utf-8") != module:
            problems.append("docs/orvanel-contract.js differs from the contract: run contract/generate.py --write")
        if client != new_client:
            problems.append("docs/orvanel-client.js's error texts differ from the contract: "
                            "run contract/generate.py --write")
        if not PACKAGE_LICENSE.exists() or PACKAGE_LICENSE.read_bytes() != LICENSE.read_bytes():
            problems.append("docs/LICENSE differs from LICENSE: run contract/generate.py --write")
        if not EXAMPLES.exists() or EXAMPLES.read_text(encoding="utf-8") != example_text:
            problems.append("contract/typecheck/examples.ts differs from docs/ipc.md's examples: "
                            "run contract/generate.py --write")
        if markdown != new_markdown:
            problems.append("docs/ipc.md's tables differ from the contract: run contract/generate.py --write")
    for problem in problems:
        print("contract: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
