#include "common/file_refusal.h"

#include <sys/stat.h>

namespace otbor {
namespace {

FileRefusal RefusalOf(mode_t mode) {
    if (S_ISFIFO(mode)) return FileRefusal::kPipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileRefusal::kDevice;
    if (S_ISSOCK(mode)) return FileRefusal::kSocket;
    return FileRefusal::kOtherKind;
}

std::string NotRegular(const char* kind) { return std::string("это ") + kind + ", а не обычный файл"; }

class FileRefusalCategoryImpl : public std::error_category {
public:
    const char* name() const noexcept override { return "otbor-file"; }

    std::string message(int value) const override {
        switch (static_cast<FileRefusal>(value)) {
        case FileRefusal::kPipe: return NotRegular("канал (FIFO)");
        case FileRefusal::kDevice: return NotRegular("устройство");
        case FileRefusal::kSocket: return NotRegular("сокет");
        case FileRefusal::kOtherKind: return NotRegular("особый файл");
        case FileRefusal::kLinkNotWritten:
            return "это символическая ссылка, а в свой файл программа по ссылке не пишет";
        }
        return "файл не открыт";
    }
};

}  // namespace

const std::error_category& FileRefusalCategory() {
    static const FileRefusalCategoryImpl category;
    return category;
}

std::string NotRegularText(mode_t mode) {
    if (S_ISDIR(mode)) return NotRegular("каталог");
    return make_error_code(RefusalOf(mode)).message();
}

std::error_code NotRegularError(mode_t mode) {
    if (S_ISDIR(mode)) return std::make_error_code(std::errc::is_a_directory);
    return make_error_code(RefusalOf(mode));
}

}  // namespace otbor
