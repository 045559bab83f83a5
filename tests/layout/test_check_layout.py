#!/usr/bin/env python3
"""The layout check passes on the sources and catches each kind of fault in a copy of them."""

import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check-layout")
QT = sys.argv[1] if len(sys.argv) > 1 else ""


def run(src):
    args = [sys.executable, CHECK, "--src", src] + (["--qt-headers", QT] if QT else [])
    return subprocess.run(args, capture_output=True, text=True)


def main():
    failures = []
    clean = run(os.path.join(ROOT, "src"))
    if clean.returncode != 0:
        failures.append("the sources break the layout:\n" + clean.stderr)

    # (file to append to, line appended, what the report must say)
    cases = [
        ("core/Settings.cpp", "#include <QTableView>", "widget header <QTableView>"),
        ("data/Dataset.cpp", "#include <QtWidgets/QWidget>", "widget header <QtWidgets/QWidget>"),
        ("printing/TextReport.cpp", "#include <QPrintDialog>", "widget header <QPrintDialog>"),
        ("data/Formats.cpp", '#include "core/Settings.h"', '"core/Settings.h" points up'),
        ("purchases/NfeImport.cpp", '#include "printing/TextReport.h"', '"printing/TextReport.h" points up'),
        ("printing/ListReport.cpp", '#include "widgets/GridView.h"', '"widgets/GridView.h" points up'),
        ("registers/SearchDialog.cpp", '#include "finance/TitleMaintenance.h"', '"finance/TitleMaintenance.h" points up'),
        ("finance/TitleMaintenance.cpp", 'const char* k = "update contaspagar set valor = 0";', "write statement in a windows folder"),
        ("purchasing/TfrmEntMercadoria.cpp", '    "  DELETE from contaspagar where coddebito = ?"', "write statement in a windows folder"),
        ("app/TLogin.cpp", 'auto q = QStringLiteral("insert into cadusurfilial set codusur=?");', "write statement in a windows folder"),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        for file, line, expected in cases:
            src = os.path.join(tmp, "src")
            shutil.rmtree(src, ignore_errors=True)
            shutil.copytree(os.path.join(ROOT, "src"), src)
            with open(os.path.join(src, file), "a", encoding="utf-8") as f:
                f.write("\n" + line + "\n")
            result = run(src)
            if result.returncode != 1 or expected not in result.stderr:
                failures.append(f"{file} + {line}: rc {result.returncode}, {result.stderr.strip()!r}")
        src = os.path.join(tmp, "src")
        os.makedirs(os.path.join(src, "misc"), exist_ok=True)
        result = run(src)
        if result.returncode != 1 or "src/misc: folder without a place" not in result.stderr:
            failures.append(f"an unplaced folder: rc {result.returncode}, {result.stderr.strip()!r}")

    for f in failures:
        print("FAIL: " + f)
    print("layout check: %s" % ("failed" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
