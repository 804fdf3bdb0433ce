// The append with its file I/O. A file that is as the last append left it (track_memory.h) is
// checked with a few hundred bytes read and appended to at once; any other is walked in chunks
// of a fixed size, so neither the time of an unchanged file's append nor the memory of any
// append grows with the file. Then only what changes is written: the new records, the symbols
// that drop to 17, and the count, in that order and with a flush before the count, so that a
// cut-off append never leaves a count that promises a record the file does not hold.
//
// Points that reach the same file together share its open, walk and flush: the flush waits for
// the disk, which can take from a tenth of a millisecond to hundreds, and one wait per point
// would let datagrams pile up in the socket until it drops them.
#include "tracklog/track_file.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "module/host_status.h"
#include "module/module_state.h"
#include "tracklog/track_format.h"
#include "tracklog/track_memory.h"

namespace {

// A cold walk reads this much at a time: large enough that the system calls cost little beside
// the copying, small enough for a handheld's memory.
constexpr size_t kTrackChunkBytes = 64 << 10;

// Symbols of 24 and above held until the record is written. A file this module wrote has one; a
// foreign file with more has the first ones demoted during the walk, before its record is
// written, which never makes the count promise anything.
constexpr size_t kHeldDemotions = 16;

struct OpenTrackFile {
    FileHandle handle = kNoFile;
    OpenTrackFile() = default;
    OpenTrackFile(const OpenTrackFile&) = delete;
    OpenTrackFile& operator=(const OpenTrackFile&) = delete;
    ~OpenTrackFile() { close(); }
    void close() {
        if (handle != kNoFile)
            platformCloseFile(handle);
        handle = kNoFile;
    }
};

bool writeAt(FileHandle file, uint64_t offset, const uint8_t* bytes, size_t size) {
    return platformSeekFile(file, static_cast<int64_t>(offset), FileOrigin::Begin) &&
           platformWriteFile(file, bytes, static_cast<uint32_t>(size)) ==
               static_cast<int32_t>(size);
}

// Exactly `size` bytes at `offset`, or false.
bool readExactly(FileHandle file, uint64_t offset, uint8_t* bytes, size_t size) {
    size_t got = 0;
    while (got < size) {
        int32_t n = platformReadFileAt(file, offset + got, bytes + got,
                                       static_cast<uint32_t>(size - got));
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

struct Demotions {
    FileHandle file;
    uint64_t at[kHeldDemotions];
    size_t count;
};

// Stops at the first write that does not go through whole.
bool writeDemotions(Demotions& d) {
    uint8_t demoted[4];
    putLe32(demoted, kTrackPointSymbol);
    for (size_t i = 0; i < d.count; ++i) {
        if (!writeAt(d.file, d.at[i], demoted, sizeof demoted))
            return false;
    }
    d.count = 0;
    return true;
}

bool holdDemotion(void* context, uint64_t symbolOffset) {
    Demotions& d = *static_cast<Demotions*>(context);
    if (d.count == kHeldDemotions && !writeDemotions(d))
        return false;
    d.at[d.count++] = symbolOffset;
    return true;
}

int32_t readFromFile(void* context, uint64_t offset, uint8_t* buffer, uint32_t size) {
    return platformReadFileAt(*static_cast<FileHandle*>(context), offset, buffer, size);
}

// The walk of a file not known to be as it was left.
TrackWalk walkFromDisk(FileHandle file, Demotions& demotions) {
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kTrackChunkBytes]);
    TrackSource source{readFromFile, &file};
    return walkTrackSource(source, chunk.get(), kTrackChunkBytes, holdDemotion, &demotions);
}

// True when the file is the one the last append left: the same stamp, and the head and the
// newest record as written then. Reads 68 bytes and the newest record.
bool asLeft(FileHandle file, const RememberedTrackFile& was) {
    FileStamp now;
    if (!platformFileStamp(was.path, &now) || !(now == was.stamp))
        return false;
    uint8_t head[kTrackRecordsOffset];
    uint8_t newest[kNewestRecordMax];
    return readExactly(file, 0, head, sizeof head) &&
           std::memcmp(head, was.head, sizeof head) == 0 &&
           readExactly(file, was.recordsEnd - was.newestLength, newest, was.newestLength) &&
           std::memcmp(newest, was.newest, was.newestLength) == 0;
}

// What a walk would have found in a file left as `was`.
TrackWalk walkRemembered(const RememberedTrackFile& was, Demotions& demotions) {
    TrackWalk walk{};
    walk.head = readTrackHead(was.head, sizeof was.head);
    walk.wholeRecords = was.count;
    walk.recordsEnd = was.recordsEnd;
    demotions.at[0] = was.recordsEnd - 4;
    demotions.count = 1;
    return walk;
}

// The file's new head and newest record, for the next append.
void remember(const std::u16string& path, const TrackWalk& walk, const TrackAppend& append) {
    RememberedTrackFile* file = rememberTrackFile(path.c_str());
    size_t recordLength = append.bytes.size() - append.recordAt;
    if (file == nullptr || recordLength > kNewestRecordMax ||
        !platformFileStamp(path.c_str(), &file->stamp))
        return;
    if (append.writeAt == 0)
        std::memcpy(file->head, append.bytes.data(), kTrackHeaderBytes);
    else
        std::memcpy(file->head, walk.head.header, kTrackHeaderBytes);
    putLe32(file->head + kTrackCountOffset, static_cast<uint32_t>(append.newCount));
    file->count = append.newCount;
    file->recordsEnd = append.writeAt + append.bytes.size();
    file->newestLength = static_cast<uint32_t>(recordLength);
    std::memcpy(file->newest, append.bytes.data() + append.recordAt, recordLength);
    file->known = true;
}

// A point as its file gets it: the coordinates tenfold and the symbol of a newest point.
struct FileRecord {
    const char* baseName;  // the point's own: names that differ in case share a file
    LocalTime receivedAt;
    int32_t longitude;
    int32_t latitude;
    uint32_t symbol;
};

// How far an append's writes went.
enum class AppendWritten {
    RecordCut,  // the first write (the first record, after the head when that comes too) fell short
    CountLeft,  // records are there, but a demotion, the count or the flush failed
    Part,       // a full disk took the first records whole and not the rest: those are counted
    Whole,
};

// The records of `append` that a write of its first `written` bytes holds whole.
size_t wholeRecordsIn(const TrackAppend& append, size_t written) {
    size_t whole = 0;
    while (whole < append.recordEnds.size() && append.recordEnds[whole] <= written)
        ++whole;
    return whole;
}

// What a write that fell short says: a full disk, or another failure. Asked at once: any later
// call of the platform may change the answer.
AppendFailure writeFailure() {
    return platformLastFileError() == FileError::DiskFull ? AppendFailure::DiskFull
                                                          : AppendFailure::WriteFailed;
}

// What an append's writes kept: its records that are on the disk and counted, and why the others
// are not (for the hosts' status).
struct AppendKept {
    size_t records;
    AppendFailure failure;
};

// Writes the append. Stops at the first write that does not go through whole, so what is on disk
// never counts a record that is not there. A full disk that cuts the records' write short keeps
// those that reached it whole, as one append per point would have: the last of them becomes the
// file's newest point again (its symbol went out demoted, with a record after it) and the count
// takes them alone. A failed flush still leaves the writes in the system's hands, and the count is
// written all the same: skipping it would drop a record that may well be on the disk.
AppendWritten writeTrackAppend(FileHandle file, const TrackAppend& append,
                               const std::vector<FileRecord>& records, Demotions& demotions,
                               AppendKept* kept) {
    int32_t n = platformSeekFile(file, static_cast<int64_t>(append.writeAt), FileOrigin::Begin)
                    ? platformWriteFile(file, append.bytes.data(),
                                        static_cast<uint32_t>(append.bytes.size()))
                    : -1;
    size_t written = n > 0 ? static_cast<size_t>(n) : 0;
    kept->records = 0;
    kept->failure = written < append.bytes.size() ? writeFailure() : AppendFailure::None;
    size_t whole = wholeRecordsIn(append, written);
    if (whole == 0)
        return AppendWritten::RecordCut;
    size_t missing = append.recordEnds.size() - whole;
    if (missing > 0) {
        uint8_t newest[4];
        putLe32(newest, records[whole - 1].symbol);
        if (!writeAt(file, append.writeAt + append.recordEnds[whole - 1] - 4, newest, 4)) {
            kept->failure = writeFailure();
            return AppendWritten::CountLeft;
        }
    }
    if (!writeDemotions(demotions)) {
        kept->failure = writeFailure();
        return AppendWritten::CountLeft;
    }
    bool flushed = platformFlushFile(file);
    AppendFailure flushFailure = flushed ? AppendFailure::None : writeFailure();
    uint8_t count[4];
    putLe32(count, static_cast<uint32_t>(append.newCount - static_cast<int32_t>(missing)));
    if (!writeAt(file, kTrackCountOffset, count, sizeof count)) {
        kept->failure = writeFailure();
        return AppendWritten::CountLeft;
    }
    if (!flushed) {
        kept->failure = flushFailure;
        return AppendWritten::CountLeft;
    }
    kept->records = whole;
    return missing > 0 ? AppendWritten::Part : AppendWritten::Whole;
}

// The records of `records`, in order, after what the walk found, each named after its own point;
// false when the count cannot grow even by the first.
bool planRecords(const TrackWalk& walk, bool newFile, const std::vector<FileRecord>& records,
                 TrackAppend* append) {
    const FileRecord& first = records.front();
    if (!planTrackAppend(walk, newFile, first.baseName, first.receivedAt, first.longitude,
                         first.latitude, first.symbol, append))
        return false;
    for (size_t i = 1; i < records.size(); ++i) {
        const FileRecord& r = records[i];
        if (!extendTrackAppend(append, r.baseName, r.receivedAt, r.longitude, r.latitude,
                               r.symbol))
            break;  // a full file keeps what fits
    }
    return true;
}

// A file this append made must hold the new-file head and its first record, or not be there:
// left empty (a full disk gives the name but not one byte, memory runs out before the first
// write) or cut inside its head, the next append would take it for a file someone else made and
// give it a header of zeros, so that the day's file would differ for good from every other the
// module makes. Unless kept, it is removed when the append leaves, however it leaves; when even
// that fails (another program opened it in between), the track log remembers it as its own
// unfinished file, which the next append writes as new while nobody else has changed it.
struct NewFileGuard {
    OpenTrackFile& file;
    const std::u16string& path;
    bool active;
    ~NewFileGuard() {
        if (!active)
            return;
        file.close();
        if (!platformDeleteFile(path.c_str()))
            rememberUnfinishedTrackFile(path.c_str());
    }
};

// Why a track file could not be opened: the first open's reason, unless that was only that the
// file is not there yet, when the second's (a missing folder, a full disk ...) tells more.
AppendFailure openFailure(FileError first, FileError second) {
    switch (first == FileError::NotFound ? second : first) {
    case FileError::FolderMissing:
        return AppendFailure::FolderMissing;
    case FileError::InUse:
        return AppendFailure::FileInUse;
    case FileError::AccessDenied:
        return AppendFailure::AccessDenied;
    case FileError::DiskFull:
        return AppendFailure::DiskFull;
    default:
        return AppendFailure::OpenFailed;
    }
}

// How many of a file's records went through whole and are counted, and why the rest did not.
struct RecordsWritten {
    uint32_t written;
    AppendFailure failure;
};

RecordsWritten writeTrackRecords(const std::u16string& path,
                                 const std::vector<FileRecord>& records) {
    // Never CreateAlways: a file held by another program when the first open is tried may be
    // released before the second, and must not be emptied then.
    bool newFile = false;
    OpenTrackFile file;
    AppendFailure notOpened = AppendFailure::None;
    file.handle =
        platformOpenFile(path.c_str(), FileAccess::ReadWrite, FileDisposition::OpenExisting);
    if (file.handle == kNoFile) {
        FileError first = platformLastFileError();
        file.handle =
            platformOpenFile(path.c_str(), FileAccess::ReadWrite, FileDisposition::CreateNew);
        newFile = true;
        if (file.handle == kNoFile)
            notOpened = openFailure(first, platformLastFileError());
    }
    // Whatever becomes of this append, the file is known again only once it went through whole.
    RememberedTrackFile* was = findRememberedTrackFile(path.c_str());
    if (was != nullptr && was->unfinished && file.handle != kNoFile && !newFile)
        newFile = isUnfinishedAsLeft(path.c_str(), *was);
    bool unchanged = was != nullptr && was->known && file.handle != kNoFile && !newFile &&
                     asLeft(file.handle, *was);
    if (was != nullptr)
        was->known = was->unfinished = false;
    if (file.handle == kNoFile)
        return {0, notOpened};
    NewFileGuard made{file, path, newFile};

    Demotions demotions{file.handle, {}, 0};
    TrackWalk walk{};
    if (unchanged)
        walk = walkRemembered(*was, demotions);
    else if (!newFile)
        walk = walkFromDisk(file.handle, demotions);
    TrackAppend append;
    if (walk.failed)
        return {0, AppendFailure::NotATrackFile};
    if (!planRecords(walk, newFile, records, &append))
        return {0, AppendFailure::FileFull};
    AppendKept kept{0, AppendFailure::None};
    AppendWritten written = writeTrackAppend(file.handle, append, records, demotions, &kept);
    made.active = newFile && written == AppendWritten::RecordCut;
    file.close();
    if (written == AppendWritten::Whole)
        remember(path, walk, append);
    // A full file keeps what fits, a full disk what reached it whole: the rest is lost.
    if (kept.failure == AppendFailure::None && kept.records < records.size())
        kept.failure = AppendFailure::FileFull;
    return {static_cast<uint32_t>(kept.records), kept.failure};
}

// The file's record of `point`; false when it cannot have one (a coordinate whose tenfold does
// not fit 32 bits).
bool fileRecordOf(const TrackPoint& point, FileRecord* record) {
    record->baseName = trackBaseName(point.name);
    record->receivedAt = point.receivedAt;
    record->symbol = newestSymbol(point.iconIndex);
    return tenfoldCoordinate(point.longitude, &record->longitude) &&
           tenfoldCoordinate(point.latitude, &record->latitude);
}

char foldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Two points go to one file when they have the same name and day as the device's file systems
// compare names: ignoring case, so "Truck 7" and "TRUCK 7" write one file. The path is the name
// and the date, widened byte by byte, and the date's "(" is the path's last; a byte of 0x80 and
// above widens to U+FF80 and above, where no letter has a case.
bool sameFile(const TrackPoint& a, const TrackPoint& b) {
    if (a.receivedAt.year != b.receivedAt.year || a.receivedAt.month != b.receivedAt.month ||
        a.receivedAt.day != b.receivedAt.day)
        return false;
    const char* x = a.name != nullptr ? a.name : "";
    const char* y = b.name != nullptr ? b.name : "";
    for (; foldCase(*x) == foldCase(*y); ++x, ++y) {
        if (*x == 0)
            return true;
    }
    return false;
}

// Counts `lost` positions of `point`'s file as failed for `reason`, for the hosts' status.
void noteLost(const TrackPoint& point, AppendFailure reason, uint32_t lost) {
    char fileName[kFailedFileNameBytes];
    trackFileName(point.name, point.receivedAt, fileName);
    noteAppendFailure(reason, fileName, lost);
}

// The records of the file of points[first], from every point of that file. A file that fails,
// also for want of memory, fails alone: the others are still written.
void writeTrackFile(const TrackPoint* points, size_t count, size_t first) {
    const TrackPoint& p = points[first];
    size_t ofFile = 0;  // counted without allocating, for a failure of memory
    for (size_t j = first; j < count; ++j)
        ofFile += sameFile(p, points[j]) ? 1 : 0;
    size_t unwritable = 0;
    RecordsWritten result{0, AppendFailure::None};
    try {
        std::vector<FileRecord> records;
        for (size_t j = first; j < count; ++j) {
            FileRecord record;
            if (!sameFile(p, points[j]))
                continue;
            if (fileRecordOf(points[j], &record)) {
                records.push_back(record);
            } else {
                noteLost(points[j], AppendFailure::BadCoordinate, 1);
                ++unwritable;
            }
        }
        if (records.empty())
            return;
        std::u16string path = trackFilePath(moduleState.documentsFolder, p.name, p.receivedAt);
        if (isWritableTrackPath(path, p.name))
            result = writeTrackRecords(path, records);
        else
            result.failure = AppendFailure::BadName;
    } catch (...) {
        // Out of memory, the only thing that throws here: these points are lost as a failed
        // write would lose them. Every file handle was closed on the way out, a file this append
        // made is gone again, and a file whose append broke off is walked again next time.
        result = {0, AppendFailure::NoMemory};
    }
    hostCounters.positionsLogged.fetch_add(result.written, std::memory_order_relaxed);
    if (result.failure != AppendFailure::None)
        noteLost(p, result.failure, static_cast<uint32_t>(ofFile - unwritable - result.written));
}

// Whether an earlier point than points[i] goes to its file: then that file is written (or given
// up) with the earlier one.
bool fileSeenBefore(const TrackPoint* points, size_t i) {
    for (size_t k = 0; k < i; ++k) {
        if (sameFile(points[k], points[i]))
            return true;
    }
    return false;
}

// Each file of the points in turn, in the order of its first point, with the records of all its
// points. Allocates nothing itself, so a failure of memory costs one file. Returns the index of
// the first point whose file `stop` gave up (count when none was).
size_t writeTrackFiles(const TrackPoint* points, size_t count, const std::atomic<bool>* stop) {
    for (size_t i = 0; i < count; ++i) {
        if (fileSeenBefore(points, i))
            continue;
        if (stop != nullptr && *stop)
            return i;
        writeTrackFile(points, count, i);
    }
    return count;
}

}  // namespace

void appendTrackPoint(const char* name, const LocalTime& receivedAt, int32_t latitude,
                      int32_t longitude, int32_t iconIndex) {
    TrackPoint point{name, receivedAt, latitude, longitude, iconIndex};
    appendTrackPoints(&point, 1);
}

bool appendTrackPoints(const TrackPoint* points, size_t count, const std::atomic<bool>* stop) {
    size_t givenUpFrom = writeTrackFiles(points, count, stop);
    // After every file is closed, and whatever became of it; never of a point whose file was
    // given up, as nothing of it is on the disk.
    ModuleState& m = moduleState;
    for (size_t i = 0; i < count; ++i) {
        if (i >= givenUpFrom) {
            size_t k = 0;
            while (!sameFile(points[k], points[i]))
                ++k;
            if (k >= givenUpFrom)
                continue;
        }
        trackFileName(points[i].name, points[i].receivedAt, m.lastTrackFileName);
        platformNotifyHost(m.hostWindow, m.lastTrackFileName);
    }
    return givenUpFrom == count;
}
