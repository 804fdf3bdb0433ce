// The track log: every accepted position becomes a waypoint at the end of the track file of its
// target and day in the documents folder, and the host window is told the file's name.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "module/platform.h"

// Appends one waypoint to "<documentsFolder>\<name>(<month>.<day>.<year>).way", opening the file
// with share mode 0 and creating it (never over an existing one) when it is missing; a file it
// created is removed again when its head and first record do not fit whole (a full disk), so that
// the next append makes it anew with a new file's header. Demotes the symbols of the file's
// earlier newest points to 17; then sets lastTrackFileName to the file's 8-bit name and tells
// hostWindow, also when nothing could be written (file held by another program, a folder that
// does not exist, a name no file can have, a coordinate whose tenfold does not fit 32 bits).
// `latitude` and `longitude` are in message units; the file gets ten times them. `name` is 8-bit
// text, as the lists and the datagrams hold it. Runs on the receiver thread; returns nothing, as
// nobody acts on the outcome, and throws nothing: an append that runs out of memory is a failed
// append.
void appendTrackPoint(const char* name, const LocalTime& receivedAt, int32_t latitude,
                      int32_t longitude, int32_t iconIndex);

// One accepted position for appendTrackPoints: appendTrackPoint's arguments. `name` belongs to
// the caller and must stay until the call returns.
struct TrackPoint {
    const char* name;
    LocalTime receivedAt;
    int32_t latitude;
    int32_t longitude;
    int32_t iconIndex;
};

// Appends each point as appendTrackPoint would, but opens and flushes each file once for all of
// its points: their records in order, the demotions, one flush, the count. Points whose names
// differ only in case go to one file, as the device's file systems name files, each record named
// after its own point. The files end byte for byte as one append per point would leave them, on a
// full disk too: every record that reached the disk whole is counted. Only then is the host told,
// once per point and in their order, each time with that point's file name in lastTrackFileName,
// so no point is told of before its record is on the disk. For the datagrams that wait while one
// file's flush waits for the disk: the next round writes all of them with one flush per file.
//
// `stop` (null: never) is looked at before each file: once it is set (an unload), the files not
// yet begun are given up, and their points are neither written nor told. Returns false when that
// happened.
bool appendTrackPoints(const TrackPoint* points, size_t count,
                       const std::atomic<bool>* stop = nullptr);
