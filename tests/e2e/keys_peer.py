#!/usr/bin/env python3
"""The other parties of keys_network_test.sh, each run in its own network namespace.

  keys_peer.py record SOURCE OUT        the first tagged own report from SOURCE, seen on the
                                        wire of this namespace, written to OUT as hex
  keys_peer.py report KEY ID SERVER     tagged own reports under ID every second, for ever
  keys_peer.py forge SERVER ID TARGET RECORDED   the forgeries; says what each ask got
  keys_peer.py latest KEY ASKER ID SERVER        exit 0 when ID's latest is no forged one
"""
import hashlib
import hmac
import os
import socket
import struct
import sys
import time

PORT = 28695
FORGED = (-33000000, -70000000)  # where no device of the test ever is


def own(account, lat, lon):
    m = b"o" + bytes(7) + account.encode().ljust(16, b"\0")
    m += struct.pack("<iiHHBB", lat, lon, 0, 0, ord("A"), 4)
    return m.ljust(152, b"\0")


def query(account):
    return b"m" + bytes(7) + account.encode().ljust(16, b"\0")


def tagged(message, key, counter, asker=""):
    m = bytearray(message.ljust(152, b"\0"))
    m[48:56] = b"LVTG" + bytes([1, 1, 0, 0])
    m[56:64] = struct.pack("<Q", counter)
    m[64:80] = asker.encode().ljust(16, b"\0")
    m[136:152] = hmac.new(key, bytes(m[:136]), hashlib.sha256).digest()[:16]
    return bytes(m)


def now_ms():
    return int(time.time() * 1000)


def ask(s, server, datagram):
    s.settimeout(3)
    s.sendto(datagram, (server, PORT))
    try:
        return s.recv(1000)
    except socket.timeout:
        return None


def record(source, out):
    sniffer = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0800))
    deadline = time.monotonic() + 120
    sniffer.settimeout(1)
    while time.monotonic() < deadline:
        try:
            frame = sniffer.recv(2048)
        except socket.timeout:
            continue
        ip = frame[14:]
        if len(ip) < 20 or ip[9] != 17 or socket.inet_ntoa(ip[12:16]) != source:
            continue
        udp = ip[(ip[0] & 15) * 4:]
        payload = udp[8:]
        if struct.unpack(">H", udp[2:4])[0] == PORT and len(payload) == 152 and \
                payload[0:1] == b"o" and payload[48:52] == b"LVTG":
            with open(out + ".part", "w") as f:
                f.write(payload.hex())
            os.rename(out + ".part", out)
            return 0
    return 1


def report(key, account, server):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    i = 0
    while True:
        s.sendto(tagged(own(account, 51000000 + i, 4000000), key, now_ms()), (server, PORT))
        i += 1
        time.sleep(1)


def forge(server, account, target, recorded):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("0.0.0.0", PORT))
    s.sendto(own(account, *FORGED), (server, PORT))
    print("own report as %s without a tag: sent" % account)
    s.sendto(tagged(own(account, *FORGED), os.urandom(32), now_ms()), (server, PORT))
    print("own report as %s under a wrong key: sent" % account)
    s.sendto(bytes.fromhex(open(recorded).read().strip()), (server, PORT))
    print("%s's recorded own report sent again: sent" % account)
    answer = ask(s, server, query(target))
    zeros = answer is not None and len(answer) == 152 and answer[24:48] == bytes(24)
    print("ask as %s without the key: %s" % (account, "not located yet" if zeros else repr(answer)))
    return 0


def latest(key, asker, account, server):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    answer = ask(s, server, tagged(query(account), key, now_ms(), asker))
    if answer is None or len(answer) != 152:
        print("no answer")
        return 1
    lat, lon = struct.unpack("<ii", answer[24:32])
    print("%s's latest: %d %d" % (account, lat, lon))
    return 0 if (lat, lon) != (0, 0) and (lat, lon) != FORGED else 1


if __name__ == "__main__":
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "record":
        sys.exit(record(*args))
    if mode == "report":
        sys.exit(report(bytes.fromhex(args[0]), args[1], args[2]))
    if mode == "forge":
        sys.exit(forge(*args))
    if mode == "latest":
        sys.exit(latest(bytes.fromhex(args[0]), args[1], args[2], args[3]))
    sys.exit("unknown mode " + mode)
