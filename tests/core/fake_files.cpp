// Real files behind the file functions of module/platform.h (see fake_files.h). One lock over the
// tables: the module may call in from its receiver thread while a test looks on.
#include "tests/core/fake_files.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <mutex>
#include <random>

#include "module/module_state.h"
#include "tests/core/fake_platform.h"
#include "tracklog/track_memory.h"

// The one FakeFiles record every fake function reads and writes. resetFakeFiles replaces it whole,
// and most functions below reach it only while FakeCall holds the lock.
FakeFiles fakeFiles;

namespace {

// The descriptor behind a handle, with the real path it was opened by. isOpen and the event log go
// by that path, not by the descriptor.
struct OpenFile {
    int fd;
    std::string path;
};

// One non-recursive mutex over openFiles, nextHandle and fakeFiles. A function holding it must not
// call another function that takes it, so the helpers and realPath take no lock of their own.
std::mutex lock;
// How many FakeCall scopes this thread is in; insideFakeFiles reports whether it is above zero.
thread_local int callDepth = 0;
// What platformLastFileError gives: set by the opens and writes that fail, per thread as the
// platform's own last error is.
thread_local FileError lastFileError = FileError::Other;

// Maps an errno value to the platform's FileError. Any value not listed here, 0 included, gives
// Other.
FileError fileErrorOf(int error) {
    switch (error) {
    case ENOENT: return FileError::NotFound;
    case ENOTDIR: return FileError::FolderMissing;
    case EACCES: case EPERM: case EROFS: return FileError::AccessDenied;
    case ENOSPC: return FileError::DiskFull;
    case EEXIST: return FileError::Exists;
    default: return FileError::Other;
    }
}

// A missing file in a missing folder is the folder's fault, as the platform says.
FileError openErrorOf(const std::string& path, int error) {
    // For example, opening <root>/Gone/x.way when Gone does not exist gives FolderMissing rather
    // than NotFound.
    if (error == ENOENT && !std::filesystem::is_directory(std::filesystem::path(path).parent_path()))
        return FileError::FolderMissing;
    return fileErrorOf(error);
}

// Every function of the fake holds the lock for its whole call and says that it is inside the
// fake (see insideFakeFiles).
struct FakeCall {
    // As a member, the guard locks before the constructor body runs and unlocks after the
    // destructor body, so callDepth is above zero only while the lock is held.
    std::lock_guard<std::mutex> hold{lock};
    FakeCall() { ++callDepth; }
    ~FakeCall() { --callDepth; }
};

// Maps handles to open descriptors. nextHandle only grows and resetFakeFiles leaves it alone, so a
// closed handle's number is not handed out again within the process.
std::map<FileHandle, OpenFile> openFiles;
FileHandle nextHandle = 1;

// Encodes one code point as one to four UTF-8 bytes, chosen by its range. For example, U+00E9
// becomes 0xC3 0xA9: 0xC0|(0xE9>>6) and 0x80|(0xE9&0x3F).
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A linear scan of the open handles by real path. This is share mode 0: a second open of a path
// opened here is refused with InUse.
bool isOpen(const std::string& path) {
    for (const auto& [handle, file] : openFiles)
        if (file.path == path)
            return true;
    return false;
}

// Another program's hold on `path`; each open attempt uses one up.
bool heldElsewhere(const std::string& path, bool isOpenAttempt) {
    // held maps a path to the open attempts it still blocks. Only a positive count counts down, so
    // -1 (or 0) blocks until releaseFile. With holdFile(p, 2), the first and second opens are
    // refused and the entry is erased on the second; the third open goes through. Replace and
    // delete pass false, so they are refused without using an attempt.
    auto it = fakeFiles.held.find(path);
    if (it == fakeFiles.held.end())
        return false;
    if (isOpenAttempt && it->second > 0 && --it->second == 0)
        fakeFiles.held.erase(it);
    return true;
}

// -1 for an unknown handle, so the system call made with it fails on a bad descriptor.
int fdOf(FileHandle file) {
    auto it = openFiles.find(file);
    return it == openFiles.end() ? -1 : it->second.fd;
}

// Empty for an unknown handle, so an event then records an empty path.
std::string pathOf(FileHandle file) {
    auto it = openFiles.find(file);
    return it == openFiles.end() ? std::string() : it->second.path;
}

}  // namespace

// Takes no lock; it walks events as they stand.
std::vector<std::string> flushedPaths() {
    std::vector<std::string> paths;
    for (const FileEvent& e : fakeFiles.events)
        if (e.kind == FileEvent::Flush)
            paths.push_back(e.path);
    return paths;
}

// The entry of `path`'s folder whose name equals its last part ignoring ASCII case, or `path`
// itself when there is none (or the path names an entry as it is).
std::string sameNameIgnoringCase(const std::string& path) {
    std::error_code error;
    std::filesystem::path p(path);
    // There is no search when the path names an entry exactly or its folder is not a directory.
    if (std::filesystem::exists(p, error) || !std::filesystem::is_directory(p.parent_path(), error))
        return path;
    // Only ASCII letters are folded. Other bytes, including each byte of a multi-byte UTF-8
    // character, must match exactly.
    auto fold = [](std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return text;
    };
    std::string wanted = fold(p.filename().string());
    // When several entries fold to the same name, the first in directory order wins. Only the last
    // part of the path is matched this way.
    for (const auto& entry : std::filesystem::directory_iterator(p.parent_path(), error)) {
        if (fold(entry.path().filename().string()) == wanted)
            return entry.path().string();
    }
    return path;
}

// Appends the UTF-16 path to the root as UTF-8, turning backslashes into slashes. The root has no
// trailing slash, so the path must begin with one. A high surrogate followed by a low one
// combines: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate becomes
// U+FFFD.
std::string realPath(const char16_t* path) {
    std::string out = fakeFiles.root;
    for (const char16_t* p = path; *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (*++p - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        appendUtf8(out, c == u'\\' ? u'/' : c);
    }
    return sameNameIgnoringCase(out);
}

// Replaces holds, faults, events, the clock and the notifications. openFiles and nextHandle stay
// as they are, so handles left open survive and still count in openFileCount.
void resetFakeFiles(const std::string& root) {
    FakeCall call;
    fakeFiles = FakeFiles{};
    fakeFiles.root = root;
}

// The key is the path as realPath resolves it at this moment, which is the form platformOpenFile
// compares against.
void holdFile(const char16_t* path, int opens) {
    FakeCall call;
    fakeFiles.held[realPath(path)] = opens;
}

void releaseFile(const char16_t* path) {
    FakeCall call;
    fakeFiles.held.erase(realPath(path));
}

bool insideFakeFiles() { return callDepth > 0; }

int openFileCount() {
    FakeCall call;
    return static_cast<int>(openFiles.size());
}

// The process id and a random number keep tests and test processes that run side by side out of
// one another's folders.
std::string makeTestRoot() {
    std::random_device random;
    std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        ("lorvane-files-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(root / "My Documents");
    std::filesystem::create_directories(root / "Windows");
    return root.string();
}

// Errors are ignored, so a root that is already gone is not a failure.
void removeTestRoot(const std::string& root) {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

// These fixture helpers touch the disk directly, without the lock. They add nothing to opened or
// events and use no budget or disk space.
bool realFileExists(const char16_t* path) {
    return std::filesystem::exists(realPath(path));
}

std::vector<uint8_t> readRealFile(const char16_t* path) {
    std::ifstream in(realPath(path), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

void writeRealFile(const char16_t* path, const std::vector<uint8_t>& bytes) {
    // Truncates and replaces the whole content. The folder must already exist, or nothing is
    // written.
    std::ofstream out(realPath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// UTIME_OMIT leaves the access time unchanged. The nanosecond count splits into seconds and a
// remainder: 1500000000 becomes 1 s and 500000000 ns. Failures are not reported.
void setRealFileLastWrite(const char16_t* path, uint64_t lastWrite) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(lastWrite / 1000000000u);
    times[1].tv_nsec = static_cast<long>(lastWrite % 1000000000u);
    ::utimensat(AT_FDCWD, realPath(path).c_str(), times, 0);
}

// The order of checks matters. The attempt is recorded first, then the open-everything fault.
// CreateNew on an existing file gives Exists before any hold is considered, and spends no hold
// attempt. Only then are holds and this fake's own opens checked.
FileHandle platformOpenFile(const char16_t* path, FileAccess access, FileDisposition disposition) {
    FakeCall call;
    std::string real = realPath(path);
    fakeFiles.opened.push_back(real);
    if (fakeFiles.failEveryOpen) {
        lastFileError = FileError::Other;
        return kNoFile;
    }
    // As the platform: a file that is there is found there first, held or not.
    if (disposition == FileDisposition::CreateNew && std::filesystem::exists(real)) {
        lastFileError = FileError::Exists;
        return kNoFile;
    }
    // heldElsewhere runs first, so a held path uses up an attempt even when it is also open here.
    if (heldElsewhere(real, true) || isOpen(real)) {
        lastFileError = FileError::InUse;
        return kNoFile;
    }
    int flags = access == FileAccess::Read    ? O_RDONLY
                : access == FileAccess::Write ? O_WRONLY
                                              : O_RDWR;
    // Any other disposition adds no creation flag, so a missing file fails with ENOENT.
    if (disposition == FileDisposition::CreateNew)
        flags |= O_CREAT | O_EXCL;
    else if (disposition == FileDisposition::CreateAlways)
        flags |= O_CREAT | O_TRUNC;
    // The mode 0644 matters only when O_CREAT makes a file.
    int fd = ::open(real.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        lastFileError = openErrorOf(real, errno);
        return kNoFile;
    }
    // A handle is stored only after the system open succeeds.
    openFiles[nextHandle] = {fd, real};
    return nextHandle++;
}

// How much of a read of `size` bytes the read budget lets through; 0 when the budget is spent.
static uint32_t readAllowed(uint32_t size) {
    // A negative budget means no limit. With budget 10 and size 64, 10 bytes are let through; with
    // budget 0, nothing is.
    if (fakeFiles.readBudget < 0 || fakeFiles.readBudget >= int64_t(size))
        return size;
    return static_cast<uint32_t>(fakeFiles.readBudget);
}

// Counts what a read took, from the read budget too.
static int32_t countRead(ssize_t n) {
    // Only bytes actually read count: 0 at end of file and -1 change neither counter.
    if (n > 0) {
        fakeFiles.bytesRead += n;
        if (fakeFiles.readBudget >= 0)
            fakeFiles.readBudget -= n;
    }
    return static_cast<int32_t>(n);
}

int32_t platformReadFile(FileHandle file, void* buffer, uint32_t size) {
    FakeCall call;
    uint32_t allowed = readAllowed(size);
    // A read of zero bytes still goes through with a spent budget. A larger one fails before the
    // file is touched.
    if (allowed == 0 && size > 0)
        return -1;
    // A read cut short by the budget returns fewer bytes, and the next read then fails.
    return countRead(::read(fdOf(file), buffer, allowed));
}

int32_t platformReadFileAt(FileHandle file, uint64_t offset, void* buffer, uint32_t size) {
    FakeCall call;
    uint32_t allowed = readAllowed(size);
    if (allowed == 0 && size > 0)
        return -1;
    // pread leaves the file position where it was.
    return countRead(::pread(fdOf(file), buffer, allowed, static_cast<off_t>(offset)));
}

bool platformFileStamp(const char16_t* path, FileStamp* stamp) {
    FakeCall call;
    struct stat info;
    // Goes by path, so it works on files that are not open. When the path is missing, `stamp` is
    // left untouched.
    if (::stat(realPath(path).c_str(), &info) != 0)
        return false;
    stamp->size = static_cast<uint64_t>(info.st_size);
    stamp->lastWrite = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                       static_cast<uint64_t>(info.st_mtim.tv_nsec);
    return true;
}

int32_t platformWriteFile(FileHandle file, const void* bytes, uint32_t size) {
    FakeCall call;
    // Lets through the least of `size`, the write budget, and the room left: the bytes past the
    // position (overwritten for free) plus diskSpace. For example, a 100-byte file at position 90
    // with diskSpace 5, asked for 20: had is 10, 15 bytes are written, diskSpace drops to 0, and
    // DiskFull is set.
    int64_t allowed = size;
    if (fakeFiles.writeBudget >= 0 && fakeFiles.writeBudget < allowed)
        allowed = fakeFiles.writeBudget;
    off_t at = ::lseek(fdOf(file), 0, SEEK_CUR);
    struct stat info {};
    ::fstat(fdOf(file), &info);
    int64_t had = info.st_size > at ? info.st_size - at : 0;  // bytes overwritten for free
    if (fakeFiles.diskSpace >= 0 && had + fakeFiles.diskSpace < allowed)
        allowed = had + fakeFiles.diskSpace;
    // When nothing is allowed, no system call is made and 0 is returned.
    ssize_t written = allowed > 0 ? ::write(fdOf(file), bytes, static_cast<size_t>(allowed)) : 0;
    if (written > 0 && fakeFiles.writeBudget >= 0)
        fakeFiles.writeBudget -= written;
    if (written > had && fakeFiles.diskSpace >= 0)
        fakeFiles.diskSpace -= written - had;
    // The error is set only on a short write; a full write leaves the previous value in place.
    if (written < static_cast<ssize_t>(size))  // a spent budget or a full disk
        lastFileError = written < 0 ? fileErrorOf(errno) : FileError::DiskFull;
    // The offset logged is the position before the write.
    if (written > 0)
        fakeFiles.events.push_back({FileEvent::Write, pathOf(file), at, written});
    return static_cast<int32_t>(written);
}

bool platformSeekFile(FileHandle file, int64_t offset, FileOrigin origin) {
    FakeCall call;
    int whence = origin == FileOrigin::Begin     ? SEEK_SET
                 : origin == FileOrigin::Current ? SEEK_CUR
                                                 : SEEK_END;
    // Fails for an unknown handle, since the descriptor is then -1.
    return ::lseek(fdOf(file), offset, whence) >= 0;
}

int64_t platformFileSize(FileHandle file) {
    FakeCall call;
    struct stat info;
    return ::fstat(fdOf(file), &info) == 0 ? info.st_size : -1;
}

bool platformFlushFile(FileHandle file) {
    // The flush is logged and counted even when failFlush or flushDoesNothing then decides its
    // result.
    if (fakeFiles.duringFlush != nullptr)
        fakeFiles.duringFlush();  // outside the fake's lock: it may call back in
    FakeCall call;
    fakeFiles.events.push_back({FileEvent::Flush, pathOf(file), 0, 0});
    ++fakeFiles.flushes;
    if (fakeFiles.failFlush)
        return false;
    // flushDoesNothing skips fsync and still reports success.
    return fakeFiles.flushDoesNothing || ::fsync(fdOf(file)) == 0;
}

void platformCloseFile(FileHandle file) {
    FakeCall call;
    auto it = openFiles.find(file);
    // An unknown handle is ignored, so closing twice does nothing the second time.
    if (it == openFiles.end())
        return;
    ::close(it->second.fd);
    openFiles.erase(it);
}

bool platformReplaceFile(const char16_t* replacement, const char16_t* existing) {
    FakeCall call;
    std::string from = realPath(replacement), to = realPath(existing);
    // Refused when either path is open here or held, without using any hold attempt. rename then
    // puts the replacement in the place of `existing`.
    if (fakeFiles.failReplace || isOpen(from) || isOpen(to) || heldElsewhere(from, false) ||
        heldElsewhere(to, false))
        return false;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    // The event records the path that was replaced, not the replacement.
    fakeFiles.events.push_back({FileEvent::Replace, to, 0, 0});
    return true;
}

FileError platformLastFileError() { return lastFileError; }

bool platformDeleteFile(const char16_t* path) {
    FakeCall call;
    std::string real = realPath(path);
    // Like replace, refused for an open or held path without using a hold attempt.
    if (fakeFiles.failDelete || isOpen(real) || heldElsewhere(real, false))
        return false;
    struct stat info {};
    // A deleted file's bytes go back to the disk space before the unlink.
    if (fakeFiles.diskSpace >= 0 && ::stat(real.c_str(), &info) == 0)
        fakeFiles.diskSpace += info.st_size;
    return ::unlink(real.c_str()) == 0;
}

void platformNotifyHost(void* hostWindow, const char* trackFileName) {
    FakeCall call;
    // Records how many flushes had happened by then, so a test can check that the track file was
    // flushed before the host was told.
    fakeFiles.notifications.push_back({hostWindow, trackFileName, fakeFiles.flushes});
}

LocalTime platformLocalTime() {
    FakeCall call;
    return fakeFiles.now;
}

// The fake platform is reset first because it zeroes moduleState, documents folder included. The
// folder is therefore written last, after the root, the files, the clock and forgetTrackFiles.
std::string startTrackFiles(LocalTime now) {
    resetFakePlatform();
    std::string root = makeTestRoot();
    resetFakeFiles(root);
    fakeFiles.now = now;
    forgetTrackFiles();
    const std::u16string folder = u"\\My Documents";
    // Copies the 13 characters and the terminating zero, so documentsFolder must hold at least 14
    // units.
    std::copy(folder.c_str(), folder.c_str() + folder.size() + 1, moduleState.documentsFolder);
    return root;
}
