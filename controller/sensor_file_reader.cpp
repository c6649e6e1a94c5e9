#include "controller/sensor_file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/small_file.h"

namespace otbor {

SensorFileReader::SensorFileReader(const std::filesystem::path& path,
                                   std::optional<KeptSensorFile>& kept, std::size_t headLength,
                                   const IdentifyFile& identify)
    : kept_(kept), headLength_(headLength) {
    report_.path = path;
    if (!Open(identify)) return;
    lines_.emplace(file_.get(), headLength_);
    if (startEnding_ == KeptSensorFile::Ending::kInsideLine) lines_->Next();
}

// Opens the file only when it is a regular one, without waiting for a writer.
bool SensorFileReader::Open(const IdentifyFile& identify) {
    using File = SensorReport::File;
    const RegularFile opened = OpenRegularFile(report_.path, Links::kFollow);
    switch (opened.outcome) {
    case FileOutcome::kRead:
        break;
    case FileOutcome::kMissing:
        Fail(File::kMissing, opened.error);
        return false;
    case FileOutcome::kLink:
    case FileOutcome::kNotRegular:
        Fail(File::kNotRegular, 0);
        return false;
    case FileOutcome::kUnreadable:
    case FileOutcome::kTooLarge:
        Fail(File::kUnreadable, opened.error);
        return false;
    }
    file_.reset(::fdopen(opened.descriptor, "rb"));
    if (!file_) {
        const int error = errno;
        ::close(opened.descriptor);
        Fail(File::kUnreadable, error);
        return false;
    }
    identity_ = identify(opened.descriptor, opened.status);
    return SkipWhatWasCounted(opened.status.st_size);
}

// A new file in the kept one's place may have its inode, even its length; its birth
// time or its first bytes tell it apart.
bool SensorFileReader::IsTheKeptFile(off_t size) const {
    return kept_ && kept_->identity == identity_ && size >= kept_->readUpTo &&
           FirstBytes(kept_->firstBytes.size()) == kept_->firstBytes;
}

// The kept file, grown since, is read on from where the last reading ended. A different
// file, or the kept one cut back, is new from its first byte.
bool SensorFileReader::SkipWhatWasCounted(off_t size) {
    if (!IsTheKeptFile(size)) return true;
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
    if (!ReadToItsEnd()) return report_;
    const bool deleted = ::unlink(report_.path.c_str()) == 0;
    const int error = errno;
    if (deleted || error == ENOENT) {
        kept_.reset();
        return report_;
    }
    report_.keptError = error;
    KeepWhereReadTo();
    return report_;
}

SensorReport SensorFileReader::LeaveInPlace() {
    if (ReadToItsEnd()) KeepWhereReadTo();
    return report_;
}

bool SensorFileReader::ReadToItsEnd() {
    if (!lines_) return false;
    if (lines_->Failed()) {
        Fail(SensorReport::File::kUnreadable, lines_->Error());
        return false;
    }
    return true;
}

void SensorFileReader::KeepWhereReadTo() {
    const off_t readUpTo = ::ftello(file_.get());
    const auto compared = std::min<off_t>(readUpTo, KeptSensorFile::kFirstBytesCompared);
    kept_ = KeptSensorFile{identity_, FirstBytes(static_cast<std::size_t>(compared)), readUpTo,
                           EndingAt(readUpTo)};
}

// Fewer when the file is shorter or cannot be read there.
std::string SensorFileReader::FirstBytes(std::size_t count) const {
    std::string bytes(count, '\0');
    const ssize_t read = ::pread(::fileno(file_.get()), bytes.data(), count, 0);
    bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    return bytes;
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
