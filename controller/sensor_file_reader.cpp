#include "controller/sensor_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace otbor {

SensorFileReader::SensorFileReader(const std::filesystem::path& path,
                                   std::optional<KeptSensorFile>& kept, std::size_t headLength)
    : kept_(kept), headLength_(headLength) {
    report_.path = path;
    if (!Open()) return;
    lines_.emplace(file_.get(), headLength_);
    if (startEnding_ == KeptSensorFile::Ending::kInsideLine) lines_->Next();
}

// Opens the file only when it is a regular one, without waiting for a writer.
bool SensorFileReader::Open() {
    using File = SensorReport::File;
    const char* path = report_.path.c_str();
    struct stat byPath {};
    if (::stat(path, &byPath) != 0) {
        const int error = errno;
        Fail(error == ENOENT || error == ENOTDIR ? File::kMissing : File::kUnreadable, error);
        return false;
    }
    if (!S_ISREG(byPath.st_mode)) {
        Fail(File::kNotRegular, 0);
        return false;
    }
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        Fail(error == ENOENT ? File::kMissing : File::kUnreadable, error);
        return false;
    }
    file_.reset(::fdopen(descriptor, "rb"));
    if (!file_) {
        const int error = errno;
        ::close(descriptor);
        Fail(File::kUnreadable, error);
        return false;
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        file_.reset();
        Fail(File::kNotRegular, 0);  // replaced between the two looks
        return false;
    }
    device_ = opened.st_dev;
    inode_ = opened.st_ino;
    return SkipWhatWasCounted(opened.st_size);
}

// The kept file, grown since, is read on from where the last reading ended. A different
// file, or the kept one cut back, is new from its first byte.
bool SensorFileReader::SkipWhatWasCounted(off_t size) {
    if (!kept_ || kept_->device != device_ || kept_->inode != inode_ || size < kept_->readUpTo) {
        return true;
    }
    if (::fseeko(file_.get(), kept_->readUpTo, SEEK_SET) != 0) {
        Fail(SensorReport::File::kUnreadable, errno);
        return false;
    }
    startedAt_ = kept_->readUpTo;
    startEnding_ = kept_->ending;
    if (startEnding_ == KeptSensorFile::Ending::kCr) {
        const int next = std::fgetc(file_.get());
        if (next != '\n' && next != EOF) std::ungetc(next, file_.get());
    }
    return true;
}

void SensorFileReader::Fail(SensorReport::File file, int error) {
    report_.file = file;
    report_.error = error;
    // Whatever is found there later is another file.
    if (file == SensorReport::File::kMissing || file == SensorReport::File::kNotRegular) {
        kept_.reset();
    }
}

SensorReport SensorFileReader::Finish() {
    if (!lines_) return report_;
    if (lines_->Failed()) {
        Fail(SensorReport::File::kUnreadable, lines_->Error());
        return report_;
    }
    const off_t readUpTo = ::ftello(file_.get());
    const bool deleted = ::unlink(report_.path.c_str()) == 0;
    const int error = errno;
    if (deleted || error == ENOENT) {
        kept_.reset();
        return report_;
    }
    report_.keptError = error;
    kept_ = KeptSensorFile{device_, inode_, readUpTo, EndingAt(readUpTo)};
    return report_;
}

KeptSensorFile::Ending SensorFileReader::EndingAt(off_t offset) const {
    if (offset == startedAt_) return startEnding_;
    char last = 0;
    if (::pread(::fileno(file_.get()), &last, 1, offset - 1) != 1) {
        return KeptSensorFile::Ending::kLineEnd;
    }
    if (last == '\r') return KeptSensorFile::Ending::kCr;
    if (last == '\n') return KeptSensorFile::Ending::kLineEnd;
    return KeptSensorFile::Ending::kInsideLine;
}

}  // namespace otbor
