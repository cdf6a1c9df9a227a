#!/usr/bin/env python3
"""Asks the Wayland compositor for an xdg-activation token, as a launcher does
before it starts a program, and prints it. Speaks the Wayland wire protocol
itself (no toolkit): wl_display -> wl_registry -> xdg_activation_v1 ->
xdg_activation_token_v1.commit -> done(token). Exits 1 when the compositor
has no xdg-activation.
"""
import os
import socket
import struct
import sys


def connect():
    name = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
    path = name if name.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], name)
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    return s


def pad(data):
    return data + b"\0" * (-len(data) % 4)


def string(text):
    raw = text.encode() + b"\0"
    return struct.pack("<I", len(raw)) + pad(raw)


def request(s, obj, opcode, args=b""):
    s.sendall(struct.pack("<IHH", obj, opcode, 8 + len(args)) + args)


def events(s):
    buf = b""
    while True:
        while len(buf) >= 8:
            obj, opcode, size = struct.unpack_from("<IHH", buf)
            if len(buf) < size:
                break
            yield obj, opcode, buf[8:size]
            buf = buf[size:]
        chunk = s.recv(65536)
        if not chunk:
            return
        buf += chunk


def read_string(body, at=0):
    length, = struct.unpack_from("<I", body, at)
    text = body[at + 4:at + 4 + length - 1].decode()
    return text, at + 4 + length + (-length % 4)


def main():
    s = connect()
    display, registry, sync, activation, token = 1, 2, 3, 4, 5
    request(s, display, 1, struct.pack("<I", registry))  # get_registry
    request(s, display, 0, struct.pack("<I", sync))  # sync: the globals come first
    stream = events(s)
    bound = False
    for obj, opcode, body in stream:
        if obj == registry and opcode == 0:  # global(name, interface, version)
            name, = struct.unpack_from("<I", body)
            interface, _ = read_string(body, 4)
            if interface == "xdg_activation_v1" and not bound:
                request(s, registry, 0, struct.pack("<I", name) + string(interface) + struct.pack("<II", 1, activation))
                bound = True
        elif obj == sync and opcode == 0:
            break
        elif obj == display and opcode == 0:
            sys.exit("wayland error: " + repr(body))
    if not bound:
        sys.exit("the compositor offers no xdg_activation_v1")
    request(s, activation, 1, struct.pack("<I", token))  # get_activation_token
    request(s, token, 3)  # commit
    for obj, opcode, body in stream:
        if obj == token and opcode == 0:  # done(token)
            print(read_string(body)[0])
            return 0
        if obj == display and opcode == 0:
            sys.exit("wayland error: " + repr(body))
    sys.exit("the compositor closed the connection")


if __name__ == "__main__":
    sys.exit(main())
