"""What the checks of the shipped packages share: the project's version, and
a checker whose named steps run one after the other, each check counted, the
other steps still run when one breaks."""

import os
import re
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read()).group(1)


class StepChecker:
    def __init__(self, log):
        self.failures = 0
        self.log = log

    def check(self, condition, what, detail=None):
        if not condition:
            self.failures += 1
            self.log("FAILED:", what)
            if detail is not None:
                self.log("  ", detail)
        return condition

    def run_steps(self, steps, stop_if_failed=()):
        """Runs the methods named `steps`, each timed and said ok or FAILED;
        stops after a step of `stop_if_failed` that failed."""
        for step in steps:
            before = self.failures
            started = time.monotonic()
            try:
                getattr(self, step)()
            except Exception as error:  # a step that breaks is a failure; the others still run
                self.failures += 1
                self.log("FAILED:", step, "raised", repr(error))
            self.log("%s: %s (%.1f s)" % (step, "ok" if self.failures == before else "FAILED",
                                          time.monotonic() - started))
            if step in stop_if_failed and self.failures != before:
                break

    def verdict(self):
        """Says PASSED or FAILED; the exit status."""
        self.log("PASSED" if self.failures == 0 else "FAILED (%d checks)" % self.failures)
        return 0 if self.failures == 0 else 1
