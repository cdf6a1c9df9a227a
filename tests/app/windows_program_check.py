#!/usr/bin/env python3
"""The recordings of the Windows program test, judged as the Linux program
test judges the Linux program's: two files named Recorded_mm-dd-yy hhnnss.wav,
each one contiguous piece of the played stream bit for bit, beginning within
two buffers before its passage's first loud frame and ending five seconds
(on the buffer grid) after its last loud buffer.

    windows_program_check.py PLAYED.raw OUT_FOLDER"""

import array
import os
import re
import sys
import wave

BUFFER = 2560  # frames of one capture buffer
RATE = 44100
THRESHOLD = 100


def frames(data):
    samples = array.array('h')
    samples.frombytes(data)
    if sys.byteorder != 'little':
        samples.byteswap()
    return samples


def passages(played, gap):
    runs = []
    for f in range(len(played) // 2):
        if abs(played[2 * f]) < THRESHOLD and abs(played[2 * f + 1]) < THRESHOLD:
            continue
        if runs and f - runs[-1][1] < gap:
            runs[-1][1] = f
        else:
            runs.append([f, f])
    return runs


def where_it_differs(played, recorded):
    """Where the recording fits the played stream longest from its first loud
    sample, and how it differs there: a piece replaced in place (some frames
    differ, often zeros) or everything from a lost or doubled frame on."""
    loud = next((i for i, s in enumerate(recorded) if s != 0), None)
    if loud is None:
        return ' (the recording is silent)'
    loud -= loud % 2
    best, best_run = 0, 0
    key = recorded[loud:loud + 2]
    for k in range(0, len(played) - len(recorded) + 1, 2):
        if played[k + loud:k + loud + 2] != key:
            continue
        run = 0
        while loud + run < len(recorded) and played[k + loud + run] == recorded[loud + run]:
            run += 1
        if run > best_run:
            best, best_run = k, run
    if best_run < 2:
        return ' (its first sound is nowhere in the played stream)'
    differ = [i for i in range(len(recorded)) if played[best + i] != recorded[i]]
    zeros = sum(1 for i in differ if recorded[i] == 0)
    return (' (best fit at frame %d of the played stream; there frames %d to %d of its %d differ: '
            '%d samples, %d of them zero)' % (best // 2, differ[0] // 2, differ[-1] // 2, len(recorded) // 2,
                                               len(differ), zeros))


def main():
    played_path, folder = sys.argv[1:3]
    with open(played_path, 'rb') as f:
        played = f.read()
    played_frames = frames(played)
    runs = passages(played_frames, 5 * RATE)
    assert len(runs) == 2, 'the stream should hold two passages, has %d' % len(runs)
    names = sorted(os.listdir(folder))
    failures = []
    if len(names) != 2:
        failures.append('%d recordings, not 2: %s' % (len(names), names))
    for name, (first, last) in zip(names, runs):
        if not re.fullmatch(r'Recorded_\d\d-\d\d-\d\d \d{6}\.wav', name):
            failures.append('%s: not the name of a recording' % name)
        with wave.open(os.path.join(folder, name), 'rb') as w:
            if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (2, 2, RATE):
                failures.append('%s: not 16-bit stereo at 44100 Hz' % name)
                continue
            data = w.readframes(w.getnframes())
        # Where its frames stand in the played stream: one contiguous piece.
        at = played.find(data)
        while at >= 0 and at % 4 != 0:
            at = played.find(data, at + 1)
        if at < 0:
            failures.append('%s: not a piece of the played sound%s' % (name, where_it_differs(played_frames, frames(data))))
            continue
        start = at // 4
        if not (start <= first < start + 2 * BUFFER):
            failures.append('%s: starts at frame %d, its sound at %d' % (name, start, first))
        end = start + len(data) // 4
        sound_end = start + ((last - start) // BUFFER + 1) * BUFFER
        expected_end = sound_end + BUFFER + 5 * RATE // BUFFER * BUFFER
        if end != expected_end:
            failures.append('%s: ends at frame %d, not %d' % (name, end, expected_end))
    for failure in failures:
        print('FAILED:', failure)
    if not failures:
        print('%d recordings, bit for bit as played' % len(names))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
