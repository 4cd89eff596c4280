#!/usr/bin/env python3
"""Build check of the generated parser: bison's rule list must be rules.txt rule for rule
(numbers, left and right sides), every rule must be useful, and the token table must hold the
codes and the symbol order of tokens.txt. Reads bison's XML report; on success touches the
stamp file, on any mismatch prints it and fails."""
import sys
import xml.etree.ElementTree as ET


def read_table(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]


def expected_rules(path):
    rules = {}
    for line in read_table(path):
        number, rest = line.split(" ", 1)
        lhs, rhs = rest.split(":", 1)
        rules[int(number)] = (lhs.strip(), tuple(rhs.split()))
    return rules


def reported_rules(root):
    rules, useless = {}, []
    for rule in root.iter("rule"):
        number = int(rule.get("number"))
        if number == 0:
            continue
        lhs = rule.find("lhs").text
        rhs = tuple(s.text for s in rule.find("rhs").findall("symbol"))
        rules[number] = (lhs, rhs)
        if rule.get("usefulness") != "useful":
            useless.append(number)
    return rules, useless


def check_rules(root, path, errors):
    want = expected_rules(path)
    have, useless = reported_rules(root)
    for number in sorted(set(want) | set(have)):
        w, h = want.get(number), have.get(number)
        if w != h:
            fmt = lambda r: "(missing)" if r is None else f"{r[0]}: {' '.join(r[1])}"
            errors.append(f"rule {number}: expected {fmt(w)}, bison has {fmt(h)}")
    errors.extend(f"rule {n} is useless" for n in useless)


def check_tokens(root, path, errors):
    want = []
    for line in read_table(path):
        code, name = line.split(" ", 1)
        want.append((int(code), name))
    terminals = sorted(
        (int(t.get("symbol-number")), int(t.get("token-number")), t.get("name"))
        for t in root.iter("terminal"))
    # Symbols 0 to 2 are the end of input, the error token and the undefined token.
    have = [(code, name) for number, code, name in terminals if number >= 3]
    if terminals[0][2] != "$end":
        errors.append(f"symbol 0 is {terminals[0][2]}, not the end of input")
    if have != want:
        for i, (w, h) in enumerate(zip(want, have)):
            if w != h:
                errors.append(f"token {i + 3}: expected {w[1]} {w[0]}, bison has {h[1]} {h[0]}")
        if len(want) != len(have):
            errors.append(f"{len(want)} tokens expected, bison declares {len(have)}")


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: check_grammar.py REPORT.xml rules.txt tokens.txt STAMP")
    report, rules, tokens, stamp = sys.argv[1:]
    root = ET.parse(report).getroot()
    errors = []
    check_rules(root, rules, errors)
    check_tokens(root, tokens, errors)
    if errors:
        for e in errors:
            print(f"grammar check: {e}", file=sys.stderr)
        sys.exit(1)
    with open(stamp, "w", encoding="utf-8") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
