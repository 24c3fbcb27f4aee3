"""The dev-server program for the test drivers: started on a free loopback port, stopped after."""

import contextlib
import re
import subprocess
import sys
from collections.abc import Iterator

STOP_SECONDS = 10


@contextlib.contextmanager
def running_dev_server(program: str, *options: str, log: list[str] | None = None) -> Iterator[str]:
    """Yields the address the server says it listens on, and stops it when the block ends; the
    lines it printed after the first go into `log` when one is given."""
    server = subprocess.Popen([program, *options, "--port", "0"], stdout=subprocess.PIPE,
                              text=True)
    try:
        line = server.stdout.readline() if server.stdout else ""
        found = re.search(r"listening on (\S+)", line)
        if not found:
            sys.exit(f"the dev server did not say where it listens: {line!r}")
        yield found.group(1)
    finally:
        server.terminate()
        try:
            server.wait(timeout=STOP_SECONDS)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        if log is not None and server.stdout:
            log.extend(server.stdout.read().splitlines())
