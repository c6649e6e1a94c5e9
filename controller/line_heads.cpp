#include "controller/line_heads.h"

#include <algorithm>
#include <cerrno>

namespace otbor {
namespace {

const char* FindLineEnd(const char* from, const char* to) {
    return std::find_if(from, to, [](char c) { return c == '\r' || c == '\n'; });
}

}  // namespace

LineHeads::LineHeads(std::FILE* file, std::size_t headLength, std::size_t chunkSize)
    : file_(file), headLength_(headLength), chunk_(std::max<std::size_t>(chunkSize, 1)) {
    head_.reserve(headLength);
}

std::optional<std::string_view> LineHeads::Next() {
    head_.clear();
    bool lineStarted = false;
    for (;;) {
        if (position_ == end_ && !Refill()) {
            if (lineStarted) return std::string_view(head_.data(), head_.size());
            return std::nullopt;
        }
        const char* lineEnd = FindLineEnd(position_, end_);
        if (!lineStarted && lineEnd != end_) {
            // The usual case: the whole line lies in the chunk and is not copied.
            const auto length =
                std::min(static_cast<std::size_t>(lineEnd - position_), headLength_);
            const std::string_view head(position_, length);
            SkipLineEnd(lineEnd);
            return head;
        }
        lineStarted = true;
        KeepInHead(position_, lineEnd);
        if (lineEnd != end_) {
            SkipLineEnd(lineEnd);
            return std::string_view(head_.data(), head_.size());
        }
        position_ = end_;
    }
}

bool LineHeads::Refill() {
    if (atEnd_) return false;
    const std::size_t count = std::fread(chunk_.data(), 1, chunk_.size(), file_);
    if (count == 0) {
        atEnd_ = true;
        failed_ = std::ferror(file_) != 0;
        if (failed_) error_ = errno != 0 ? errno : EIO;
        return false;
    }
    position_ = chunk_.data();
    end_ = position_ + count;
    if (crEndedChunk_) {
        crEndedChunk_ = false;
        if (*position_ == '\n') ++position_;
        if (position_ == end_) return Refill();
    }
    return true;
}

void LineHeads::SkipLineEnd(const char* lineEnd) {
    position_ = lineEnd + 1;
    if (*lineEnd != '\r') return;
    if (position_ == end_) {
        crEndedChunk_ = true;
    } else if (*position_ == '\n') {
        ++position_;
    }
}

void LineHeads::KeepInHead(const char* from, const char* to) {
    const std::size_t room = headLength_ - head_.size();
    const auto count = std::min(static_cast<std::size_t>(to - from), room);
    head_.insert(head_.end(), from, from + count);
}

}  // namespace otbor
