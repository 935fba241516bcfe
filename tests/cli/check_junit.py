#!/usr/bin/env python3
"""Reads a JUnit XML report with xml.etree, as the readers of CI systems do; checks that the totals
of testsuites and of each testsuite agree with their test cases and that every time is a number of
seconds; prints the suites and cases as one JSON object for the calling test to compare.
Usage: check_junit.py REPORT"""
import json
import sys
import xml.etree.ElementTree as ET


def counts(cases):
    return {"tests": len(cases),
            "failures": sum("failure" in case for case in cases),
            "errors": sum("error" in case for case in cases)}


def main():
    root = ET.parse(sys.argv[1]).getroot()
    assert root.tag == "testsuites", root.tag
    suites = []
    seconds = 0.0
    for suite in root.findall("testsuite"):
        cases = []
        for case in suite.findall("testcase"):
            seconds += float(case.get("time"))
            entry = {"name": case.get("name"), "classname": case.get("classname")}
            for kind in ("failure", "error"):
                element = case.find(kind)
                if element is not None:
                    entry[kind] = {"message": element.get("message"), "type": element.get("type"),
                                   "text": element.text or ""}
            cases.append(entry)
        for name, value in counts(cases).items():
            assert int(suite.get(name)) == value, (suite.get("name"), name)
        float(suite.get("time"))
        suites.append({"name": suite.get("name"), "cases": cases})
    every = [case for suite in suites for case in suite["cases"]]
    for name, value in counts(every).items():
        assert int(root.get(name)) == value, name
    assert abs(float(root.get("time")) - seconds) < 0.01 * len(every) + 0.001
    print(json.dumps({"name": root.get("name"), "suites": suites}, ensure_ascii=False))


main()
