#!/usr/bin/env python3
"""Writes tmp_ravu.bin: a capture of a 24C02-style serial EEPROM at 0xA0 on an I2C bus.

The bus first writes one byte (memory address 0x08, value 0x5A), then reads eight bytes from
memory address 0x00 with a random read (write-addressed, then a repeated START and
read-addressed), then reads one more byte from the current address. Ten samples per bit;
bits 2 to 15 of every word hold other logic-analyzer channels and are ignored by the decoder.
"""
import random
import struct

SAMPLES_PER_BIT = 10
rng = random.Random(2026)
words = []
scl, sda = 1, 1


def put(new_scl, new_sda, n):
    global scl, sda
    scl, sda = new_scl, new_sda
    for _ in range(n):
        words.append(scl | (sda << 1) | (rng.getrandbits(14) << 2))


def idle(n=20):
    put(1, 1, n)


def bit(value):
    put(0, value, 3)
    put(1, value, 4)
    put(0, value, 3)


def start():
    if not scl:
        put(0, 1, 3)
        put(1, 1, 4)
    put(1, 0, 4)
    put(0, 0, 3)


def stop():
    put(0, 0, 3)
    put(1, 0, 4)
    put(1, 1, 3)


def byte(value, answer):
    for b in range(7, -1, -1):
        bit((value >> b) & 1)
    bit(answer)  # 0 = ACK, 1 = NACK


ACK, NACK = 0, 1
idle()
start(); byte(0xA0, ACK); byte(0x08, ACK); byte(0x5A, ACK); stop()
idle()
data = [0x49, 0x32, 0x43, 0x2D, 0x44, 0x45, 0x43, 0x21]
start(); byte(0xA0, ACK); byte(0x00, ACK)
start(); byte(0xA1, ACK)
for i, value in enumerate(data):
    byte(value, NACK if i == len(data) - 1 else ACK)
stop()
idle()
start(); byte(0xA1, ACK); byte(0x5A, NACK); stop()
idle()

with open("tmp_ravu.bin", "wb") as f:
    f.write(struct.pack("<%dH" % len(words), *words))
