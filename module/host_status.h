// What the module counts and remembers for hosts that ask how it fares (LorvaneGetStatus): counts
// since load of what the receiver and the server link did, and the last track-file append that
// failed, with its reason. Counting is one relaxed atomic add where the event happens, so a host
// that never asks pays nothing else; the failure record is written only when an append fails.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The counts since load, each written by one thread (the receiver, or the host's thread for the
// sends) and read by whoever asks. They wrap at 2^32: a host compares two readings.
struct HostCounters {
    std::atomic<uint32_t> datagramsTaken;        // receiver: every datagram of 1 to 152 bytes
    std::atomic<uint32_t> datagramsDropped;      // receiver: taken and thrown away unused
    std::atomic<uint32_t> positionsLogged;       // receiver: waypoints whose append went through
    std::atomic<uint32_t> appendsFailed;         // receiver: positions whose waypoint was lost
    std::atomic<uint32_t> locateAnswersSent;     // receiver
    std::atomic<uint32_t> locateAnswersRefused;  // receiver: by QVAnswer, the bound, or no fix
    std::atomic<uint32_t> ownReportsSent;        // host's thread
    std::atomic<uint32_t> targetQueriesSent;     // host's thread
    std::atomic<uint32_t> tagsSent;              // host's thread: reports and queries tagged
};

extern HostCounters hostCounters;

inline void countOne(std::atomic<uint32_t>& counter) {
    counter.fetch_add(1, std::memory_order_relaxed);
}

// Why an append of a waypoint failed; the values are the published LORVANE_APPEND_* codes.
enum class AppendFailure : int32_t {
    None = 0,
    FolderMissing = 1,  // the documents folder is not there
    FileInUse = 2,      // another program holds the track file open
    AccessDenied = 3,   // the file or the folder may not be written
    DiskFull = 4,       // the disk took not all of the record
    WriteFailed = 5,    // a write, the flush or the count failed for another reason
    NotATrackFile = 6,  // the file could not be read as a track file
    FileFull = 7,       // the file's count cannot grow
    BadName = 8,        // no file can have the name the target gives
    BadCoordinate = 9,  // a coordinate whose tenfold does not fit 32 bits
    NoMemory = 10,
    OpenFailed = 11,    // the file could not be opened or made, for another reason
};

constexpr size_t kFailedFileNameBytes = 256;

// The last failed append: its reason and the track file's 8-bit name (as the host message gives
// it), "" when none is known.
struct AppendFailureRecord {
    AppendFailure reason;
    char fileName[kFailedFileNameBytes];
};

// Counts `positions` lost in one failed append to the track file `fileName` (null: none known)
// and keeps it as the last failure. Receiver thread.
void noteAppendFailure(AppendFailure reason, const char* fileName, uint32_t positions);

// The last failure kept, copied whole (never half of one being written).
AppendFailureRecord lastAppendFailure();

// Puts every count and the failure back to zero, as at load (the native tests' reset).
void resetHostStatus();
