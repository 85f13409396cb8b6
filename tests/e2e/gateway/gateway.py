#!/usr/bin/python3
"""A stand-in RS-485-Ethernet gateway in front of a serial device (vtk_sim's
pseudo-terminal), listening on 127.0.0.1 only.

  gateway.py --device PTY --mode rtu|mbap [--port N] [--fault F] [--one-master]

rtu: passes the bytes through (a transparent gateway). mbap: speaks Modbus TCP
and RTU on the line, the checksum made and judged by pymodbus (a translating
gateway); no reply from the line is answered with exception 0x0B, as gateways do.
Faults: split (each reply in two segments 30 ms apart), stale (mbap: each reply
preceded, in the same segment, by the previous reply with its transaction
number), silent (takes requests and never answers).
--one-master: a second connection is accepted and closed at once.
Prints "listening PORT" once it listens.
"""
import argparse
import os
import selectors
import socket
import struct
import sys
import termios
import time
import tty

from pymodbus.utilities import computeCRC, checkCRC

ap = argparse.ArgumentParser()
ap.add_argument("--device", required=True)
ap.add_argument("--mode", choices=["rtu", "mbap"], required=True)
ap.add_argument("--port", type=int, default=0)
ap.add_argument("--fault", default="none")
ap.add_argument("--one-master", action="store_true")
args = ap.parse_args()

line = os.open(args.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
tty.setraw(line)
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", args.port))
server.listen(4)
print("listening", server.getsockname()[1], flush=True)

sel = selectors.DefaultSelector()
sel.register(server, selectors.EVENT_READ, "accept")
sel.register(line, selectors.EVENT_READ, "line")
master = None
from_master = b""
previous = None  # (transaction, pdu) of the last reply sent


def send(data):
    if master is None:
        return
    try:
        if args.fault == "split" and len(data) > 2:
            master.sendall(data[: len(data) // 2])
            time.sleep(0.03)
            master.sendall(data[len(data) // 2:])
        else:
            master.sendall(data)
    except OSError:
        pass


def line_reply(timeout):
    """The device's reply: bytes until 10 ms of silence, or b"" after timeout."""
    got = b""
    end = time.monotonic() + timeout
    while True:
        wait = 0.01 if got else max(0.0, end - time.monotonic())
        if not got and wait == 0.0:
            return got
        ready = select_line(wait)
        if not ready:
            if got:
                return got
            continue
        got += os.read(line, 512)


def select_line(wait):
    import select
    r, _, _ = select.select([line], [], [], wait)
    return bool(r)


def mbap_requests():
    """Whole Modbus TCP requests taken from what the master sent."""
    global from_master
    while len(from_master) >= 7:
        tid, proto, length = struct.unpack(">HHH", from_master[:6])
        if proto != 0 or length < 2 or length > 254:
            from_master = b""
            return
        if len(from_master) < 6 + length:
            return
        adu, from_master = from_master[: 6 + length], from_master[6 + length:]
        yield tid, adu[6:]


def mbap_answer(tid, body):
    global previous
    termios.tcflush(line, termios.TCIFLUSH)
    os.write(line, body + struct.pack(">H", computeCRC(body)))
    reply = line_reply(0.2)
    if len(reply) >= 4 and checkCRC(reply[:-2], struct.unpack(">H", reply[-2:])[0]):
        pdu = reply[:-2]
    else:
        pdu = bytes([body[0], body[1] | 0x80, 0x0B])
    out = b""
    if args.fault == "stale" and previous is not None:
        out += struct.pack(">HHH", previous[0], 0, len(previous[1])) + previous[1]
    out += struct.pack(">HHH", tid, 0, len(pdu)) + pdu
    previous = (tid, pdu)
    send(out)


while True:
    for key, _ in sel.select():
        if key.data == "accept":
            conn, _ = server.accept()
            if master is not None and args.one_master:
                conn.close()
                continue
            if master is not None:
                sel.unregister(master)
                master.close()
            master = conn
            master.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            from_master = b""
            sel.register(master, selectors.EVENT_READ, "master")
        elif key.data == "master":
            data = b""
            try:
                data = master.recv(4096)
            except OSError:
                pass
            if not data:
                sel.unregister(master)
                master.close()
                master = None
                continue
            if args.fault == "silent":
                continue
            if args.mode == "rtu":
                os.write(line, data)
            else:
                from_master += data
                for tid, body in list(mbap_requests()):
                    mbap_answer(tid, body)
        elif key.data == "line":
            data = os.read(line, 512)
            while select_line(0.01):
                data += os.read(line, 512)
            if args.mode == "rtu" and args.fault != "silent":
                send(data)
