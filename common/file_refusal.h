#pragma once

#include <sys/types.h>

#include <string>
#include <system_error>

// Why a file that stands where a program wants one is not opened: it is not a regular
// file, or it is a symbolic link where the program's own file never is one. As an
// error code, so that a refused file is told as any failed open is; its message is the
// reason in Russian ("это канал (FIFO), а не обычный файл").

namespace otbor {

enum class FileRefusal {
    kPipe = 1,
    kDevice,
    kSocket,
    kOtherKind,
    kLinkNotWritten,  // a link where the program writes its own file
};

const std::error_category& FileRefusalCategory();

inline std::error_code make_error_code(FileRefusal refusal) {
    return {static_cast<int>(refusal), FileRefusalCategory()};
}

// Why what stands there, of type `mode`, is not taken for a file: "это каталог, а не
// обычный файл".
std::string NotRegularText(mode_t mode);

// The same as an error code; a folder is EISDIR, as the system tells of one.
std::error_code NotRegularError(mode_t mode);

}  // namespace otbor

template <>
struct std::is_error_code_enum<otbor::FileRefusal> : std::true_type {};
