#!/usr/bin/python3
"""The controller behind a gateway, served by pymodbus: holding registers
200..207 (inputs, status, outputs, transaction number, the two analog outputs,
protocol version 1.2, software version 2.3) and the user functions 100 (read)
and 101 (write) on a 256-byte memory whose cell 10 holds the unit's address.
On 127.0.0.1 only, as a transparent gateway (RTU framer over TCP) or a
translating one (Modbus TCP, the socket framer).

  pymodbus_controller.py --framer rtu|socket [--unit N]

Prints "listening PORT" once it listens.
"""
import argparse
import asyncio
import socket
import struct

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.pdu import ModbusExceptions, ModbusRequest, ModbusResponse
from pymodbus.server import StartAsyncTcpServer

ap = argparse.ArgumentParser()
ap.add_argument("--framer", choices=["rtu", "socket"], required=True)
ap.add_argument("--unit", type=int, default=1)
args = ap.parse_args()

memory = bytearray([0xFF] * 256)
memory[10] = args.unit


class MemoryResponse(ModbusResponse):
    _rtu_byte_count_pos = 4

    def __init__(self, function=100, address=0, data=b"", **kwargs):
        super().__init__(**kwargs)
        self.function_code = function
        self.address = address
        self.data = bytes(data)

    def encode(self):
        return struct.pack(">HB", self.address, len(self.data)) + self.data

    def decode(self, data):
        self.address, count = struct.unpack(">HB", data[:3])
        self.data = data[3:3 + count]


class ReadMemory(ModbusRequest):
    function_code = 100
    _rtu_frame_size = 7

    def __init__(self, address=0, count=0, **kwargs):
        super().__init__(**kwargs)
        self.address, self.count = address, count

    def encode(self):
        return struct.pack(">HB", self.address, self.count)

    def decode(self, data):
        self.address, self.count = struct.unpack(">HB", data[:3])

    def execute(self, _context):
        if self.count > 80:
            return self.doException(ModbusExceptions.IllegalValue)
        if self.address + self.count > 256:
            return self.doException(ModbusExceptions.IllegalAddress)
        return MemoryResponse(100, self.address, memory[self.address:self.address + self.count])


class WriteMemory(ModbusRequest):
    function_code = 101
    _rtu_byte_count_pos = 4

    def __init__(self, address=0, data=b"", **kwargs):
        super().__init__(**kwargs)
        self.address, self.data = address, bytes(data)

    def encode(self):
        return struct.pack(">HB", self.address, len(self.data)) + self.data

    def decode(self, data):
        self.address, count = struct.unpack(">HB", data[:3])
        self.data = bytes(data[3:3 + count])

    def execute(self, _context):
        if len(self.data) > 80:
            return self.doException(ModbusExceptions.IllegalValue)
        if self.address + len(self.data) > 256:
            return self.doException(ModbusExceptions.IllegalAddress)
        memory[self.address:self.address + len(self.data)] = self.data
        return MemoryResponse(101, self.address, self.data)


registers = [0] * 300
registers[206] = 0x0102
registers[207] = 0x0203
unit = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, registers), zero_mode=True)
context = ModbusServerContext(slaves={args.unit: unit}, single=False)

# A free port on loopback, told before the server takes it.
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()


async def main():
    server = await StartAsyncTcpServer(
        context=context,
        address=("127.0.0.1", port),
        framer=ModbusRtuFramer if args.framer == "rtu" else ModbusSocketFramer,
        defer_start=True,
    )
    for request in (ReadMemory, WriteMemory):
        server.decoder.register(request)
    print("listening", port, flush=True)
    await server.serve_forever()


asyncio.run(main())
