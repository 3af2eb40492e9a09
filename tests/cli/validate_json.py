#!/usr/bin/python3
"""Validates the JSON the command line wrote against the published schemas.

    validate_json.py SCHEMA_DIR OUTPUT...

Each OUTPUT is named after its command: list-*.json, check-*.jsonl,
info-*.json ...; a .json file is validated whole against COMMAND.schema.json,
each line of a .jsonl file against that schema's #/$defs/file. The schemas
themselves must be valid draft 2020-12 schemas that give every key a type
and a description, and every object they describe closes its keys, so that
a key the program writes and the schema does not name fails here. Exit
status 1 when anything fails.
"""
import json
import os
import sys

import jsonschema
from jsonschema import Draft202012Validator


def load_schemas(folder):
    schemas = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".schema.json"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                schemas[name[: -len(".schema.json")]] = json.load(f)
    return schemas


def key_problems(node, where):
    """Keys without a type or a description, and objects left open."""
    problems = []
    if isinstance(node, dict):
        if node.get("type") == "object" and node.get("additionalProperties") is not False:
            problems.append(f"{where}: an object that does not close its keys (additionalProperties)")
        for key, value in node.get("properties", {}).items():
            here = f"{where}/properties/{key}"
            if "$ref" not in value:
                if "description" not in value:
                    problems.append(f"{here}: no description")
                if not any(k in value for k in ("type", "const", "enum", "oneOf")):
                    problems.append(f"{here}: no type")
        for key, value in node.items():
            if isinstance(value, (dict, list)):
                problems += key_problems(value, f"{where}/{key}")
    elif isinstance(node, list):
        for i, value in enumerate(node):
            problems += key_problems(value, f"{where}/{i}")
    return problems


def validator_for(schemas, command, fragment=""):
    schema = schemas[command]
    target = {"$ref": schema["$id"] + fragment} if fragment else schema
    try:  # jsonschema 4.18 and later
        from referencing import Registry, Resource

        registry = Registry().with_resources(
            (s["$id"], Resource.from_contents(s)) for s in schemas.values()
        )
        return Draft202012Validator(target, registry=registry)
    except ImportError:  # Debian 12's 4.10
        store = {s["$id"]: s for s in schemas.values()}
        resolver = jsonschema.RefResolver(schema["$id"], schema, store=store)
        return Draft202012Validator(target, resolver=resolver)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    schemas = load_schemas(sys.argv[1])
    failures = []
    for name, schema in schemas.items():
        try:
            Draft202012Validator.check_schema(schema)
        except jsonschema.SchemaError as e:
            failures.append(f"{name}.schema.json is no valid schema: {e.message}")
        failures += [f"{name}.schema.json#{p}" for p in key_problems(schema, "")]

    checked = 0
    for path in sys.argv[2:]:
        base = os.path.basename(path)
        command = base.split("-", 1)[0]
        if command not in schemas:
            failures.append(f"{base}: no schema for command {command}")
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if base.endswith(".jsonl"):
            validator = validator_for(schemas, command, "#/$defs/file")
            documents = [(f"{base}:{n}", line) for n, line in enumerate(text.splitlines(), 1)]
        else:
            validator = validator_for(schemas, command)
            documents = [(base, text)]
        for where, document in documents:
            try:
                value = json.loads(document)
            except ValueError as e:
                failures.append(f"{where}: not JSON: {e}")
                continue
            checked += 1
            for error in validator.iter_errors(value):
                failures.append(f"{where} at /{'/'.join(map(str, error.absolute_path))}: {error.message}")
            # A key the schema does not name must fail: the proof that the
            # check above would see one the program adds.
            probe = value[0] if isinstance(value, list) and value else value
            if isinstance(probe, dict):
                probe = dict(probe, unnamed_probe_key=1)
                candidate = [probe] if isinstance(value, list) else probe
                if validator.is_valid(candidate):
                    failures.append(f"{where}: a key the schema does not name passes")

    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{checked} documents checked against {len(schemas)} schemas, {len(failures)} failures")
    return 1 if failures or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
