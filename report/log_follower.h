#pragma once

#include <QFileSystemWatcher>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "storage/log_reader.h"

namespace otbor {

// Follows the process log as the controller appends to it, reading only the bytes
// added since the last look. A log that shrinks or is replaced by another file is read
// again from its start; one that does not exist yet is waited for, and so is a regular
// file in place of anything else (storage/log_file.h).
class LogFollower : public QObject {
    Q_OBJECT
public:
    explicit LogFollower(std::filesystem::path log, QObject* parent = nullptr);

    // Reads what the log holds now and starts watching it and its directory.
    void Start();

    const LogReader& Reader() const { return reader_; }

    // Whether the log was there at the last look.
    bool LogFound() const { return identity_.has_value(); }

    // Why the log that is there was not read at the last look (a pipe, a device, a
    // folder, a read that failed), in Russian; empty when it was read or is missing.
    const std::string& Refusal() const { return refusal_; }

    // Every byte read from the log so far, counting those read again after a replace.
    std::uint64_t BytesRead() const { return bytesRead_; }

    // Looks at the log now; the watcher calls it on every change.
    void Look();

signals:
    // The records changed: new ones arrived, the last one's note grew, or the log was
    // read again from its start.
    void Changed();

private:
    using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

    void StartOver();
    void WatchLog();
    void LoseLog(const std::string& refusal);

    std::filesystem::path log_;
    QFileSystemWatcher watcher_;
    LogReader reader_;
    std::uint64_t offset_ = 0;
    std::optional<FileIdentity> identity_;
    std::uint64_t bytesRead_ = 0;
    std::string refusal_;
};

}  // namespace otbor
