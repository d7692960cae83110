# Writes the fixtures' tune as a Standard MIDI File at the path given: one
# track, four quarter notes (C, E, G, C) at 120 beats a minute (0.5 s each),
# with mido.
import sys

import mido

song = mido.MidiFile(ticks_per_beat=96)
track = mido.MidiTrack()
song.tracks.append(track)
track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
track.append(mido.Message("program_change", program=0, time=0))
for note in (60, 64, 67, 72):
    track.append(mido.Message("note_on", note=note, velocity=100, time=0))
    track.append(mido.Message("note_off", note=note, velocity=0, time=96))
track.append(mido.MetaMessage("end_of_track", time=0))
song.save(sys.argv[1])
