"""What the server's tests share: the datagrams of the wire, devices as sockets bound to
addresses of 127.0.0.0/8, a lorvane-server started on a port the system chooses, and the
checks' tally. Each test waits for states, never for a time that happens to be enough."""
import atexit
import re
import shutil
import socket
import struct
import subprocess
import sys
import time

failures = 0


def check(what, ok, detail=""):
    global failures
    print(("ok: " if ok else "FAILED: ") + what + ("" if ok else " " + str(detail)))
    if not ok:
        failures += 1


def finish(name, work):
    """The test's last line, which ctest reads; the work folder is kept when something failed."""
    if failures == 0:
        shutil.rmtree(work, ignore_errors=True)
        print(f"{name}: passed")
    else:
        print(f"{name}: {failures} FAILED (work in {work})")
        sys.exit(1)


def own(account, lat, lon, quality=4):
    """An own report as the module sends it, with relayed values that show where they land."""
    m = b"o" + bytes(7) + account.encode("latin-1").ljust(16, b"\0")
    m += struct.pack("<iiHHBB", lat, lon, 7, 90, ord("A"), quality) + bytes(2)
    m += struct.pack("<h", 12)
    return m.ljust(152, b"\0")


def query(account):
    return b"m" + bytes(7) + account.encode("latin-1").ljust(16, b"\0")


def not_located(account):
    return b"n" + bytes(7) + account.encode("latin-1").ljust(16, b"\0") + bytes(128)


def answer_of(report, account):
    return b"n" + bytes(7) + account.encode("latin-1").ljust(16, b"\0") + report[24:48] + bytes(104)


def wait_for(condition, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


class Server:
    """lorvane-server serve on 127.0.0.1 and a port of the system's choice; its log in log_path."""

    def __init__(self, program, store, log_path, *flags, config=None):
        self.log_path = log_path
        before = ["--config", config] if config else []
        self.process = subprocess.Popen(
            [program, *before, "serve", "--udp", "127.0.0.1:0", "--store", store, "--log-every", "1",
             *flags],
            stdout=subprocess.PIPE, stderr=open(log_path, "a"), text=True)
        # A test that fails with an exception leaves no server running behind it.
        atexit.register(self.kill)
        self.stdout = []
        for line in self.process.stdout:
            self.stdout.append(line)
            found = re.match(r"listening on 127\.0\.0\.1:(\d+)", line)
            if found:
                self.address = ("127.0.0.1", int(found.group(1)))
                return
        raise SystemExit("FAILED: the server did not start: " + open(log_path).read())

    def stop(self):
        """SIGTERM; the exit code, and all it wrote on standard output."""
        self.process.terminate()
        rest, _ = self.process.communicate(timeout=60)
        self.stdout.append(rest)
        return self.process.returncode, "".join(self.stdout)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def log(self):
        return open(self.log_path).read()


class Device:
    """One device: its own address and port, as a module's one socket is."""

    def __init__(self, address):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((address, 0))

    def send(self, to, datagram):
        self.socket.sendto(datagram, to.address)

    def ask(self, to, account, timeout=2.0):
        self.socket.settimeout(timeout)
        self.send(to, query(account))
        try:
            return self.socket.recv(1000)
        except socket.timeout:
            return None
