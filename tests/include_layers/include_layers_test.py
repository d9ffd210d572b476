#!/usr/bin/env python3
"""Tests of scripts/check-include-layers: each case writes a small tree into a
temporary folder of its own, runs the check over it and compares the exit
status and the reported file with what the case expects."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-include-layers")

# name: (files of the tree {path: content}, expected exit status, path the report must name or None)
CASES = {
    "upward engine include fails": (
        {"engine/post/screen.h": "#pragma once\n",
         "engine/core/pool.cpp": '#include "engine/post/screen.h"\n'},
        1, "engine/core/pool.cpp"),
    "forms reaching boot fails": (
        {"engine/boot/options.h": "#pragma once\n",
         "engine/forms/cache.cpp": '#include "engine/boot/options.h"\n'},
        1, "engine/forms/cache.cpp"),
    "downward includes pass": (
        {"uefi/base.h": "#pragma once\n",
         "engine/core/pool.h": '#include "uefi/base.h"\n',
         "engine/forms/cache.h": '#include "engine/core/pool.h"\n',
         "engine/boot/options.cpp": '#include "engine/forms/cache.h"\n#include "engine/boot/options.h"\n',
         "engine/boot/options.h": "#pragma once\n",
         "engine/post/flow.cpp": '#include "engine/boot/options.h"\n',
         "engine/start/entry.cpp": '#include "engine/post/flow.h"\n#include "engine/core/pool.h"\n',
         "engine/post/flow.h": "#pragma once\n",
         "gui/runtime/view.cpp": '#include "gui/gfx/canvas.h"\n#include "engine/core/pool.h"\n',
         "gui/gfx/canvas.h": "#pragma once\n",
         "gui/widgets/button.cpp": '#include "gui/runtime/view.h"\n',
         "gui/runtime/view.h": "#pragma once\n"},
        0, None),
    "gfx reaching the runtime fails": (
        {"gui/runtime/view.h": "#pragma once\n",
         "gui/gfx/canvas.cpp": '#include "gui/runtime/view.h"\n'},
        1, "gui/gfx/canvas.cpp"),
    "runtime reaching widgets fails": (
        {"gui/widgets/button.h": "#pragma once\n",
         "gui/runtime/view.cpp": '#include "gui/widgets/button.h"\n'},
        1, "gui/runtime/view.cpp"),
    "a runtime room reaching a later room fails": (
        {"gui/runtime/app/application.h": "#pragma once\n",
         "gui/runtime/text/text_layout.cpp": '#include "gui/runtime/app/application.h"\n'},
        1, "gui/runtime/text/text_layout.cpp"),
    "runtime rooms reaching earlier rooms pass": (
        {"gui/runtime/view/view.h": "#pragma once\n",
         "gui/runtime/time/timer.h": '#include "gui/runtime/view/view.h"\n',
         "gui/runtime/app/application.cpp": '#include "gui/runtime/time/timer.h"\n#include "gui/runtime/view/view.h"\n',
         "gui/runtime/control/control.cpp": '#include "gui/runtime/app/application.h"\n',
         "gui/runtime/app/application.h": "#pragma once\n"},
        0, None),
    "widgets reaching setup fails": (
        {"setup/page.h": "#pragma once\n",
         "gui/widgets/button.cpp": '#include "setup/page.h"\n'},
        1, "gui/widgets/button.cpp"),
    "driver code reaching the platform fails": (
        {"emu/platform.h": "#pragma once\n",
         "engine/core/pool.cpp": '#include "emu/platform.h"\n'},
        1, "engine/core/pool.cpp"),
    "driver code reaching a build tool fails": (
        {"hosttools/setupdb/writer.h": "#pragma once\n",
         "gui/runtime/view.cpp": '  #  include "hosttools/setupdb/writer.h"\n'},
        1, "gui/runtime/view.cpp"),
    "tests may use the platform and test doubles": (
        {"emu/testing/platform.h": "#pragma once\n",
         "hosttools/vfrc/compiler.h": "#pragma once\n",
         "engine/post/testing/screen_fixture.h": "#pragma once\n",
         "engine/core/pool_test.cpp": '#include "emu/testing/platform.h"\n#include "hosttools/vfrc/compiler.h"\n'
                                      '#include "engine/post/testing/screen_fixture.h"\n',
         "engine/forms/testing/forms_fixture.h": '#include "emu/testing/platform.h"\n'},
        0, None),
    "a test still keeps the layers": (
        {"engine/post/screen.h": "#pragma once\n",
         "engine/core/pool_test.cpp": '#include "engine/post/screen.h"\n'},
        1, "engine/core/pool_test.cpp"),
    "driver code reaching a test double fails": (
        {"engine/core/testing/fake_pool.h": "#pragma once\n",
         "engine/post/screen.cpp": '#include "engine/core/testing/fake_pool.h"\n'},
        1, "engine/post/screen.cpp"),
    "system and generated headers are not checked": (
        {"engine/core/pool.cpp": '#include <string.h>\n#include "engine_strings.h"\n#include "gtest/gtest.h"\n'},
        0, None),
}


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


class CheckIncludeLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, (files, status, named) in CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="include_layers_") as root:
                write_tree(root, files)
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                self.assertEqual(run.returncode, status, f"{name}:\n{run.stdout}{run.stderr}")
                if named is None:
                    self.assertEqual(run.stdout, "", name)
                else:
                    self.assertIn(named + ":", run.stdout, name)

    def test_a_wrong_command_line_is_an_error(self):
        run = subprocess.run([sys.executable, CHECK, "--bogus"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)

    def test_a_missing_root_is_an_error(self):
        with tempfile.TemporaryDirectory(prefix="include_layers_") as root:
            run = subprocess.run([sys.executable, CHECK, os.path.join(root, "absent")], capture_output=True, text=True)
            self.assertEqual(run.returncode, 2)


if __name__ == "__main__":
    unittest.main()
